// The main frame on the Qt face: its menu bar from the catalogue, menu and
// accelerator commands, item attributes, the frame's kind, and where it is in
// the layer's coordinates.
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QDropEvent>
#include <QtGui/QIcon>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>
#include <map>

#include "test_qt_face_fixture.h"
#include "ui/placement.h"
#include "ui/qt/menu_builder.h"
#include "ui/qt/wrapping_menu_bar.h"
#include "ui/resources.h"

namespace {

// Every command item of a menu bar, submenus included, in order.
std::vector<QAction*> Items(WrappingMenuBar* bar) {
    // Separators are collected too, since a QMenu lists them among its actions. Each title must
    // have a submenu, because menu() is used without a null test.
    std::vector<QAction*> items;
    for (QAction* title : bar->actions())
        for (QAction* item : title->menu()->actions()) items.push_back(item);
    return items;
}

// The whole shown text is compared, the mnemonic's ampersand and any shortcut label after the tab
// included. The first match wins, and nullptr means that no item has this text.
QAction* ItemOf(WrappingMenuBar* bar, const QString& text) {
    for (QAction* item : Items(bar))
        if (item->text() == text) return item;
    return nullptr;
}

}  // namespace

// Each test starts with a visible main window and its menu bar. Tests name items by command id,
// and Action and Commands translate between ids, menu actions and recorded messages.
class QtFaceFrame : public QtFaceTest {
protected:
    void SetUp() override {
        CreateMainWindow();
        bar = QtMenuBarOf(face, frame);
        ASSERT_NE(bar, nullptr);
    }

    // The pointer goes into the resource's own item list, as the loop binds by reference. An id
    // that is not in the menu gives nullptr.
    const MenuItemResource* Resource(int id) const {
        for (const MenuItemResource& item : FindMenuResource(MenuResourceIdForTests)->items)
            if (item.id == id) return &item;
        return nullptr;
    }
    // Goes from the id to the resource text, then to the text as shown, then to the action bearing
    // it. The id must exist in the resource, since the result of Resource is dereferenced, and two
    // items with the same text could not be told apart.
    QAction* Action(int id) const { return ItemOf(bar, MenuItemText(Resource(id)->text)); }

    // Filters the fixture's record in order of arrival. Each pair is the command id from the low
    // half of mp1 and its source, menu or accelerator, from the low half of mp2.
    std::vector<std::pair<ULONG, USHORT>> Commands() const {
        std::vector<std::pair<ULONG, USHORT>> commands;
        for (const RecordedMessage& recorded : messages)
            if (recorded.message == WM_COMMAND)
                commands.emplace_back(SHORT1FROMMP(recorded.mp1), SHORT1FROMMP(recorded.mp2));
        return commands;
    }

    WrappingMenuBar* bar = nullptr;
};

TEST(QtFaceMenuText, TildeBecomesTheMnemonicAndTheShortcutLabelStays) {
    struct Case {
        const char* resource;
        const char* shown;
    };
    // Qt reads a single ampersand as the mnemonic mark, so a literal one has to be doubled. The
    // literals with the umlaut are split because a \x escape swallows all hex digits after it:
    // "\x9C" directly followed by "ber" would take in the b and the e.
    const Case cases[] = {
        {"~File", "&File"},
        {"E~xit\tCtrl+Q", "E&xit\tCtrl+Q"},
        {"Save ~animation parameters in KLA file...", "Save &animation parameters in KLA file..."},
        {"Rock & Roll", "Rock && Roll"},  // a literal ampersand stays one
        {"~\xC3\x9C"
         "ber",
         "&\xC3\x9C"
         "ber"},
    };
    for (const Case& c : cases) EXPECT_EQ(MenuItemText(c.resource), QString::fromUtf8(c.shown)) << c.resource;
}

TEST_F(QtFaceFrame, MenuBarHoldsTheResourceInOrder) {
    // Walk the resource and the bar side by side: titles, items, separators.
    const auto& resource = FindMenuResource(MenuResourceIdForTests)->items;
    const QList<QAction*> titles = bar->actions();
    // Starts before the first title, as each submenu entry advances it. A submenu, two items and
    // another submenu visit title 0 with items 0 and 1, then title 1 with the item count back at
    // 0. The resource must therefore begin with a submenu entry.
    int title = -1;
    int item = 0;
    for (const MenuItemResource& entry : resource) {
        if (entry.submenu) {
            ++title;
            // A fatal check, because the next line would otherwise index past the end of the list.
            ASSERT_LT(title, titles.size());
            EXPECT_EQ(titles[title]->text(), MenuItemText(entry.text));
            item = 0;
            continue;
        }
        const QList<QAction*> items = titles[title]->menu()->actions();
        ASSERT_LT(item, items.size());
        QAction* action = items[item++];
        // An entry without text stands for a separator. It has already used up a position, because
        // Qt counts separators among a menu's actions. This test must also stay ahead of the trace
        // below, which needs a text.
        if (entry.text == nullptr) {
            EXPECT_TRUE(action->isSeparator());
            continue;
        }
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(action->text(), MenuItemText(entry.text));
        // The label after the tab is the only shortcut text: Qt would add a
        // second one for an action with a shortcut of its own.
        EXPECT_TRUE(action->shortcut().isEmpty());
        EXPECT_LE(action->text().count(u'\t'), 1);
        EXPECT_FALSE(action->isChecked());
        EXPECT_TRUE(action->isEnabled());
    }
    // Catches titles on the bar beyond those in the resource, which the walk itself would not
    // visit.
    EXPECT_EQ(title + 1, titles.size());
}

TEST_F(QtFaceFrame, ChoosingAnItemSendsItsCommandFromTheMenu) {
    // trigger() acts like a click without opening the menu. No events are run before the check, so
    // the command has to reach the client's procedure before trigger() returns.
    Action(CmdRotateLeft)->trigger();
    Action(CmdExit)->trigger();
    const std::vector<std::pair<ULONG, USHORT>> expected{{CmdRotateLeft, CMDSRC_MENU}, {CmdExit, CMDSRC_MENU}};
    EXPECT_EQ(Commands(), expected);
}

TEST_F(QtFaceFrame, OpeningASubmenuSendsInitMenuFirst) {
    QMenu* submenu = bar->actions().at(2)->menu();  // "Animate"
    // The fixture records a message before it calls the handler, so Count still sees WM_INITMENU
    // although this handler answers it in place of WinDefWindowProc.
    handler = [&](HWND, ULONG message, MPARAM, MPARAM) -> MRESULT {
        // What the procedure sets now is what the menu shows.
        if (message == WM_INITMENU)
            WinSendMsg(WinWindowFromID(frame, FID_MENU), MM_SETITEMATTR, MPFROM2SHORT(CmdStop, 1),
                       MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED));
        return 0;
    };
    // popup() returns at once instead of waiting for a choice. The checks follow without running
    // events, so WM_INITMENU must have been handled by the time it returns.
    submenu->popup(QtWidgetOf(face, frame)->mapToGlobal(QPoint(0, 0)));
    ASSERT_EQ(Count(WM_INITMENU), 1);
    for (const RecordedMessage& recorded : messages) {
        if (recorded.message == WM_INITMENU) {
            // The message goes to the client window, although the menu belongs to the frame.
            EXPECT_EQ(recorded.window, client);
        }
    }
    EXPECT_TRUE(Action(CmdStop)->isChecked());
    submenu->hide();
}

TEST_F(QtFaceFrame, AcceleratorsSendTheirCommandsWithCtrlAndTheirKey) {
    QWidget* frameWidget = QtWidgetOf(face, frame);
    frameWidget->activateWindow();
    // Activation may complete only through Qt's events, so the test waits for it before sending
    // any key.
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == frameWidget; }));
    const auto& entries = FindAcceleratorTable(MenuResourceIdForTests)->entries;
    // With an empty table nothing would be sent and nothing expected, and the comparison below
    // would pass without testing anything.
    ASSERT_FALSE(entries.empty());
    std::vector<std::pair<ULONG, USHORT>> expected;
    // The keys pressed alone: the named ones by their Qt keys.
    const std::map<USHORT, int> namedKeys = {{VK_SPACE, Qt::Key_Space},
                                             {VK_LEFT, Qt::Key_Left},
                                             {VK_RIGHT, Qt::Key_Right},
                                             {VK_HOME, Qt::Key_Home},
                                             {VK_END, Qt::Key_End}};
    for (const AcceleratorResource& entry : entries) {
        if (entry.flags & AF_VIRTUALKEY) {
            // A virtual key added to the table but not to the map stops the test here with its
            // number, before at() could throw.
            ASSERT_EQ(namedKeys.count(entry.virtualKey), 1u) << entry.virtualKey;
            QtSendKey(frameWidget, namedKeys.at(entry.virtualKey));
        } else {
            // Qt's codes for letter keys are those of the capitals: an 'o' in the table becomes
            // 'O', 0x4F, which equals Qt::Key_O. Entries without AF_CONTROL are pressed alone.
            QtSendKey(frameWidget, QChar(QLatin1Char(entry.key)).toUpper().unicode(),
                      (entry.flags & AF_CONTROL) ? Qt::ControlModifier : Qt::NoModifier);
        }
        // Each key must give exactly one command, in table order, marked as coming from an
        // accelerator and not from the menu.
        expected.emplace_back(static_cast<ULONG>(entry.command), CMDSRC_ACCELERATOR);
    }
    EXPECT_EQ(Commands(), expected);
    // The key alone is no command.
    messages.clear();
    QtSendKey(frameWidget, Qt::Key_O);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(QtFaceFrame, ItemAttributesSetAndClearCheckMarksAndEnabling) {
    HWND menu = WinWindowFromID(frame, FID_MENU);
    ASSERT_NE(menu, nullptr);
    // The first parameter packs the item id with a 1 that extends the search to submenus, where
    // these items are. The second packs the mask of attributes to change with their new values.
    const auto set = [&](int item, USHORT mask, USHORT values) {
        return WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(static_cast<USHORT>(item), 1), MPFROM2SHORT(mask, values));
    };
    EXPECT_EQ(set(CmdInterval175, MIA_CHECKED, MIA_CHECKED), 1);
    EXPECT_TRUE(Action(CmdInterval175)->isChecked());
    EXPECT_EQ(set(CmdInterval175, MIA_CHECKED, 0), 1);
    EXPECT_FALSE(Action(CmdInterval175)->isChecked());
    EXPECT_FALSE(Action(CmdInterval175)->isCheckable());  // no empty box beside it

    // This attribute works the other way round from Qt's: setting the bit disables the item, and
    // clearing it enables the item again.
    EXPECT_EQ(set(CmdSaveParameters, MIA_DISABLED, MIA_DISABLED), 1);
    EXPECT_FALSE(Action(CmdSaveParameters)->isEnabled());
    EXPECT_EQ(set(CmdSaveParameters, MIA_DISABLED, 0), 1);
    EXPECT_TRUE(Action(CmdSaveParameters)->isEnabled());

    // The mask says which attribute changes; the other stays.
    set(CmdStop, MIA_CHECKED, MIA_CHECKED);
    set(CmdStop, MIA_DISABLED, MIA_DISABLED | 0);
    // The second call named only MIA_DISABLED in its mask, so the zero it carried for MIA_CHECKED
    // must not clear the mark set just before.
    EXPECT_TRUE(Action(CmdStop)->isChecked());
    // An id that no item has is answered with 0, where the successful calls above gave 1.
    EXPECT_EQ(set(4242, MIA_CHECKED, MIA_CHECKED), 0);
}

TEST_F(QtFaceFrame, FrameHasATitleAMinimizeButtonAFixedSizeAndTheIcon) {
    QWidget* frameWidget = QtWidgetOf(face, frame);
    const Qt::WindowFlags flags = frameWidget->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes are what keeps the user from resizing a Qt widget.
    EXPECT_EQ(frameWidget->minimumSize(), frameWidget->maximumSize());
    EXPECT_EQ(frameWidget->windowTitle(), "Kalimbrosa Animation");
    const QList<QSize> sizes = frameWidget->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(40, 40)));
}

TEST_F(QtFaceFrame, FrameIsPlacedAndQueriedFromTheLowerLeftOfTheScreen) {
    Settle();
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 100, 50, 300, 200, SWP_MOVE | SWP_SIZE));
    Settle();
    SWP position{};
    ASSERT_TRUE(WinQueryWindowPos(frame, &position));
    EXPECT_EQ(position.x, 100);
    EXPECT_EQ(position.y, 50);
    EXPECT_EQ(position.cx, 300);
    EXPECT_EQ(position.cy, 200);
    EXPECT_EQ(position.fl & SWP_MINIMIZE, 0u);
    QWidget* frameWidget = QtWidgetOf(face, frame);
    const QRect outer = frameWidget->frameGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The layer counts y upwards from the screen's bottom to the frame's lower edge, Qt downwards
    // to its upper edge. On a screen 800 high, y 50 and height 200 put the top at 800 - 50 - 200 =
    // 550.
    EXPECT_EQ(outer, QRect(100, screen.height() - 50 - 200, 300, 200));
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), screen.width());
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), screen.height());

    // The client below the menu bar, inside the border, from the frame's
    // lower-left corner; the border is what the system values report.
    SWP inside{};
    ASSERT_TRUE(WinQueryWindowPos(client, &inside));
    // Only the left and bottom margins are used, so the other two stay 0. QRect::bottom() is one
    // less than top plus height, but on both sides of the subtraction, so the difference is exact.
    const QMargins margins(frameWidget->geometry().left() - outer.left(), 0, 0,
                           outer.bottom() - frameWidget->geometry().bottom());
    EXPECT_EQ(inside.x, margins.left());
    EXPECT_EQ(inside.y, margins.bottom());
    // The border is taken off on both sides, so the right one must be as wide as the left.
    EXPECT_EQ(inside.cx, 300 - 2 * margins.left());
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER), margins.left());
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER), margins.bottom());
    EXPECT_LT(inside.cy, 200 - bar->height());
}

TEST_F(QtFaceFrame, FittingTheFrameMakesTheClientAsLargeAsThePicture) {
    // The tests call this before their first FitFrameToClient, as the fixture's drawing window
    // does. Keep that order in new ones.
    QueryScreenSize();
    struct Case {
        LONG width, height;
    };
    for (const Case c : {Case{247, 96}, Case{64, 64}, Case{20, 10}, Case{512, 384}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        FitFrameToClient(frame, client, c.width, c.height);
        SWP inside{};
        // No events are run between fitting and query, so the new size must be reported at once.
        ASSERT_TRUE(WinQueryWindowPos(client, &inside));
        // A picture narrower than the widest menu title's text gets a client
        // as wide as that text, so that the title shows whole.
        EXPECT_EQ(inside.cx, std::max<LONG>(c.width, bar->minimumSizeHint().width()));
        // The height has no lower limit from the menu: the 20x10 picture still gets a client 10
        // high.
        EXPECT_EQ(inside.cy, c.height);
    }
}

TEST_F(QtFaceFrame, FittingKeepsTheLowerLeftCornerUnlessTheFrameWouldLeaveTheScreen) {
    QueryScreenSize();
    const LONG screenWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    // The outcome for one axis: the old coordinate is kept, the frame's right or top edge meets
    // the screen's, or the coordinate becomes 0.
    enum Expect { Stays, EndsAtTheEdge, AtZero };
    struct Case {
        const char* name;
        LONG firstWidth, firstHeight;  // the picture before
        LONG x, y;                     // where the frame is then
        LONG width, height;            // the picture fitted now
        Expect expectX, expectY;
    };
    // On a screen 800 wide, the case near the right edge starts at x 650. A client 300 wide would
    // end at 950 or beyond, so the frame must move to x = 800 less its outer width, which is 500
    // less the borders.
    const Case cases[] = {
        {"the same picture again", 247, 96, 100, 80, 247, 96, Stays, Stays},
        {"a taller picture", 200, 100, 100, 80, 200, 300, Stays, Stays},
        {"a wider picture", 200, 100, 100, 80, 400, 100, Stays, Stays},
        {"a smaller picture", 400, 300, 100, 80, 64, 64, Stays, Stays},
        {"turned a quarter", 240, 120, 100, 80, 120, 240, Stays, Stays},
        {"wider, near the right edge", 100, 100, screenWidth - 150, 80, 300, 100, EndsAtTheEdge, Stays},
        {"taller, near the top edge", 100, 100, 100, screenHeight - 150, 100, 300, Stays, EndsAtTheEdge},
        {"off the lower-left edges", 100, 100, -30, -20, 100, 100, AtZero, AtZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FitFrameToClient(frame, client, c.firstWidth, c.firstHeight);
        // Only SWP_MOVE is given, so the two zeros are not taken as a size and the frame keeps the
        // one just fitted.
        ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, c.x, c.y, 0, 0, SWP_MOVE));
        Settle();
        // Twice: a second fitting of the same picture changes nothing.
        for (int round = 0; round < 2; ++round) {
            // The second round starts from where the first left the frame, yet is held to the same
            // expectation. A fitting that crept by a border's width each time would fail in round
            // 1.
            FitFrameToClient(frame, client, c.width, c.height);
            Settle();
            SWP outer{};
            SWP inside{};
            ASSERT_TRUE(WinQueryWindowPos(frame, &outer));
            ASSERT_TRUE(WinQueryWindowPos(client, &inside));
            EXPECT_EQ(inside.cx, c.width);
            EXPECT_EQ(inside.cy, c.height);
            // The edge is worked out from the outer size just queried, because that includes the
            // borders and the title, which the picture's size does not.
            const auto expected = [](Expect expect, LONG before, LONG edge) {
                return expect == Stays ? before : expect == AtZero ? 0 : edge;
            };
            EXPECT_EQ(outer.x, expected(c.expectX, c.x, screenWidth - outer.cx)) << "round " << round;
            EXPECT_EQ(outer.y, expected(c.expectY, c.y, screenHeight - outer.cy)) << "round " << round;
            // What Qt shows agrees: the lower-left corner counted from the
            // screen's bottom.
            const QRect shown = QtWidgetOf(face, frame)->frameGeometry();
            // Uses y plus height, since QRect::bottom() would be one pixel short.
            EXPECT_EQ(screenHeight - (shown.y() + shown.height()), outer.y);
            EXPECT_EQ(shown.x(), outer.x);
        }
    }
}

// A window placed before it was ever shown: its frame's parts are known only
// once it is framed (offscreen, as under a window manager), and then it is
// placed again by its outer rectangle.
TEST(QtFaceFirstPlacement, AFramePlacedBeforeItsDecorationIsKnownEndsWhereItWasAsked) {
    QtWindowSystem face;
    ASSERT_TRUE(WinRegisterClass(
        WinInitialize(0), "FirstPlacement",
        [](HWND window, ULONG message, MPARAM mp1, MPARAM mp2) -> MRESULT {
            return message == WM_CLOSE ? 0 : WinDefWindowProc(window, message, mp1, mp2);
        },
        CS_SIZEREDRAW, 0));
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_BORDER | FCF_ACCELTABLE | FCF_HIDEBUTTON;
    HWND client = nullptr;
    // The style is 0 and not WS_VISIBLE, so the window is still hidden while it is fitted and
    // placed. That is why this test does not use the fixture's window, which is shown at creation.
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "FirstPlacement", "First", 0, 0, 1, &client);
    ASSERT_NE(frame, nullptr);
    QueryScreenSize();
    FitFrameToClient(frame, client, 200, 100);
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 100, 80, 0, 0, SWP_MOVE | SWP_SHOW | SWP_ACTIVATE));
    QWidget* frameWidget = QtWidgetOf(face, frame);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto whereAsked = [&] {
        const QRect outer = frameWidget->frameGeometry();
        // Inner and outer rectangle are the same until Qt knows the decoration. Requiring them to
        // differ keeps the wait from ending on the first placement, before the frame's parts
        // count.
        return frameWidget->geometry() != outer && outer.x() == 100 &&
               screen.height() - (outer.y() + outer.height()) == 80;
    };
    EXPECT_TRUE(QtFaceTest::WaitFor(whereAsked))
        << "outer " << frameWidget->frameGeometry().x() << "," << frameWidget->frameGeometry().y();
    SWP outer{};
    ASSERT_TRUE(WinQueryWindowPos(frame, &outer));
    EXPECT_EQ(outer.x, 100);
    EXPECT_EQ(outer.y, 80);
    EXPECT_EQ(outer.cy, frameWidget->frameGeometry().height());
    SWP inside{};
    ASSERT_TRUE(WinQueryWindowPos(client, &inside));
    // Placing the frame again must not cost the client any of its fitted size, though the
    // decoration was added around it.
    EXPECT_EQ(inside.cx, 200);
    EXPECT_EQ(inside.cy, 100);
}

TEST_F(QtFaceFrame, MinimizedFrameReportsWhereItReturnsTo) {
    struct Case {
        const char* name;
        LONG x, y;
    };
    // A monitor left of or below the primary one has negative coordinates.
    for (const Case c : {Case{"on the primary screen", 120, 90}, Case{"left of it and below it", -40, -25}}) {
        SCOPED_TRACE(c.name);
        QWidget* frameWidget = QtWidgetOf(face, frame);
        // The round before left the frame minimized, so it is restored before it is placed anew.
        frameWidget->showNormal();
        ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, c.x, c.y, 300, 200, SWP_MOVE | SWP_SIZE));
        // The offscreen platform pulls a window's inside back onto the
        // screen, never its frame; a desktop pulls back neither.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Turns the lower-left position into Qt's upper-left one. With y -25 on a screen 800 high
        // the top is 800 + 25 - 200 = 625, so the frame ends at 825, 25 below the screen.
        frameWidget->windowHandle()->setFramePosition(QPoint(c.x, screen.height() - c.y - 200));
        Settle();
        frameWidget->showMinimized();
        Settle();
        SWP position{};
        ASSERT_TRUE(WinQueryWindowPos(frame, &position));
        EXPECT_NE(position.fl & SWP_MINIMIZE, 0u);
        // The restore values are 16 bits wide without a sign, so -40 is held as 65496 and -25 as
        // 65511. QueryRestorePosition below has to give the negative numbers back.
        EXPECT_EQ(WinQueryWindowUShort(frame, QWS_XRESTORE), static_cast<USHORT>(c.x));
        EXPECT_EQ(WinQueryWindowUShort(frame, QWS_YRESTORE), static_cast<USHORT>(c.y));
        EXPECT_EQ(WinQueryWindowUShort(frame, QWS_CXRESTORE), 300);
        EXPECT_EQ(WinQueryWindowUShort(frame, QWS_CYRESTORE), 200);
        std::int32_t x = 0, y = 0, cx = 0, cy = 0;
        ASSERT_TRUE(QueryRestorePosition(frame, &x, &y));
        ASSERT_TRUE(QueryRestoreSize(frame, &cx, &cy));
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(cx, 300);
        EXPECT_EQ(cy, 200);
    }
}

TEST_F(QtFaceFrame, FrameShowsAndHidesAsAsked) {
    QWidget* frameWidget = QtWidgetOf(face, frame);
    EXPECT_TRUE(frameWidget->isVisible());  // WS_VISIBLE
    ASSERT_TRUE(WinShowWindow(frame, 0));
    EXPECT_FALSE(frameWidget->isVisible());
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 10, 10, 0, 0, SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE));
    EXPECT_TRUE(frameWidget->isVisible());
    // Visibility is expected as soon as the call returns, but activation may need events and is
    // waited for.
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == frameWidget; }));
}

TEST_F(QtFaceFrame, DroppedLocalFileIsAcceptedAtOnceAndPostedToTheClientWithItsPath) {
    std::string dropped;
    handler = [&](HWND, ULONG message, MPARAM mp1, MPARAM) -> MRESULT {
        // The path is copied into the string while the message is being handled, so the check at
        // the end does not depend on how long the pointer stays valid.
        if (message == WM_DROPFILE) dropped = reinterpret_cast<const char*>(mp1);
        return 0;
    };
    struct Drop {
        bool entered;
        bool accepted;
    };
    // Plays a drag entering the frame and the drop that follows. sendEvent delivers directly, so
    // the handlers are done when it returns and the mime data on the stack outlives both events.
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QWidget* frameWidget = QtWidgetOf(face, frame);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frameWidget, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so that an accepted drop can only come from the frame's own handling.
        event.setAccepted(false);
        QCoreApplication::sendEvent(frameWidget, &event);
        return Drop{enter.isAccepted(), event.isAccepted()};
    };
    const Drop remote = drop({QUrl(QStringLiteral("https://example.org/walk.jpg"))});
    EXPECT_FALSE(remote.entered);
    EXPECT_FALSE(remote.accepted);

    // The remote address comes first on purpose: the frame must look past it to find the local
    // file.
    const Drop local = drop({QUrl(QStringLiteral("https://example.org/a.jpg")),
                             QUrl::fromLocalFile(QString::fromUtf8("/tmp/B\xC3\xA4r walk.jpg"))});
    EXPECT_TRUE(local.entered);
    EXPECT_TRUE(local.accepted);
    // The drop handler has returned without loading anything: the load
    // waits in the queue for the main loop.
    EXPECT_EQ(Count(WM_DROPFILE), 0);
    QMSG message{};
    ASSERT_TRUE(WinGetMsg(anchor, &message, nullptr, 0, 0));
    EXPECT_EQ(message.hwnd, client);
    EXPECT_EQ(message.msg, ULONG{WM_DROPFILE});
    // Only dispatching brings the message to the client's procedure, which raises the count from 0
    // to 1 and fills in the path.
    WinDispatchMsg(anchor, &message);
    EXPECT_EQ(Count(WM_DROPFILE), 1);
    // The path arrives as plain UTF-8 bytes with its space intact, not in the percent-encoded form
    // of a URL.
    EXPECT_EQ(dropped, "/tmp/B\xC3\xA4r walk.jpg");
}
