// Dialogs from templates on the Qt face: controls by identifier, groups of
// radio buttons, the default button, Escape that only asks, texts cut with
// their terminator, placement in the layer's coordinates, and a layout that
// follows the font.
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <cstring>
#include <string>

#include "test_qt_face_fixture.h"
#include "ui/placement.h"

namespace {

// Runs two dialog templates modally on the Qt face and checks the widgets built from them, the
// commands they send and the item calls made on their handles. Run installs a hook that carries
// out a test's steps while the dialog is up, then presses OK if it is still open. Commands pass
// through FormProc, which records them in the shared dialogLog and decides whether a cancel
// reaches the default procedure. SetUp clears that log, so each test reads just its own commands.
constexpr ULONG GroupBox = 10, TurnNone = 11, TurnLeft = 12, TurnRight = 13, Forward = 21, Backward = 22;
constexpr ULONG Field = 30, Label = 31, LongLabel = 32, Reader = 40;

// Coordinates count upwards from the dialog's lower edge: "None" at y 56 stands above "Left" at
// 46. CtlGroupStart opens a radio group that runs to the next one, so None, Left and Right exclude
// each other, and Forward and Backward form a second group. The order of the rows therefore
// matters.
constexpr ControlTemplate FormControls[] = {
    {DID_OK, ControlKind::PushButton, "OK", 4, 4, 40, 14, CtlDefault},
    {GroupBox, ControlKind::GroupBox, "Turn", 2, 24, 80, 50, 0},
    {TurnNone, ControlKind::RadioButton, "None", 6, 56, 60, 10, CtlGroupStart},
    {TurnLeft, ControlKind::RadioButton, "Left", 6, 46, 60, 10, 0},
    {TurnRight, ControlKind::RadioButton, "Right", 6, 36, 60, 10, 0},
    {Forward, ControlKind::RadioButton, "Forward", 100, 56, 60, 10, CtlGroupStart},
    {Backward, ControlKind::RadioButton, "Backward", 100, 46, 60, 10, 0},
    {Field, ControlKind::EntryField, "", 140, 30, 30, 8, CtlAutoScroll | CtlMargin},
    {Label, ControlKind::Text, "<b>Speed</b> & more:", 90, 30, 48, 8, CtlRight},
    // Far too narrow for its text, as a German text can be for a layout
    // made for English.
    {LongLabel, ControlKind::Text, "A rather long label in a narrow place", 100, 12, 20, 8, 0},
};
constexpr DialogTemplate Form{9201, "Form", true, 20, 20, 180, 80, FormControls};

// The entry field lies above the button, from y 17 to 77 in a dialog 80 high. Unlike the form, no
// button here carries CtlDefault.
constexpr ControlTemplate ReaderControls[] = {
    {DID_OK, ControlKind::PushButton, "Ok", 60, 0, 60, 14, 0},
    {Reader, ControlKind::MultiLineEntry, "", 3, 17, 170, 60, CtlReadOnly | CtlWordWrap | CtlBorder | CtlVScroll},
};
constexpr DialogTemplate ReaderDialog{9202, "Reader", false, 20, 20, 176, 80, ReaderControls};

// What the dialog procedure saw, and how it answers commands.
struct DialogLog {
    std::vector<std::pair<ULONG, USHORT>> commands;  // id, source
    bool dismissOnCancel = false;
};
// Global because FormProc is a plain function and can capture nothing from the test.
DialogLog dialogLog;

// The command is logged before its fate is decided, so a refused cancel still appears in the log.
// Returning 0 without calling WinDefDlgProc is what keeps the dialog open; every other message
// takes the default path.
MRESULT FormProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    if (message == WM_COMMAND) {
        dialogLog.commands.emplace_back(SHORT1FROMMP(mp1), SHORT1FROMMP(mp2));
        if (SHORT1FROMMP(mp1) == DID_CANCEL && !dialogLog.dismissOnCancel) return 0;
    }
    return WinDefDlgProc(dialog, message, mp1, mp2);
}

}  // namespace

class QtFaceDialogs : public QtFaceTest {
protected:
    void SetUp() override { dialogLog = DialogLog{}; }

    // Runs a dialog whose hook runs the test's steps and then, unless they
    // closed it, presses OK.
    ULONG Run(const DialogTemplate& dialogTemplate, const std::function<void(QtModalWindow&)>& steps,
              HWND owner = HWND_DESKTOP) {
        // The hook captures by reference, which works because Run stays on the stack inside
        // RunDialogTemplate until the dialog has ended. Each Run replaces the hook of the one
        // before.
        face.modalWindowShown = [&](QtModalWindow window) {
            steps(window);
            // Without the visibility check, a dialog already closed by the steps would get a
            // second command, and the test that counts exactly one would fail.
            if (window.dialog()->isVisible() && window.Control(DID_OK) != nullptr) window.Click(DID_OK);
        };
        // The result is the identifier of the command that dismissed the dialog, DID_OK unless the
        // steps ended it otherwise.
        return face.RunDialogTemplate(dialogTemplate, owner, FormProc, nullptr);
    }
};

TEST_F(QtFaceDialogs, ControlsAreBuiltByIdentifierWithTheirKindAndText) {
    struct Expected {
        ULONG id;
        const char* className;
        QString text;
    };
    const Expected expected[] = {
        {DID_OK, "QPushButton", "OK"},      {GroupBox, "QGroupBox", "Turn"},
        {TurnNone, "QRadioButton", "None"}, {Backward, "QRadioButton", "Backward"},
        {Field, "QLineEdit", ""},           {Label, "QLabel", "<b>Speed</b> & more:"},
    };
    EXPECT_EQ(Run(Form,
                  [&](QtModalWindow& window) {
                      EXPECT_EQ(window.dialogId(), 9201u);
                      EXPECT_EQ(window.dialog()->windowTitle(), "Form");
                      // A failing ASSERT in here leaves only the lambda; the hook then still
                      // presses OK, so the modal loop ends and the test does not hang.
                      for (const Expected& control : expected) {
                          SCOPED_TRACE(control.id);
                          QWidget* widget = window.Control(control.id);
                          ASSERT_NE(widget, nullptr);
                          EXPECT_TRUE(widget->inherits(control.className));
                          // Ampersands are dropped on both sides because Qt uses them to mark
                          // mnemonics in button texts. The comparison thus does not depend on how
                          // they are escaped, nor does it prove that one is kept.
                          EXPECT_EQ(window.Text(control.id).remove(u'&'), QString(control.text).remove(u'&'));
                      }
                      EXPECT_TRUE(qobject_cast<QPushButton*>(window.Control(DID_OK))->isDefault());
                      auto* label = qobject_cast<QLabel*>(window.Control(Label));
                      // As plain text the label shows "<b>" literally; automatic detection could
                      // take it for markup.
                      EXPECT_EQ(label->textFormat(), Qt::PlainText);
                      EXPECT_TRUE(label->alignment() & Qt::AlignRight);
                      // An unknown identifier yields null rather than a widget; Run relies on this
                      // when it looks for an OK button.
                      EXPECT_EQ(window.Control(999), nullptr);
                  }),
              DID_OK);
}

TEST_F(QtFaceDialogs, EveryControlLiesInsideTheDialogAndNoTextIsCut) {
    Run(Form, [](QtModalWindow& window) {
        // geometry() is relative to the parent widget, so comparing it with the dialog's own rect
        // holds only while the controls, radio buttons included, are direct children of the dialog
        // and not of the group box.
        const QRect inside = window.dialog()->rect();
        for (ULONG id :
             {ULONG{DID_OK}, GroupBox, TurnNone, TurnLeft, TurnRight, Forward, Backward, Field, Label, LongLabel}) {
            SCOPED_TRACE(id);
            QWidget* control = window.Control(id);
            EXPECT_TRUE(inside.contains(control->geometry()))
                << control->geometry().x() << "," << control->geometry().y();
            // An entry field may be narrower than its hint because its text scrolls; its height is
            // still checked below.
            if (!qobject_cast<QLineEdit*>(control)) {
                EXPECT_GE(control->width(), control->minimumSizeHint().width());
            }
            EXPECT_GE(control->height(), control->minimumSizeHint().height());
        }
        // The right-aligned label grew to the left, so its right edge stays
        // beside its field.
        EXPECT_LE(window.Control(Label)->geometry().right(), window.Control(Field)->geometry().left());
    });
}

TEST_F(QtFaceDialogs, LayoutFollowsTheDialogFont) {
    QSize small, large;
    // The application font is shared by the whole process, so it is kept here and put back before
    // the expectations.
    const QFont original = QApplication::font();
    QFont font = original;
    font.setPixelSize(10);
    QApplication::setFont(font);
    // The font has to be set before Run, because the dialog is built and laid out inside it.
    Run(Form, [&](QtModalWindow& window) { small = window.dialog()->size(); });
    font.setPixelSize(20);
    QApplication::setFont(font);
    Run(Form, [&](QtModalWindow& window) { large = window.dialog()->size(); });
    QApplication::setFont(original);
    // The font doubles, but growth of more than half is enough, which leaves room for rounding and
    // for parts that do not scale with the font: a width of 200 must become more than 300.
    EXPECT_GT(large.width(), small.width() * 3 / 2);
    EXPECT_GT(large.height(), small.height() * 3 / 2);
}

TEST_F(QtFaceDialogs, RadioButtonsAreExclusiveWithinTheirOwnGroup) {
    Run(Form, [](QtModalWindow& window) {
        HWND dialog = window.handle();
        window.Click(TurnLeft);
        window.Click(Forward);
        EXPECT_TRUE(window.Checked(TurnLeft));
        EXPECT_TRUE(window.Checked(Forward));  // the other group is not touched
        // TurnRight belongs to the group opened by TurnNone, so this clears TurnLeft and leaves
        // Forward alone.
        window.Click(TurnRight);
        EXPECT_FALSE(window.Checked(TurnLeft));
        EXPECT_TRUE(window.Checked(Forward));

        // Set and cleared by the layer, which may leave a group empty.
        EXPECT_EQ(WinSendDlgItemMsg(dialog, TurnNone, BM_SETCHECK, MPFROMSHORT(1), 0), 0);
        EXPECT_NE(WinSendDlgItemMsg(dialog, TurnNone, BM_QUERYCHECK, 0, 0), 0);
        // Setting TurnNone by message excludes the others just as a click does, so TurnRight is
        // now clear.
        EXPECT_EQ(WinSendDlgItemMsg(dialog, TurnRight, BM_QUERYCHECK, 0, 0), 0);
        // BM_SETCHECK answers the state before the change: 0 when TurnNone was first set above, 1
        // now that it is cleared.
        EXPECT_EQ(WinSendDlgItemMsg(dialog, TurnNone, BM_SETCHECK, MPFROMSHORT(0), 0), 1);
        for (ULONG id : {TurnNone, TurnLeft, TurnRight})
            EXPECT_EQ(WinSendDlgItemMsg(dialog, id, BM_QUERYCHECK, 0, 0), 0);
        // Emptying the first group must not disturb the second.
        EXPECT_NE(WinSendDlgItemMsg(dialog, Forward, BM_QUERYCHECK, 0, 0), 0);
    });
}

TEST_F(QtFaceDialogs, EscapeAsksTheProcedureAndClosesNothingByItself) {
    // dismissOnCancel is false after SetUp, so FormProc swallows both cancels.
    const ULONG result = Run(Form, [](QtModalWindow& window) {
        window.PressKey(Qt::Key_Escape);
        window.dialog()->close();  // the title bar's close button
        EXPECT_TRUE(window.dialog()->isVisible());
    });
    EXPECT_EQ(result, DID_OK);  // closed by OK in the end
    // Escape and the close button arrive as the same command, both with the push button source
    // although no button was pressed. The third entry is the OK that Run presses because the
    // dialog is still visible.
    const std::vector<std::pair<ULONG, USHORT>> expected{
        {DID_CANCEL, CMDSRC_PUSHBUTTON}, {DID_CANCEL, CMDSRC_PUSHBUTTON}, {DID_OK, CMDSRC_PUSHBUTTON}};
    EXPECT_EQ(dialogLog.commands, expected);
}

TEST_F(QtFaceDialogs, DefaultProcedureDismissesOnCancelWithItsValue) {
    // FormProc now hands the cancel on to WinDefDlgProc, which ends the dialog with the command's
    // identifier; Run then finds it hidden and presses nothing.
    dialogLog.dismissOnCancel = true;
    EXPECT_EQ(Run(Form, [](QtModalWindow& window) { window.PressKey(Qt::Key_Escape); }), DID_CANCEL);
}

TEST_F(QtFaceDialogs, EnterInAFieldPressesTheDefaultButton) {
    Run(Form, [](QtModalWindow& window) {
        window.SetText(Field, QStringLiteral("250"));
        window.PressKey(Qt::Key_Return);
        // Checked inside the steps, before Run could press OK itself, so only the Return key can
        // have closed the dialog.
        EXPECT_FALSE(window.dialog()->isVisible());
    });
    ASSERT_EQ(dialogLog.commands.size(), 1u);
    EXPECT_EQ(dialogLog.commands[0].first, DID_OK);
}

TEST_F(QtFaceDialogs, ItemTextsAreCutWithTheirTerminator) {
    Run(Form, [](QtModalWindow& window) {
        HWND dialog = window.handle();
        struct Case {
            const char* text;
            LONG bufferSize;
            const char* expected;
        };
        // The size includes the terminator: 5 leaves four characters of "12345678". With 4, three
        // bytes remain for text, and as each umlaut takes two, only the first fits whole. With 1
        // there is room for the terminator alone.
        const Case cases[] = {
            {"12345678", 5, "1234"},
            {"12", 19, "12"},
            {"", 19, ""},
            {"\xC3\xA4\xC3\xB6", 4, "\xC3\xA4"},  // never half a character
            {"7", 1, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            ASSERT_TRUE(WinSetDlgItemText(dialog, Field, c.text));
            char buffer[32];
            // Filling the buffer with 'x' exposes a missing terminator, which zeroed memory would
            // hide.
            std::memset(buffer, 'x', sizeof buffer);
            // The answer is the length in bytes without the terminator.
            EXPECT_EQ(WinQueryDlgItemText(dialog, Field, c.bufferSize, buffer), std::strlen(c.expected));
            EXPECT_STREQ(buffer, c.expected);
        }
        // What the user types is what the procedure reads.
        window.SetText(Field, QStringLiteral("  12abc"));
        char buffer[19] = "old";
        WinQueryDlgItemText(dialog, Field, sizeof buffer, buffer);
        EXPECT_STREQ(buffer, "  12abc");
        // An item that does not exist reads as empty.
        std::strcpy(buffer, "old");
        // The buffer must be emptied even on failure, or the caller would go on reading the stale
        // "old".
        EXPECT_EQ(WinQueryDlgItemText(dialog, 999, sizeof buffer, buffer), 0u);
        EXPECT_STREQ(buffer, "");
        EXPECT_FALSE(WinSetDlgItemText(dialog, 999, "x"));

        ASSERT_TRUE(WinSetWindowText(dialog, "Kalimbrosa Animation V1.01"));
        EXPECT_EQ(window.dialog()->windowTitle(), "Kalimbrosa Animation V1.01");
    });
}

TEST_F(QtFaceDialogs, DialogIsPlacedAndQueriedFromTheLowerLeftOfTheScreen) {
    Run(Form, [](QtModalWindow& window) {
        HWND dialog = window.handle();
        // With SWP_MOVE alone the two zeros for the size are not applied; the dialog keeps its
        // size.
        ASSERT_TRUE(WinSetWindowPos(dialog, HWND_TOP, 100, 80, 0, 0, SWP_MOVE));
        QtFaceTest::Settle();
        SWP position{};
        ASSERT_TRUE(WinQueryWindowPos(dialog, &position));
        EXPECT_EQ(position.x, 100);
        EXPECT_EQ(position.y, 80);
        const QRect outer = window.dialog()->frameGeometry();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_EQ(position.cx, outer.width());
        EXPECT_EQ(position.cy, outer.height());
        EXPECT_EQ(outer.x(), 100);
        // The layer's y is the distance from the screen's bottom to the frame's lower edge, while
        // Qt counts down from the top. On a screen 1080 high the lower edge lies at 1000.
        EXPECT_EQ(outer.y() + outer.height(), screen.height() - 80);

        // The logic's centring lands it in the middle.
        QueryScreenSize();
        CentreDialogOnScreen(dialog);
        QtFaceTest::Settle();
        // One pixel of tolerance, since an odd difference between screen and dialog size cannot be
        // halved exactly.
        EXPECT_NEAR(window.dialog()->frameGeometry().center().x(), screen.center().x(), 1);
        EXPECT_NEAR(window.dialog()->frameGeometry().center().y(), screen.center().y(), 1);
    });
}

TEST_F(QtFaceDialogs, DialogBelongsToTheDesktopAndStaysAboveItsOwner) {
    CreateMainWindow();
    Run(
        Form,
        [&](QtModalWindow& window) {
            // The dialog has no Qt parent; the tie to its owner is the transient parent of the
            // native window. The owner passed is the client, yet the window expected is that of
            // the frame.
            EXPECT_EQ(window.dialog()->parentWidget(), nullptr);
            ASSERT_NE(window.dialog()->windowHandle(), nullptr);
            EXPECT_EQ(window.dialog()->windowHandle()->transientParent(), QtWidgetOf(face, frame)->windowHandle());
            EXPECT_TRUE(window.dialog()->isModal());
        },
        client);
}

TEST_F(QtFaceDialogs, ReaderTakesALongTextReadOnlyWithAScrollBarAndNoCloseButton) {
    std::string text;
    while (text.size() < 12000) text += "Kalimbrosa Animation plays tiled pictures. \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F ";
    Run(ReaderDialog, [&](QtModalWindow& window) {
        HWND dialog = window.handle();
        ASSERT_TRUE(WinSetDlgItemText(dialog, Reader, text.c_str()));
        // Sizes are in UTF-8 bytes, not characters, and one more is needed for the terminator;
        // without it the text would come back cut.
        std::vector<char> back(text.size() + 1);
        EXPECT_EQ(WinQueryDlgItemText(dialog, Reader, static_cast<LONG>(back.size()), back.data()), text.size());
        EXPECT_EQ(std::string(back.data()), text);

        auto* reader = qobject_cast<QPlainTextEdit*>(window.Control(Reader));
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(reader->isReadOnly());
        EXPECT_EQ(reader->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_EQ(reader->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_GT(reader->verticalScrollBar()->maximum(), 0);  // more than shows at once
        reader->setFocus();
        // A key typed into the focused field must change nothing, which tests the read-only state
        // by its effect as well as by the property.
        QtSendKey(reader, Qt::Key_X);
        EXPECT_EQ(window.Text(Reader).toUtf8().toStdString(), text);

        // The reader's template passes false where the form passes true; a title is still
        // expected, but neither a close button nor a system menu.
        const Qt::WindowFlags flags = window.dialog()->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    });
}
