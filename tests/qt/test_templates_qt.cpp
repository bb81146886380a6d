// Every dialog template of the catalogue, in both languages, as the Qt face
// builds it: controls by identifier with their kind, text, style, groups and
// default button, in tab order, and all of them inside the dialog.
#include <gtest/gtest.h>

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/qt/testing/qt_face_testing.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

// Opens each dialog for real and inspects its widgets while it is up. WinDlgBox does not return
// until the dialog is dismissed, so the checks run in the face's modalWindowShown hook, which
// receives the open window and then dismisses it with DID_OK. CheckDialog finds the widget of each
// control in the template and compares the two, then passes the window on to the checks for
// groups, tab order and frames. This procedure leaves every message to the default; the language
// dialog runs with its own procedure and is closed by clicks and keys.
MRESULT PlainDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    return WinDefDlgProc(dialog, message, mp1, mp2);
}

// CheckDialog looks kinds up with at(), which throws for a missing one, so a new ControlKind needs
// its entry here. The names are matched with inherits(), so a subclass passes too.
const std::map<ControlKind, const char*> WidgetClassOfKind = {
    {ControlKind::PushButton, "QPushButton"}, {ControlKind::RadioButton, "QRadioButton"},
    {ControlKind::GroupBox, "QGroupBox"},     {ControlKind::Text, "QLabel"},
    {ControlKind::EntryField, "QLineEdit"},   {ControlKind::MultiLineEntry, "QPlainTextEdit"},
};

// The text a control shows, without the mnemonic marks Qt adds to buttons.
QString ShownText(QWidget* control) {
    // text() returns a copy, so the widget keeps its marks. Every & goes, a literal one included,
    // so a button text or group title with an & in the template would not match.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text().remove(u'&');
    if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title().remove(u'&');
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    if (auto* field = qobject_cast<QLineEdit*>(control)) return field->text();
    if (auto* editor = qobject_cast<QPlainTextEdit*>(control)) return editor->toPlainText();
    return {};
}

// A static text that nothing addresses is found by what it says.
QWidget* FindUnnamedText(QDialog* dialog, const QString& text) {
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

// A cast that fails skips its block, so a widget is held only to the rules of its own class, and a
// kind without a block here passes unchecked.
void CheckStyle(const ControlTemplate& control, QWidget* widget) {
    // Qt makes a focused push button the default for a while; only the
    // marked one must be the default from the start.
    if (auto* button = qobject_cast<QPushButton*>(widget); button != nullptr && (control.style & CtlDefault)) {
        EXPECT_TRUE(button->isDefault());
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->wordWrap(), (control.style & CtlWordWrap) != 0);
        const Qt::Alignment horizontal = label->alignment() & Qt::AlignHorizontal_Mask;
        // CtlRight wins over CtlCentre, and neither flag means left.
        const Qt::Alignment expected = (control.style & CtlRight)    ? Qt::AlignRight
                                       : (control.style & CtlCentre) ? Qt::AlignHCenter
                                                                     : Qt::AlignLeft;
        EXPECT_EQ(horizontal, expected);
    }
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        EXPECT_FALSE(field->isReadOnly());
        // This looks at the template, not the widget: both flags must be set, and one alone fails.
        EXPECT_EQ(control.style & (CtlAutoScroll | CtlMargin), CtlAutoScroll | CtlMargin);
    }
    if (auto* editor = qobject_cast<QPlainTextEdit*>(widget)) {
        EXPECT_EQ(editor->isReadOnly(), (control.style & CtlReadOnly) != 0);
        EXPECT_EQ(editor->lineWrapMode() == QPlainTextEdit::WidgetWidth, (control.style & CtlWordWrap) != 0);
        EXPECT_EQ(editor->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, (control.style & CtlVScroll) != 0);
        EXPECT_EQ(editor->frameShape() != QFrame::NoFrame, (control.style & CtlBorder) != 0);
    }
}

// The radio buttons of one group share a button group of their own, which
// keeps one of them checked.
void CheckGroups(const DialogTemplate& dialogTemplate, QtModalWindow& window) {
    std::vector<QButtonGroup*> groups;
    const ControlTemplate* previous = nullptr;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        if (control.kind == ControlKind::RadioButton) {
            SCOPED_TRACE(control.id);
            auto* button = qobject_cast<QAbstractButton*>(window.Control(static_cast<ULONG>(control.id)));
            ASSERT_NE(button, nullptr);
            ASSERT_NE(button->group(), nullptr);
            EXPECT_TRUE(button->group()->exclusive());
            // A radio button opens a group when it is the first control, follows a control of
            // another kind, or carries the mark. After a text, a marked A and an unmarked B form
            // one group; an unmarked A there would still count as a start and fail the next check.
            const bool starts = previous == nullptr || previous->kind != ControlKind::RadioButton ||
                                (control.style & CtlGroupStart) != 0;
            EXPECT_EQ(starts, (control.style & CtlGroupStart) != 0) << "a group starts without its mark";
            if (starts) {
                for (QButtonGroup* other : groups) EXPECT_NE(other, button->group());
                groups.push_back(button->group());
            } else {
                EXPECT_EQ(button->group(), groups.back());
            }
        }
        previous = &control;
    }
    // Clicking through one group leaves the others alone.
    for (QButtonGroup* group : groups) {
        // First every group gets a checked button, so that a later loss in one of them can be
        // seen.
        const QList<QAbstractButton*> buttons = group->buttons();
        buttons.front()->click();
    }
    for (QButtonGroup* group : groups) {
        const QList<QAbstractButton*> buttons = group->buttons();
        // Needs at least two buttons in a group; with one, front and back are the same button,
        // which cannot be checked and unchecked at once.
        buttons.back()->click();
        EXPECT_TRUE(buttons.back()->isChecked());
        EXPECT_FALSE(buttons.front()->isChecked());
        for (QButtonGroup* other : groups) {
            if (other != group) {
                EXPECT_NE(other->checkedButton(), nullptr);
            }
        }
    }
}

// Qt's styles may draw a group box's title above its frame line: the line
// must pass above the box's controls, never through them or another's.
void CheckGroupFrames(QDialog* dialog) {
    const QList<QWidget*> controls = dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QGroupBox* group : dialog->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(group->title().toStdString());
        // The group box's own initStyleOption is protected, so the option is filled here by hand
        // for the style to work out the places.
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.textAlignment = group->alignment();
        // The style answers in the box's own coordinates; adding its position gives the dialog's,
        // in which the geometry of the other direct children is stated.
        const auto place = [&](QStyle::SubControl part) {
            return group->style()->subControlRect(QStyle::CC_GroupBox, &option, part, group).translated(group->pos());
        };
        const QRect contents = place(QStyle::SC_GroupBoxContents);
        const QRect frame = place(QStyle::SC_GroupBoxFrame);
        for (QWidget* control : controls) {
            if (qobject_cast<QGroupBox*>(control) != nullptr || !control->isVisible()) continue;
            SCOPED_TRACE(ShownText(control).toStdString());
            // The centre decides whether a control belongs to the box, so one that juts out over
            // the frame still counts as inside and fails an edge check below.
            if (group->geometry().contains(control->geometry().center())) {
                // Below the title and the top line, inside the other three.
                const QRect box = control->geometry();
                EXPECT_GE(box.top(), contents.top());
                // QRect's bottom and right are the last pixels inside, so the strict comparison
                // keeps the frame line's own pixel free: a frame of height 50 from y 10 has bottom
                // 59, and a control may reach 58.
                EXPECT_LT(box.bottom(), frame.bottom());
                EXPECT_GT(box.left(), frame.left());
                EXPECT_LT(box.right(), frame.right());
            } else {
                EXPECT_FALSE(frame.intersects(control->geometry()));
            }
        }
    }
}

// Template order is tab order for the controls that take the focus.
void CheckTabOrder(const DialogTemplate& dialogTemplate, QtModalWindow& window) {
    std::vector<QWidget*> expected;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = control.id == NoControlId ? nullptr : window.Control(static_cast<ULONG>(control.id));
        if (widget != nullptr && (widget->focusPolicy() & Qt::TabFocus)) expected.push_back(widget);
    }
    if (expected.size() < 2) return;
    std::vector<QWidget*> chain;
    QWidget* widget = expected.front();
    // The focus chain is a ring through the widgets of the window, so those that are not expected
    // are passed over and the walk ends back at its start. The size limit lets one entry too many
    // through, enough for the comparison to fail, and then stops.
    do {
        if (std::find(expected.begin(), expected.end(), widget) != expected.end()) chain.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget != nullptr && widget != expected.front() && chain.size() <= expected.size());
    EXPECT_EQ(chain, expected);
}

void CheckDialog(const DialogTemplate& dialogTemplate, QtModalWindow& window) {
    QDialog* dialog = window.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(window.dialogId(), static_cast<ULONG>(dialogTemplate.id));
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(dialogTemplate.title));
    EXPECT_EQ((dialog->windowFlags() & Qt::WindowCloseButtonHint) != 0, dialogTemplate.systemMenu);
    EXPECT_EQ((dialog->windowFlags() & Qt::WindowSystemMenuHint) != 0, dialogTemplate.systemMenu);

    const QRect inside = dialog->rect();
    for (const ControlTemplate& control : dialogTemplate.controls) {
        const QString text = QString::fromUtf8(control.text);
        SCOPED_TRACE(std::to_string(control.id) + " " + control.text);
        QWidget* widget =
            control.id == NoControlId ? FindUnnamedText(dialog, text) : window.Control(static_cast<ULONG>(control.id));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->inherits(WidgetClassOfKind.at(control.kind))) << widget->metaObject()->className();
        EXPECT_EQ(ShownText(widget), text);
        CheckStyle(control, widget);
        EXPECT_TRUE(widget->isVisible());
        // Inside the dialog, and large enough for what it shows.
        EXPECT_TRUE(inside.contains(widget->geometry()))
            << widget->geometry().x() << "," << widget->geometry().y() << " " << widget->width() << "x"
            << widget->height() << " in " << inside.width() << "x" << inside.height();
        if (control.kind == ControlKind::PushButton || control.kind == ControlKind::RadioButton) {
            EXPECT_GE(widget->width(), widget->minimumSizeHint().width());
            EXPECT_GE(widget->height(), widget->minimumSizeHint().height());
        }
        // A wrapping text may take more lines instead of more width, so only the others must have
        // their full width.
        if (control.kind == ControlKind::Text && !(control.style & CtlWordWrap)) {
            EXPECT_GE(widget->width(), widget->sizeHint().width());
        }
    }
    CheckGroups(dialogTemplate, window);
    CheckTabOrder(dialogTemplate, window);
    CheckGroupFrames(dialog);
    // A window manager draws the title in bold, beside its buttons.
    QFont titleFont = dialog->font();
    titleFont.setBold(true);
    EXPECT_GT(dialog->width(), QFontMetrics(titleFont).horizontalAdvance(dialog->windowTitle()));
}

class TemplatesQtTest : public ::testing::Test {
protected:
    QtWindowSystem face;
};

TEST_F(TemplatesQtTest, EveryTemplateOfBothLanguagesIsBuiltAsItSays) {
    const int dialogs[] = {DialogAbout, DialogParameters, DialogHelp, DialogLanguage};
    for (int english : dialogs) {
        for (int id : {english, GermanResourceOffset + english}) {
            SCOPED_TRACE(id);
            const DialogTemplate* dialogTemplate = FindDialogTemplate(id);
            ASSERT_NE(dialogTemplate, nullptr);
            bool shown = false;
            // The hook refers to locals of this round, so it may run only while WinDlgBox does;
            // the next round replaces it, and it is cleared after the loop.
            face.modalWindowShown = [&](QtModalWindow window) {
                shown = true;
                CheckDialog(*dialogTemplate, window);
                // Reached even when an assertion in CheckDialog fails, since that leaves only
                // CheckDialog; without it WinDlgBox would not return.
                WinDismissDlg(window.handle(), DID_OK);
            };
            EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, PlainDialogProc, 0, static_cast<ULONG>(id), nullptr),
                      ULONG{DID_OK});
            EXPECT_TRUE(shown);
        }
    }
    face.modalWindowShown = nullptr;
}

// The real keys and clicks: a button chooses, Escape closes without a choice.
TEST_F(TemplatesQtTest, TheLanguageDialogClosesByItsButtonsOrEscape) {
    struct Case {
        const char* name;
        std::function<void(QtModalWindow&)> user;
        std::int32_t language;
        int result;
    };
    const Case cases[] = {
        {"Deutsch", [](QtModalWindow& w) { w.Click(CtlLanguageGerman); }, LanguageGerman, 1},
        {"English", [](QtModalWindow& w) { w.Click(CtlLanguageEnglish); }, LanguageEnglish, 1},
        {"Escape", [](QtModalWindow& w) { w.PressKey(Qt::Key_Escape); }, LanguageNotChosen, DID_CANCEL},
    };
    // Settings is global and the dialog's choice ends up there, so the old value is put back for
    // the tests after this one.
    const AppSettings saved = Settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each time, or the English of the second case would still stand when Escape is
        // expected to leave nothing chosen.
        Settings.language = LanguageNotChosen;
        // Unlike the hook of the test above, this one dismisses nothing itself: the click or the
        // key has to end the dialog and give its result.
        face.modalWindowShown = [&](QtModalWindow window) { c.user(window); };
        EXPECT_EQ(RunUiDialog(DialogLanguage, HWND_DESKTOP, LanguageDialogProc), c.result);
        EXPECT_EQ(Settings.language, c.language);
    }
    face.modalWindowShown = nullptr;
    Settings = saved;
}

}  // namespace
