// The main frame's menu bar wraps instead of hiding titles behind "»": on
// one line it is Qt's own bar to the pixel; on more lines every title shows
// and opens by mouse, by its Alt mnemonic and by the arrow keys from its
// neighbour; the fitting measures the frame with all its lines.
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <algorithm>

#include "test_qt_face_fixture.h"
#include "ui/placement.h"
#include "ui/qt/menu_builder.h"
#include "ui/qt/wrapping_menu_bar.h"
#include "ui/resources.h"

// QtGui's entry for simulated mouse events (the one Qt's own test library
// uses): the event is routed as a real one, to an open popup first.
void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                         Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers modifiers, int timestamp);

namespace {

constexpr ULONG GermanMenu = GermanResourceOffset + MenuResourceId;

std::vector<QString> TitlesOf(int menuId) {
    std::vector<QString> titles;
    for (const MenuItemResource& item : FindMenuResource(menuId)->items)
        if (item.submenu) titles.push_back(MenuItemText(item.text));
    return titles;
}

int timestamp = 0;

void Mouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButtons held) {
    QWindow* window = widget->window()->windowHandle();
    const QPoint global = widget->mapToGlobal(at);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    qt_handleMouseEvent(window, window->mapFromGlobal(global), global, held, button, type, Qt::NoModifier,
                        timestamp += 20);
    QCoreApplication::processEvents();
}

void Click(QWidget* widget, const QPoint& at) {
    Mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

struct FittingCase {
    ULONG menuId;
    LONG width, height;  // device pixels
    bool wraps;
};

QAction* FirstItem(QMenu* menu) {
    for (QAction* item : menu->actions())
        if (!item->isSeparator()) return item;
    return nullptr;
}

}  // namespace

TEST(WrappingMenuBarAlone, OnOneLineItIsQtsOwnBarAndWrapsWhereQtsWouldHide) {
    for (const int menuId : {static_cast<int>(MenuResourceId), static_cast<int>(GermanMenu)}) {
        SCOPED_TRACE(menuId);
        QMenuBar qtBar;
        qtBar.setNativeMenuBar(false);
        WrappingMenuBar bar(nullptr);
        for (const QString& title : TitlesOf(menuId)) {
            qtBar.addMenu(title);
            bar.AddMenu(title);
        }
        qtBar.show();
        bar.show();
        auto* extension = qtBar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        ASSERT_NE(extension, nullptr);
        for (int width = 20; width <= 420; width += 2) {
            SCOPED_TRACE(width);
            const int height = qtBar.heightForWidth(width);
            qtBar.setFixedSize(width, height);
            bar.setFixedSize(width, bar.heightForWidth(width));
            QCoreApplication::processEvents();
            const bool qtShowsAll = extension->isHidden();
            ASSERT_EQ(bar.LineCount() == 1, qtShowsAll);
            if (!qtShowsAll) {
                EXPECT_GT(bar.height(), height);
                continue;
            }
            EXPECT_EQ(bar.height(), height);
            for (qsizetype i = 0; i < bar.actions().size(); ++i)
                EXPECT_EQ(bar.TitleRect(bar.actions()[i]), qtBar.actionGeometry(qtBar.actions()[i])) << i;
        }
        // The same pixels, title for title.
        qtBar.setFixedSize(bar.sizeHint());
        bar.setFixedSize(bar.sizeHint());
        QCoreApplication::processEvents();
        EXPECT_EQ(bar.grab().toImage(), qtBar.grab().toImage());
    }
}

class WrappingMenuBarTest : public QtFaceTest {
protected:
    void Create(ULONG menuId) {
        CreateMainWindow(WS_VISIBLE, menuId);
        bar = QtMenuBarOf(face, frame);
        ASSERT_NE(bar, nullptr);
        QueryScreenSize();
        frameWidget = QtWidgetOf(face, frame);
        frameWidget->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == frameWidget; }));
    }

    // The tile width that the e2e check and the examples use.
    void FitNarrow(LONG width = 64) {
        FitFrameToClient(frame, client, width, width);
        Settle();
    }

    void CheckFitting(const std::vector<FittingCase>& cases);

    QPoint Centre(QAction* title) const { return bar->TitleRect(title).center(); }

    // Waits until the title's menu is the open one.
    bool IsOpen(QAction* title) const {
        return WaitFor([&] { return bar->OpenMenu() == title->menu() && title->menu()->isVisible(); });
    }
    bool NoneOpen() const {
        return WaitFor([&] { return bar->OpenMenu() == nullptr && QApplication::activePopupWidget() == nullptr; });
    }

    WrappingMenuBar* bar = nullptr;
    QWidget* frameWidget = nullptr;
};

void WrappingMenuBarTest::CheckFitting(const std::vector<FittingCase>& cases) {
    for (const FittingCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.menuId) + ": " + std::to_string(c.width) + "x" + std::to_string(c.height));
        if (frame != nullptr) WinDestroyWindow(frame);
        Create(c.menuId);
        FitFrameToClient(frame, client, c.width, c.height);
        Settle();
        const qreal scale = frameWidget->devicePixelRatioF();
        SWP inside{};
        ASSERT_TRUE(WinQueryWindowPos(client, &inside));
        // The frame is never narrower than its widest title's text.
        EXPECT_EQ(inside.cx, std::max<LONG>(c.width, std::lround(bar->minimumSizeHint().width() * scale)));
        EXPECT_EQ(inside.cy, c.height);
        // The bar spans the frame above the client, with all its lines.
        EXPECT_EQ(bar->geometry(), QRect(0, 0, frameWidget->width(), bar->heightForWidth(frameWidget->width())));
        EXPECT_EQ(std::lround(frameWidget->height() * scale), c.height + std::lround(bar->height() * scale));
        EXPECT_EQ(bar->LineCount() > 1, c.wraps);
        // Every title inside the bar, none over another, in reading order.
        QRect previous;
        for (QAction* title : bar->actions()) {
            const QRect box = bar->TitleRect(title);
            SCOPED_TRACE(title->text().toStdString());
            EXPECT_FALSE(box.isEmpty());
            EXPECT_TRUE(bar->rect().contains(box));
            // Its text whole, however narrow the tile.
            EXPECT_LE(bar->fontMetrics().size(Qt::TextShowMnemonic, title->text()).width(), box.width());
            if (!previous.isNull()) {
                EXPECT_TRUE(box.top() > previous.top() ||
                            (box.top() == previous.top() && box.left() > previous.right()));
                EXPECT_FALSE(box.intersects(previous));
            }
            previous = box;
        }
    }
}

TEST_F(WrappingMenuBarTest, FittingMeasuresTheFrameWithEveryLineOfTheBar) {
    CheckFitting({
        {GermanMenu, 64, 64, true},
        {GermanMenu, 32, 48, true},
        {GermanMenu, 200, 150, true},
        {GermanMenu, 500, 40, false},
        {MenuResourceId, 64, 64, true},
        {MenuResourceId, 400, 300, false},
    });
}

// Scaled by 2, a 200-pixel tile leaves 100 logical pixels: English wraps
// too. In a child process, because Qt reads the scale factor at its start.
TEST_F(WrappingMenuBarTest, FittingAtScaleTwoWrapsEnglishToo) {
    if (!InChild()) {
        QProcessEnvironment scaled;
        scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        EXPECT_TRUE(RunChildTest(QStringLiteral("WrappingMenuBarTest.FittingAtScaleTwoWrapsEnglishToo"), scaled));
        return;
    }
    CheckFitting({{MenuResourceId, 200, 200, true}, {GermanMenu, 200, 200, true}, {MenuResourceId, 500, 100, false}});
}

TEST_F(WrappingMenuBarTest, EveryTitleOpensByMouseOnEveryLine) {
    Create(GermanMenu);
    FitNarrow();
    ASSERT_GT(bar->LineCount(), 1);
    const QList<QAction*> titles = bar->actions();
    for (QAction* title : titles) {
        SCOPED_TRACE(title->text().toStdString());
        messages.clear();
        Click(bar, Centre(title));
        ASSERT_TRUE(IsOpen(title));
        EXPECT_EQ(Count(WM_INITMENU), 1);
        EXPECT_EQ(title->menu()->activeAction(), nullptr);  // the mouse chooses, not the keyboard
        // A second click on its title closes it.
        Click(bar, Centre(title));
        EXPECT_TRUE(NoneOpen());
    }
    // With a menu open, the pointer on another line's title opens that one.
    Click(bar, Centre(titles.first()));
    ASSERT_TRUE(IsOpen(titles.first()));
    Mouse(bar, QEvent::MouseMove, Centre(titles.last()), Qt::NoButton);
    EXPECT_TRUE(IsOpen(titles.last()));
    EXPECT_FALSE(titles.first()->menu()->isVisible());
    Mouse(bar, QEvent::MouseMove, Centre(titles.first()), Qt::NoButton);
    EXPECT_TRUE(IsOpen(titles.first()));
    // A click on an item sends its command and closes the menu.
    messages.clear();
    QMenu* menu = titles.first()->menu();
    const QPoint item = menu->actionGeometry(FirstItem(menu)).center();
    Mouse(menu, QEvent::MouseMove, item, Qt::NoButton);
    Click(menu, item);
    EXPECT_TRUE(NoneOpen());
    EXPECT_EQ(Count(WM_COMMAND), 1);
}

TEST_F(WrappingMenuBarTest, EveryTitleOpensByItsMnemonicAndEscapeStepsBack) {
    Create(GermanMenu);
    FitNarrow();
    ASSERT_GT(bar->LineCount(), 1);
    for (QAction* title : bar->actions()) {
        SCOPED_TRACE(title->text().toStdString());
        const QString text = title->text();
        const QChar mnemonic = text.at(text.indexOf(u'&') + 1).toUpper();
        QtSendKey(frameWidget, mnemonic.unicode(), Qt::AltModifier);
        ASSERT_TRUE(IsOpen(title));
        EXPECT_EQ(title->menu()->activeAction(), FirstItem(title->menu()));
        QtSendKey(frameWidget, Qt::Key_Escape);
        ASSERT_TRUE(NoneOpen());
        EXPECT_EQ(bar->CurrentTitle(), title);  // back on its title
        QtSendKey(frameWidget, Qt::Key_Escape);
        EXPECT_EQ(bar->CurrentTitle(), nullptr);
    }
}

TEST_F(WrappingMenuBarTest, LeftAndRightGoToTheNeighbourAcrossLinesAndRound) {
    Create(GermanMenu);
    FitNarrow();
    ASSERT_GT(bar->LineCount(), 1);
    const QList<QAction*> titles = bar->actions();
    const qsizetype count = titles.size();
    QtSendKey(frameWidget, Qt::Key_D, Qt::AltModifier);  // "Datei"
    ASSERT_TRUE(IsOpen(titles[0]));
    for (qsizetype step = 1; step <= count; ++step) {
        QAction* next = titles[step % count];
        SCOPED_TRACE(next->text().toStdString());
        QtSendKey(frameWidget, Qt::Key_Right);
        ASSERT_TRUE(IsOpen(next));
        EXPECT_EQ(next->menu()->activeAction(), FirstItem(next->menu()));
    }
    for (qsizetype step = 1; step <= count; ++step) {
        QAction* previous = titles[(count - step) % count];
        SCOPED_TRACE(previous->text().toStdString());
        QtSendKey(frameWidget, Qt::Key_Left);
        ASSERT_TRUE(IsOpen(previous));
    }
    // Up and down stay inside the menu.
    QtSendKey(frameWidget, Qt::Key_Down);
    EXPECT_TRUE(IsOpen(titles[0]));
    QtSendKey(frameWidget, Qt::Key_Escape);
    EXPECT_TRUE(NoneOpen());
}

TEST_F(WrappingMenuBarTest, AltAloneWalksTheTitlesAsQtsBarDoes) {
    Create(GermanMenu);
    FitNarrow();
    if (!QApplication::style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation)) GTEST_SKIP() << "not this style";
    const QList<QAction*> titles = bar->actions();
    // Qt reports the Alt key's own press with the Alt modifier flipped.
    QtSendKey(frameWidget, Qt::Key_Alt);
    EXPECT_EQ(bar->CurrentTitle(), titles[0]);
    EXPECT_TRUE(bar->hasFocus());
    QtSendKey(frameWidget, Qt::Key_Left);  // round to the last line
    EXPECT_EQ(bar->CurrentTitle(), titles.last());
    EXPECT_EQ(bar->OpenMenu(), nullptr);
    QtSendKey(frameWidget, Qt::Key_Down);
    EXPECT_TRUE(IsOpen(titles.last()));
    QtSendKey(frameWidget, Qt::Key_Escape);
    ASSERT_TRUE(NoneOpen());
    QtSendKey(frameWidget, Qt::Key_Escape);
    EXPECT_EQ(bar->CurrentTitle(), nullptr);
    EXPECT_FALSE(bar->hasFocus());
    // On the bar a title's letter alone opens it.
    QtSendKey(frameWidget, Qt::Key_Alt);
    QtSendKey(frameWidget, Qt::Key_H);
    EXPECT_TRUE(IsOpen(titles.last()));  // "Hilfe"
    EXPECT_EQ(titles.last()->menu()->activeAction(), FirstItem(titles.last()->menu()));
    QtSendKey(frameWidget, Qt::Key_Escape);
    QtSendKey(frameWidget, Qt::Key_Escape);
    EXPECT_TRUE(NoneOpen());
}
