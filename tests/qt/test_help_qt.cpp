// The help and about dialogs built by the Qt face from their templates.
#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <cstdint>

#include "ui/help_about.h"
#include "ui/qt/testing/qt_face_testing.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

// Opens the help and about dialogs with RunUiDialog, which returns only once the dialog has
// closed, so the widgets are examined from the face.modalWindowShown callback. The callback reads
// them, sends keys and closes the dialog; what it saw goes into locals captured by reference, for
// comparison after the return. It must be set before the dialog runs and must close it, or the run
// would not end. The language comes from the global Settings, which the fixture saves, resets and
// restores around each test.
class HelpDialogQtTest : public ::testing::Test {
protected:
    // The copy is taken in the initialiser list, before the body overwrites Settings.
    HelpDialogQtTest() : savedSettings_(Settings) { SetInitialSettings(Settings); }
    ~HelpDialogQtTest() override { Settings = savedSettings_; }

    QtWindowSystem face;

private:
    AppSettings savedSettings_;
};

// What the help field showed and did while the dialog ran.
struct HelpFieldSeen {
    bool found = false;
    QString text;
    bool readOnly = false;
    int scrollRange = 0;
    int scrolledTo = 0;
    QString afterTyping;
};

struct HelpLanguageCase {
    const char* name;
    std::int32_t language;
    const char* text;
};

const HelpLanguageCase HelpLanguageCases[] = {
    {"English", LanguageEnglish, HelpTextEnglish},
    {"German", LanguageGerman, HelpTextGerman},
};

TEST_F(HelpDialogQtTest, TheFieldHoldsTheWholeTextScrollsAndCannotBeEdited) {
    for (const HelpLanguageCase& c : HelpLanguageCases) {
        SCOPED_TRACE(c.name);
        Settings.language = c.language;
        HelpFieldSeen seen;
        face.modalWindowShown = [&](QtModalWindow window) {
            auto* field = qobject_cast<QPlainTextEdit*>(window.Control(CtlHelpText));
            if (field != nullptr) {
                seen.found = true;
                seen.text = field->toPlainText();
                seen.readOnly = field->isReadOnly();
                // A range above zero means the text is longer than the field, without which the
                // Ctrl+End check would prove nothing.
                seen.scrollRange = field->verticalScrollBar()->maximum() - field->verticalScrollBar()->minimum();
                // The keyboard moves through the text, but typing, deleting and
                // pasting change nothing.
                field->setFocus();
                window.PressKey(Qt::Key_End, Qt::ControlModifier);
                seen.scrolledTo = field->verticalScrollBar()->value();
                // With everything selected, the first key that got through would replace the whole
                // text, so even one accepted key shows.
                window.PressKey(Qt::Key_A, Qt::ControlModifier);
                for (int key : {Qt::Key_X, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return}) window.PressKey(key);
                window.PressKey(Qt::Key_V, Qt::ControlModifier);
                window.PressKey(Qt::Key_X, Qt::ControlModifier);
                seen.afterTyping = field->toPlainText();
            }
            // Stands outside the check for the field, so that the dialog also closes when the
            // field is missing.
            window.Click(DID_OK);
        };
        EXPECT_EQ(RunUiDialog(DialogHelp, HWND_DESKTOP, HelpDialogProc), 1);

        ASSERT_TRUE(seen.found) << "no multi-line field 601";
        const QString expected = QString::fromUtf8(c.text);
        // The lengths are compared on their own to give numbers on a failure; the full comparison
        // uses EXPECT_TRUE, which keeps both long texts out of the message.
        EXPECT_EQ(seen.text.size(), expected.size());
        EXPECT_TRUE(seen.text == expected) << "the field does not hold the whole help text";
        EXPECT_TRUE(seen.readOnly);
        EXPECT_GT(seen.scrollRange, 0);
        EXPECT_GT(seen.scrolledTo, 0) << "Ctrl+End did not scroll";
        EXPECT_TRUE(seen.afterTyping == expected) << "the text changed under the keyboard";
    }
}

TEST_F(HelpDialogQtTest, TheHelpGrowsWithTheDialogFromTheTemplateSizeUp) {
    struct Geometry {
        QSize built, least, grown;
        QRect field, fieldGrown, button, buttonGrown;
    } seen;
    face.modalWindowShown = [&](QtModalWindow window) {
        QDialog* dialog = window.dialog();
        QWidget* field = window.Control(CtlHelpText);
        QWidget* button = window.Control(DID_OK);
        seen.built = dialog->size();
        seen.least = dialog->minimumSize();
        seen.field = field->geometry();
        seen.button = button->geometry();
        dialog->resize(dialog->size() + QSize(300, 200));
        seen.grown = dialog->size();
        seen.fieldGrown = field->geometry();
        seen.buttonGrown = button->geometry();
        // Qt holds a resize to the minimum size, so asking for 50 less each way must give the
        // built size again.
        dialog->resize(seen.built - QSize(50, 50));  // not below the template
        EXPECT_EQ(dialog->size(), seen.built);
        window.PressKey(Qt::Key_Escape);
    };
    // Escape ends the help with the same result, 1, as OK does.
    EXPECT_EQ(RunUiDialog(DialogHelp, HWND_DESKTOP, HelpDialogProc), 1);
    EXPECT_EQ(seen.least, seen.built);
    EXPECT_EQ(seen.grown, seen.built + QSize(300, 200));
    // Only the right and bottom edges move, so the field takes up all of the added space.
    EXPECT_EQ(seen.fieldGrown, seen.field.adjusted(0, 0, 300, 200));
    // The button keeps its distance to the bottom and its place across in
    // proportion, so that a centred one stays centred.
    EXPECT_EQ(seen.buttonGrown.top() - seen.button.top(), 200);
    EXPECT_EQ(seen.buttonGrown.size(), seen.button.size());
    // A button centred at half the built width should move by 300 / 2 = 150. The tolerance of one
    // pixel covers rounding to whole pixels.
    const double across = 300.0 * seen.button.center().x() / seen.built.width();
    EXPECT_NEAR(seen.buttonGrown.center().x() - seen.button.center().x(), across, 1.0);
}

TEST_F(HelpDialogQtTest, TheAboutDialogShowsTheVersionAsItsTitleAndTheAcknowledgement) {
    for (std::int32_t language : {LanguageEnglish, LanguageGerman}) {
        SCOPED_TRACE("language " + std::to_string(language));
        Settings.language = language;
        QString title;
        bool acknowledged = false;
        face.modalWindowShown = [&](QtModalWindow window) {
            title = window.dialog()->windowTitle();
            // The text is looked for in every child through its property, so the test needs no
            // control id; a widget without that property gives an empty string and is passed over.
            for (QWidget* child : window.dialog()->findChildren<QWidget*>()) {
                const QString text = child->property("text").toString();
                if (text == QStringLiteral("This software is based in part on the work of the Independent JPEG Group."))
                    acknowledged = true;
            }
            window.PressKey(Qt::Key_Escape);
        };
        EXPECT_EQ(RunUiDialog(DialogAbout, HWND_DESKTOP, AboutDialogProc), 1);
        EXPECT_EQ(title.toStdString(), VersionText);
        EXPECT_TRUE(acknowledged);
    }
}

}  // namespace
