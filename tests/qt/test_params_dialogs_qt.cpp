// The parameters dialog and the open-file dialog on the real Qt face: keys
// typed into the fields, Escape, the default button, and the file dialog's
// start folder, texts, type box and cancel.
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "params/animation_parameters.h"
#include "params/file_dialog.h"
#include "params/parameters_dialog.h"
#include "test_qt_face_fixture.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

// The key that types an ASCII character (Qt's codes are the upper-case ones).
int KeyOf(char c) {
    // Qt numbers the letter keys in sequence, so 'c' becomes Key_A + 2, which is Key_C. An
    // upper-case letter gives the same code through the return below, so the letter's case is lost
    // here.
    if (c >= 'a' && c <= 'z') return Qt::Key_A + (c - 'a');
    // Digits, blank and point have their ASCII value as key code. The cast keeps a char above 127
    // from becoming negative.
    return static_cast<unsigned char>(c);
}

// Types into an entry field key by key, replacing what it held.
void Type(QtModalWindow& window, ULONG item, const std::string& text) {
    // The result is null both when the control is missing and when it is not a line edit.
    auto* field = qobject_cast<QLineEdit*>(window.Control(item));
    if (field == nullptr) {
        // The failure is recorded without ending the caller, so the callback still goes on to
        // close the dialog.
        ADD_FAILURE() << "no entry field " << item;
        return;
    }
    field->setFocus();
    // With the old text selected, the first key typed replaces it.
    field->selectAll();
    for (char c : text) window.PressKey(KeyOf(c));
    // Confirms that the field took every key. For the twenty-character entry this also shows that
    // the limit of 18 applies when the text is read, not while it is typed.
    EXPECT_EQ(field->text().toStdString(), text) << item;
}

// Adds to the fixture's real windows the global state that the dialogs use: parameters, language,
// main window and load path.
class ParamsDialogsQt : public QtFaceTest {
protected:
    void SetUp() override {
        SetDefaultParameters(CurrentParameters);
        Settings.language = LanguageEnglish;
        // Has to come before the next two lines, which copy the window handles into the global
        // that the dialog code reads.
        CreateMainWindow();
        TheMainWindow.frame = frame;
        TheMainWindow.client = client;
        std::memset(LoadPath, 0, sizeof LoadPath);
    }
    void TearDown() override { TheMainWindow = MainWindow{}; }
};

TEST_F(ParamsDialogsQt, TypedValuesAreClampedOnOkAndEscapeKeepsTheDialogOpen) {
    std::vector<std::pair<ULONG, std::string>> shown;
    QString title;
    bool openAfterEscape = false;
    AnimationParameters afterEscape{};
    face.modalWindowShown = [&](QtModalWindow window) {
        EXPECT_EQ(window.kind(), QtModalKind::Dialog);
        title = window.dialog()->windowTitle();
        for (ULONG item : {CtlInterval, CtlColumns, CtlRows, CtlTileCount, CtlWaitFirst, CtlWaitLast, CtlGamma})
            shown.emplace_back(item, window.Text(item).toStdString());
        // These entries are chosen to be changed on OK: the interval 5 rises to 10, the 30 tiles
        // fall to 5 x 5 = 25, and the gamma 12 falls to 9.9.
        Type(window, CtlInterval, "5");
        Type(window, CtlColumns, "5");
        Type(window, CtlRows, "5");
        Type(window, CtlTileCount, "30");
        Type(window, CtlWaitFirst, std::string(19, '0') + "5");  // only 18 characters count
        Type(window, CtlWaitLast, "  12abc");
        Type(window, CtlGamma, "12");
        window.Click(CtlRotateLeft);
        window.Click(CtlDirectionBoth);
        window.PressKey(Qt::Key_Escape);
        openAfterEscape = window.dialog()->isVisible();
        // Taken after Escape and before OK, so it must still equal the defaults although every
        // field has been changed on screen.
        afterEscape = CurrentParameters;
        // Enter presses the default button, OK.
        window.PressKey(Qt::Key_Return);
        // If Enter did not work, OK is clicked instead, so that a failure is reported and the
        // modal run does not hang.
        if (window.dialog()->isVisible()) {
            ADD_FAILURE() << "Enter left the dialog open";
            window.Click(DID_OK);
        }
    };
    EXPECT_EQ(ShowParametersDialog(), 1);

    EXPECT_EQ(title.toStdString(), "Animation Parameters");
    const std::vector<std::pair<ULONG, std::string>> expectedShown = {
        {CtlInterval, "175"}, {CtlColumns, "4"},  {CtlRows, "4"},     {CtlTileCount, "16"},
        {CtlWaitFirst, "0"},  {CtlWaitLast, "0"}, {CtlGamma, "1.00"},
    };
    EXPECT_EQ(shown, expectedShown);
    EXPECT_TRUE(openAfterEscape);
    AnimationParameters defaults{};
    SetDefaultParameters(defaults);
    // Compares byte for byte, so a change in a field without its own check would show as well.
    EXPECT_EQ(std::memcmp(&afterEscape, &defaults, sizeof defaults), 0);

    EXPECT_EQ(CurrentParameters.intervalMs, 10);
    EXPECT_EQ(CurrentParameters.columns, 5);
    EXPECT_EQ(CurrentParameters.rows, 5);
    EXPECT_EQ(CurrentParameters.tileCount, 25);
    EXPECT_EQ(CurrentParameters.waitFirst, 0);
    EXPECT_EQ(CurrentParameters.waitLast, 12);
    EXPECT_EQ(CurrentParameters.gamma, 9.9f);
    EXPECT_EQ(CurrentParameters.rotation, RotationLeft);
    EXPECT_EQ(CurrentParameters.direction, ForwardBackward);
}

TEST_F(ParamsDialogsQt, OkWithoutChangesKeepsTheParametersInTheGermanDialog) {
    Settings.language = LanguageGerman;
    // All values are within range, with 5 tiles in 6 places, and 2.5 survives being shown with two
    // decimals and read back, so OK must leave the bytes as they were.
    const AnimationParameters before{3, 2, 5, 1234, 7, 8, RotationLeft, 2.5f, ForwardBackward};
    CurrentParameters = before;
    QString title;
    std::vector<ULONG> checked;
    face.modalWindowShown = [&](QtModalWindow window) {
        title = window.dialog()->windowTitle();
        for (ULONG item : {CtlRotateNone, CtlRotateLeft, CtlRotateRight, CtlDirectionForward, CtlDirectionBackward,
                           CtlDirectionBoth})
            if (window.Checked(item)) checked.push_back(item);
        window.Click(DID_OK);
    };
    EXPECT_EQ(ShowParametersDialog(), 1);
    EXPECT_EQ(title.toStdString(), "Animations Parameter");
    EXPECT_EQ(checked, (std::vector<ULONG>{CtlRotateLeft, CtlDirectionBoth}));
    EXPECT_EQ(std::memcmp(&CurrentParameters, &before, sizeof before), 0);
}

// A folder with pictures and other files for the file dialog.
class FileDialogQt : public ParamsDialogsQt {
protected:
    void SetUp() override {
        ParamsDialogsQt::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "kal-qt-files-XXXXXX").string();
        // mkdtemp replaces the X characters in pattern itself, so root can be set only after this
        // call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        pictures = root + "/pics";
        std::filesystem::create_directory(pictures);
        // The mixed letter case tests that the filters ignore case, and notes.txt belongs to none
        // of the picture types.
        for (const char* name : {"walk.jpg", "run.JPG", "jump.jpeg", "walk.KLA", "notes.txt", "sheet.png", "Hop.PnG"})
            std::ofstream(pictures + "/" + name) << "x";
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not keep the base TearDown from running.
        std::filesystem::remove_all(root, ignored);
        ParamsDialogsQt::TearDown();
    }

    // The names the dialog lists in the pictures folder under the type of
    // the given index, once its model has read the folder.
    std::vector<std::string> ListedNames(QFileDialog& dialog, int type) {
        // This is the name Qt gives the type box inside its own file dialog widget. A platform's
        // native dialog would have no such child.
        auto* typeBox = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* model = dialog.findChild<QFileSystemModel*>();
        // The empty list then fails the caller's comparison, so a missing widget does not go
        // unnoticed.
        if (typeBox == nullptr || model == nullptr) return {};
        // As the user picks it: the dialog follows activations of its type box.
        typeBox->setCurrentIndex(type);
        // Setting the index from code does not emit activated, which Qt keeps for the user's
        // choice, so the signal is sent by hand.
        emit typeBox->activated(type);
        const QModelIndex folder = model->index(QString::fromStdString(pictures));
        std::vector<std::string> names;
        // The model applies a new filter on a timer of its own: the list is
        // read once that has had time to run, and the folder has been read.
        const QDeadlineTimer settled(300);
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            // The model reads folders on another thread and delivers the results as events, so the
            // list would never fill without this call.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            // Each pass builds the list afresh, because the rows may have changed while events
            // were handled.
            names.clear();
            for (int row = 0; row < model->rowCount(folder); ++row) {
                const QModelIndex item = model->index(row, 0, folder);
                // A file system model can show names outside its filter as disabled instead of
                // leaving them out, so a row counts only when it is enabled.
                const bool shown = (model->flags(item) & Qt::ItemIsEnabled) != 0;
                if (shown && !model->isDir(item)) names.push_back(model->fileName(item).toStdString());
            }
            // An empty list is never taken as final: a type without matching files would wait out
            // the full five seconds and then return empty.
            if (settled.hasExpired() && !names.empty() && !model->canFetchMore(folder)) break;
        }
        // The model's order is not relied on. This sort goes by byte value, which puts capitals
        // first, so Hop.PnG comes before sheet.png.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root;
    std::string pictures;
    std::vector<std::string> pngListed;
    std::vector<std::string> jpegListed;
};

TEST_F(FileDialogQt, StartsInThePicturesFolderFollowsTheTypeBoxAndCancels) {
    const std::string previous = pictures + "/walk.jpg";
    // The dialog takes its start folder from the path it is given, here the pictures folder.
    std::strcpy(LoadPath, previous.c_str());
    QString folder, title, okButton, typeAtStart;
    std::vector<std::string> fileNameField;
    face.modalWindowShown = [&](QtModalWindow window) {
        auto* dialog = qobject_cast<QFileDialog*>(window.dialog());
        auto* typeBox = qobject_cast<QComboBox*>(window.Control(DID_FILTER_CB));
        if (window.kind() == QtModalKind::FileDialog && dialog != nullptr && typeBox != nullptr) {
            folder = dialog->directory().absolutePath();
            title = dialog->windowTitle();
            okButton = dialog->labelText(QFileDialog::Accept);
            typeAtStart = typeBox->currentText();
            fileNameField.push_back(window.Text(DID_FILENAME_ED).toStdString());
            // JPEG, KLA, PNG and the dialog's own entry for all files.
            EXPECT_EQ(typeBox->count(), 4);
            // Starts with 3 because the box already stands at 0, and picking the current entry
            // again would signal no change. With the text read before the loop this makes seven
            // entries.
            for (int type : {3, 0, 1, 2, 3, 0}) {
                typeBox->setCurrentIndex(type);
                fileNameField.push_back(window.Text(DID_FILENAME_ED).toStdString());
            }
            // Index 2 is PNG and index 0 is JPEG, in the order that the name field showed above.
            pngListed = ListedNames(*dialog, 2);
            jpegListed = ListedNames(*dialog, 0);
        } else {
            ADD_FAILURE() << "not the file dialog";
        }
        window.PressKey(Qt::Key_Escape);
        if (window.dialog()->isVisible()) {
            ADD_FAILURE() << "Escape left the file dialog open";
            // Ends the modal run even if Escape had no effect, so the test fails instead of
            // hanging.
            window.dialog()->reject();
        }
    };
    EXPECT_FALSE(ChooseAnimationFile(client, LoadPath, LoadPathCapacity));
    // Cancelling must leave the caller's buffer alone, although other types were picked in
    // between.
    EXPECT_EQ(std::string(LoadPath), previous);
    // Both sides pass through QDir, so a difference in how the path is written does not count.
    EXPECT_EQ(folder.toStdString(), QDir(QString::fromStdString(pictures)).absolutePath().toStdString());
    EXPECT_EQ(title.toStdString(), "Load JPEG Animation");
    EXPECT_EQ(okButton.toStdString(), "Load");
    EXPECT_EQ(typeAtStart.toStdString(), "JPEG");
    EXPECT_EQ(fileNameField, (std::vector<std::string>{"*.JPG", "*.*", "*.JPG", "*.KLA", "*.PNG", "*.*", "*.JPG"}));
    // The filters match the names in any letter case.
    EXPECT_EQ(pngListed, (std::vector<std::string>{"Hop.PnG", "sheet.png"}));
    // The JPEG type also lists .jpeg names, although the name field shows only *.JPG for it.
    EXPECT_EQ(jpegListed, (std::vector<std::string>{"jump.jpeg", "run.JPG", "walk.jpg"}));
}

TEST_F(FileDialogQt, AConfirmedNameBecomesTheLoadPathInTheGermanDialog) {
    Settings.language = LanguageGerman;
    std::strcpy(LoadPath, (pictures + "/walk.jpg").c_str());
    QString title, okButton;
    face.modalWindowShown = [&](QtModalWindow window) {
        title = window.dialog()->windowTitle();
        if (auto* dialog = qobject_cast<QFileDialog*>(window.dialog()))
            okButton = dialog->labelText(QFileDialog::Accept);
        // Only a bare name is entered, so the folder in the resulting path has to come from the
        // dialog, which started beside walk.jpg.
        window.SetText(DID_FILENAME_ED, QStringLiteral("run.JPG"));
        window.PressKey(Qt::Key_Return);
        if (window.dialog()->isVisible()) {
            ADD_FAILURE() << "Enter left the file dialog open";
            window.dialog()->reject();
        }
    };
    // True means the buffer now holds the chosen path: run.JPG has replaced walk.jpg in it.
    EXPECT_TRUE(ChooseAnimationFile(client, LoadPath, LoadPathCapacity));
    EXPECT_EQ(std::string(LoadPath),
              QDir(QString::fromStdString(pictures)).absoluteFilePath(QStringLiteral("run.JPG")).toStdString());
    EXPECT_EQ(title.toStdString(), "JPEG-Animation Laden");
    EXPECT_EQ(okButton.toStdString(), "Laden");
}

}  // namespace
