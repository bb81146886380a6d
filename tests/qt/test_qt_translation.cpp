// Qt's own texts follow the interface language, as the program's strings do:
// the message boxes' buttons and the file dialog's labels and headings are
// German while the language is German and English again once it is not.
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <cstring>

#include "test_qt_face_fixture.h"
#include "ui/settings.h"

namespace {

// The texts are kept as the widgets hold them, including the & that marks the shortcut key, so
// "&Ja" and "Ja" count as different.
struct QtTexts {
    QString yes, no, lookIn, fileName, fileType, cancel, nameHeading, sizeHeading;
};

// Looks a label up by the object name that Qt's own file dialog gives it. A missing label yields
// an empty text, which then fails the comparison without a null pointer being followed.
QString Label(QFileDialog* dialog, const char* name) {
    auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
    return label != nullptr ? label->text() : QString();
}

}  // namespace

// `Settings` is shared by the whole program, so it is saved before a test and put back afterwards;
// the language set here would otherwise carry over into other tests.
class QtTranslationTest : public QtFaceTest {
protected:
    QtTranslationTest() : saved_(Settings) {}
    ~QtTranslationTest() override { Settings = saved_; }

    // Sets the language, then opens a message box and a file dialog one after the other. Each call
    // blocks until its hook has read the texts and closed the window, so `seen` is complete when
    // both have returned.
    QtTexts Seen(std::int32_t language) {
        Settings.language = language;
        QtTexts seen;
        face.modalWindowShown = [&](QtModalWindow window) {
            seen.yes = window.Control(MBID_YES)->property("text").toString();
            seen.no = window.Control(MBID_NO)->property("text").toString();
            // Has to come after the texts are read, because it ends the box whose controls they
            // belong to.
            window.Click(MBID_NO);
        };
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Replace?", "KLA", 0, MB_YESNO | MB_QUERY);
        face.modalWindowShown = [&](QtModalWindow window) {
            auto* dialog = qobject_cast<QFileDialog*>(window.dialog());
            seen.lookIn = Label(dialog, "lookInLabel");
            seen.fileName = Label(dialog, "fileNameLabel");
            seen.fileType = Label(dialog, "fileTypeLabel");
            if (auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
                seen.cancel = buttons->button(QDialogButtonBox::Cancel)->text();
            if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
                // Columns 0 and 1 of the file list are the name and the size; the headings come
                // from the model, not from the view.
                seen.nameHeading = tree->model()->headerData(0, Qt::Horizontal).toString();
                seen.sizeHeading = tree->model()->headerData(1, Qt::Horizontal).toString();
            }
            // Ends the dialog without choosing a file, so the pattern in the record needs no
            // matching file.
            window.PressKey(Qt::Key_Escape);
        };
        FILEDLG record{};
        record.cbSize = sizeof record;
        record.fl = FDS_OPEN_DIALOG | FDS_CENTER;
        std::strcpy(record.szFullFile, "/tmp/*.JPG");
        WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &record);
        // The hook refers to the local `seen`, which is gone after the return, so it must not stay
        // installed for later windows.
        face.modalWindowShown = nullptr;
        return seen;
    }

private:
    AppSettings saved_;
};

TEST_F(QtTranslationTest, QtsOwnTextsFollowTheInterfaceLanguageAtEachUse) {
    struct Case {
        std::int32_t language;
        QtTexts expected;
    };
    // The third row repeats the first: it fails if German texts remain in use after the language
    // has been switched back.
    const Case cases[] = {
        {LanguageEnglish, {"&Yes", "&No", "Look in:", "File &name:", "Files of type:", "Cancel", "Name", "Size"}},
        {LanguageGerman,
         {"&Ja", "&Nein", "Suchen in:", "Datei&name:", "Dateien des Typs:", "Abbrechen", "Name",
          QString::fromUtf8("Größe")}},
        {LanguageEnglish, {"&Yes", "&No", "Look in:", "File &name:", "Files of type:", "Cancel", "Name", "Size"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const QtTexts seen = Seen(c.language);
        EXPECT_EQ(seen.yes, c.expected.yes);
        EXPECT_EQ(seen.no, c.expected.no);
        EXPECT_EQ(seen.lookIn, c.expected.lookIn);
        EXPECT_EQ(seen.fileName, c.expected.fileName);
        EXPECT_EQ(seen.fileType, c.expected.fileType);
        EXPECT_EQ(seen.cancel, c.expected.cancel);
        EXPECT_EQ(seen.nameHeading, c.expected.nameHeading);
        EXPECT_EQ(seen.sizeHeading, c.expected.sizeHeading);
    }
}
