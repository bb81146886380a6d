// The open-file dialog on the Qt face, driven as a user would: its title,
// button and start text, the type box and what it lists, the procedure's
// part in a change of type and in accepting a name, and cancelling.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>
#include <cstring>

#include "test_qt_face_fixture.h"

namespace {

// Runs the open-file and save-as dialogs through WinFileDlg over a temporary folder with known
// files, and checks both the live Qt dialog and the record it leaves behind. The fixture fills the
// folder and a FILEDLG record; a test may change the record or fileLog and then calls Run.
// WinFileDlg is modal, so Run hands the test's steps to the face as a callback that works on the
// dialog while that call is still in progress. TypeFollowingProc meanwhile notes what reaches it
// in the shared fileLog. Results in the record, such as lReturn and szFullFile, are read after Run
// has returned.
const char* const TypeList[] = {"JPEG", "KLA", nullptr};

// The procedure of the program's dialog, reduced to what the face must
// carry: a change of type puts that type's filter into the name field.
struct FileDialogLog {
    int typeChanges = 0;
    HWND window = nullptr;
    // The dialog's QWL_USER value; the tests expect the address of the FILEDLG record here.
    std::uintptr_t user = 0;
    std::string typeName;
    std::vector<std::string> validated;
    // The answer to FDM_VALIDATE: 1 lets the name through, 0 keeps the dialog open. A test sets it
    // before Run.
    MRESULT validateAnswer = 1;
};
// Global because the dialog procedure is a plain function and can carry no state of its own. SetUp
// resets it, so counts start from zero in every test.
FileDialogLog fileLog;

// Notes a change of type and still passes it on to WinDefFileDlgProc, whereas FDM_VALIDATE is
// answered here and never gets that far.
MRESULT TypeFollowingProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    // The first parameter packs two values: the control's id in the low half, the notification
    // code in the high half.
    if (message == WM_CONTROL && SHORT1FROMMP(mp1) == DID_FILTER_CB && SHORT2FROMMP(mp1) == CBN_EFCHANGE) {
        ++fileLog.typeChanges;
        fileLog.window = dialog;
        fileLog.user = WinQueryWindowULong(dialog, QWL_USER);
        char type[20];
        WinQueryDlgItemText(dialog, DID_FILTER_CB, sizeof type, type);
        fileLog.typeName = type;
        // Whatever is neither JPEG nor KLA, such as the entry "<All Files>", ends at "*.*".
        const char* filter = fileLog.typeName == "JPEG" ? "*.JPG" : fileLog.typeName == "KLA" ? "*.KLA" : "*.*";
        WinSetDlgItemText(dialog, DID_FILENAME_ED, filter);
    }
    if (message == FDM_VALIDATE) {
        // Copied into a string, so the log does not depend on the message's buffer once the
        // message is over.
        fileLog.validated.emplace_back(reinterpret_cast<const char*>(mp1));
        return fileLog.validateAnswer;
    }
    return WinDefFileDlgProc(dialog, message, mp1, mp2);
}

// The enabled entries the dialog lists, once it has read the folder.
QSet<QString> Listed(QFileDialog* dialog) {
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    // An empty set makes the caller's comparison fail instead of crashing on a null view.
    if (list == nullptr) return {};
    // Qt's file system model fills in its rows after the dialog is up, so counting at once could
    // find none.
    QtFaceTest::WaitFor([&] { return list->model()->rowCount(list->rootIndex()) > 0; });
    QtFaceTest::Settle();
    QSet<QString> names;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
        const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
        // An entry can be shown but greyed out by the filter; such a row does not count as listed.
        if (list->model()->flags(index) & Qt::ItemIsEnabled) names.insert(index.data().toString());
    }
    return names;
}

QPushButton* AcceptButton(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    // Looks for the Open button, which Qt's dialog has only in its open mode. The save-as test
    // therefore accepts with the Return key.
    return buttons == nullptr ? nullptr : buttons->button(QDialogButtonBox::Open);
}

}  // namespace

class QtFaceFileDialog : public QtFaceTest {
protected:
    void SetUp() override {
        fileLog = FileDialogLog{};
        ASSERT_TRUE(folder.isValid());
        // The extensions vary in case, but no two names differ by case alone, so the files stay
        // distinct on a file system that ignores case.
        for (const char* name : {"a.jpg", "B.JPG", "c.jpeg", "d.JPEG", "e.kla", "F.KLA", "g.txt"}) {
            QFile file(folder.filePath(QLatin1String(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));

        record.cbSize = sizeof record;
        record.fl = FDS_OPEN_DIALOG | FDS_CENTER | FDS_FILTERUNION;
        record.pszTitle = "JPEG-Animation Laden";
        record.pszOKButton = "Laden";
        record.pfnDlgProc = TypeFollowingProc;
        record.pszIType = "JPEG";
        record.papszITypeList = TypeList;
        SetStartText(QFile::encodeName(folder.path()) + "/*.JPG");
    }

    // The text must be shorter than szFullFile. Clearing the whole field first supplies the
    // terminating zero, which memcpy does not bring along, and removes the tail of a longer
    // earlier text.
    void SetStartText(const QByteArray& text) {
        std::memset(record.szFullFile, 0, sizeof record.szFullFile);
        std::memcpy(record.szFullFile, text.constData(), static_cast<std::size_t>(text.size()));
    }

    // Returns what WinFileDlg returns, after the dialog has closed. The callback holds `steps` by
    // reference, so it is good only during this call; the next Run puts its own in place.
    HWND Run(const std::function<void(QtModalWindow&, QFileDialog*)>& steps) {
        face.modalWindowShown = [&](QtModalWindow window) {
            EXPECT_EQ(window.kind(), QtModalKind::FileDialog);
            auto* dialog = qobject_cast<QFileDialog*>(window.dialog());
            ASSERT_NE(dialog, nullptr);
            steps(window, dialog);
            // A failed ASSERT inside `steps` leaves only `steps`, so this line still runs and ends
            // the modal call. A test whose steps leave the dialog open therefore sees DID_CANCEL.
            if (dialog->isVisible()) dialog->reject();  // never left hanging
        };
        return WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &record);
    }

    QTemporaryDir folder;
    // The dialog refers to this record by address, so it has to live as long as the dialog does.
    FILEDLG record{};
};

TEST_F(QtFaceFileDialog, OpensCentredOnTheScreenWithEveryColumnWhole) {
    {
        // Sizes as pictures have them, and a long name.
        QFile file(folder.filePath(QStringLiteral("a rather long name for a tiled picture.jpg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file closes at the end of this block, so its full size is on disk before the dialog
        // reads the folder.
        file.write(QByteArray(44321, 'x'));
    }
    Run([&](QtModalWindow&, QFileDialog* dialog) {
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount(list->rootIndex()) >= 4; }));
        // Name, size, type and date modified, none cut, side by side.
        const QAbstractItemView* view = list;
        // Asks through the base class because QTreeView makes sizeHintForColumn protected. A
        // scroll bar maximum of 0 means that the four columns fit the view together.
        const auto whole = [&] {
            for (int column = 0; column < 4; ++column)
                if (list->header()->sectionSize(column) < view->sizeHintForColumn(column)) return false;
            return list->horizontalScrollBar()->maximum() == 0;
        };
        EXPECT_TRUE(WaitFor(whole));
        Settle();
        const QRect outer = dialog->frameGeometry();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // One pixel of tolerance, as an odd remainder cannot be halved: a 501 pixel wide dialog on
        // an 800 pixel screen leaves 299.
        EXPECT_NEAR(outer.center().x(), screen.center().x(), 1);
        EXPECT_NEAR(outer.center().y(), screen.center().y(), 1);
    });
}

TEST_F(QtFaceFileDialog, ShowsTitleButtonStartFolderAndFilter) {
    HWND ran = Run([&](QtModalWindow& window, QFileDialog* dialog) {
        // The lookups by object name need Qt's own dialog; a native one would not have these child
        // widgets.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("JPEG-Animation Laden"));
        ASSERT_NE(AcceptButton(dialog), nullptr);
        EXPECT_EQ(AcceptButton(dialog)->text(), QStringLiteral("Laden"));
        // Canonical paths, because the temporary folder may be reached through a symbolic link.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
        EXPECT_EQ(window.Text(DID_FILENAME_ED), QStringLiteral("*.JPG"));
        auto* types = qobject_cast<QComboBox*>(window.Control(DID_FILTER_CB));
        ASSERT_NE(types, nullptr);
        // The two names in TypeList and the entry for all files.
        EXPECT_EQ(types->count(), 3);
        char type[20];
        EXPECT_EQ(WinQueryDlgItemText(window.handle(), DID_FILTER_CB, sizeof type, type), 4u);
        EXPECT_STREQ(type, "JPEG");
        EXPECT_EQ(WinQueryWindowULong(window.handle(), QWL_USER), reinterpret_cast<std::uintptr_t>(&record));
    });
    EXPECT_NE(ran, nullptr);
    EXPECT_EQ(record.lReturn, static_cast<LONG>(DID_CANCEL));
}

TEST_F(QtFaceFileDialog, TypesListTheirFilesWhateverTheCaseOfTheExtension) {
    Run([&](QtModalWindow& window, QFileDialog* dialog) {
        const QString sub = QStringLiteral("sub");
        // The start pattern *.JPG alone would not cover c.jpeg and d.JPEG; the chosen type brings
        // them in. The folder shows under every type.
        EXPECT_EQ(Listed(dialog), (QSet<QString>{"a.jpg", "B.JPG", "c.jpeg", "d.JPEG", sub}));
        auto* types = qobject_cast<QComboBox*>(window.Control(DID_FILTER_CB));
        types->setFocus();
        QtSendKey(types, Qt::Key_Down);  // the user picks the next type
        EXPECT_EQ(types->currentIndex(), 1);
        EXPECT_EQ(Listed(dialog), (QSet<QString>{"e.kla", "F.KLA", sub}));
        QtSendKey(types, Qt::Key_Down);
        // The seven files made by SetUp plus "sub".
        EXPECT_EQ(Listed(dialog).size(), 8);  // every file and the folder
    });
}

TEST_F(QtFaceFileDialog, ChangeOfTypeReachesTheProcedureWhichFillsTheNameField) {
    Run([&](QtModalWindow& window, QFileDialog*) {
        auto* types = qobject_cast<QComboBox*>(window.Control(DID_FILTER_CB));
        types->setFocus();
        QtSendKey(types, Qt::Key_End);  // the entry for all files
        // End jumps from the first entry straight to the last, which counts as one change. It also
        // shows that opening the dialog with a preset type reported none.
        EXPECT_EQ(fileLog.typeChanges, 1);
        EXPECT_EQ(fileLog.window, window.handle());
        EXPECT_EQ(fileLog.user, reinterpret_cast<std::uintptr_t>(&record));
        EXPECT_EQ(fileLog.typeName, "<All Files>");
        EXPECT_EQ(window.Text(DID_FILENAME_ED), QStringLiteral("*.*"));
        QtSendKey(types, Qt::Key_Home);
        EXPECT_EQ(fileLog.typeName, "JPEG");
        EXPECT_EQ(window.Text(DID_FILENAME_ED), QStringLiteral("*.JPG"));
    });
}

TEST_F(QtFaceFileDialog, CancelLeavesTheStartTextAsItWas) {
    // A copy, since the dialog writes its answer into the same field.
    const std::string start = record.szFullFile;
    Run([](QtModalWindow& window, QFileDialog*) { window.PressKey(Qt::Key_Escape); });
    EXPECT_EQ(record.lReturn, static_cast<LONG>(DID_CANCEL));
    EXPECT_EQ(std::string(record.szFullFile), start);
}

TEST_F(QtFaceFileDialog, AnyTypedNameIsAskedForAndReturnedWithItsFolder) {
    // Neither a picture nor there at all: the loading sequence will say no,
    // not the dialog.
    Run([&](QtModalWindow& window, QFileDialog* dialog) {
        window.SetText(DID_FILENAME_ED, QStringLiteral("not here.txt"));
        AcceptButton(dialog)->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    const std::string expected =
        QFile::encodeName(QDir(folder.path()).filePath(QStringLiteral("not here.txt"))).toStdString();
    EXPECT_EQ(record.lReturn, static_cast<LONG>(DID_OK));
    EXPECT_EQ(std::string(record.szFullFile), expected);
    // Asked exactly once, and with the full path that is later returned, not the bare name that
    // was typed.
    EXPECT_EQ(fileLog.validated, std::vector<std::string>{expected});
}

TEST_F(QtFaceFileDialog, NameThatTheProcedureRefusesKeepsTheDialogOpen) {
    fileLog.validateAnswer = 0;
    const std::string start = record.szFullFile;
    Run([&](QtModalWindow& window, QFileDialog* dialog) {
        window.SetText(DID_FILENAME_ED, QStringLiteral("a.jpg"));
        window.PressKey(Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(fileLog.validated.size(), 1u);
    });
    // The refused name left the dialog open, so it was Run's closing reject that set this result.
    EXPECT_EQ(record.lReturn, static_cast<LONG>(DID_CANCEL));
    EXPECT_EQ(std::string(record.szFullFile), start);
}

TEST_F(QtFaceFileDialog, PatternInTheNameFieldListsByItInsteadOfNamingAFile) {
    Run([&](QtModalWindow& window, QFileDialog* dialog) {
        window.SetText(DID_FILENAME_ED, QStringLiteral("?.jpeg"));
        window.PressKey(Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(fileLog.validated.empty());
        // The question mark stands for exactly one character, and case is ignored, so d.JPEG
        // matches as well.
        EXPECT_EQ(Listed(dialog), (QSet<QString>{"c.jpeg", "d.JPEG", "sub"}));
    });
}

TEST_F(QtFaceFileDialog, StartTextWithoutFolderOpensInTheCurrentFolder) {
    // A backslash separates nothing: it is part of the name.
    for (const char* text : {"*.JPG", "pics\\walk.jpg"}) {
        SCOPED_TRACE(text);
        SetStartText(text);
        Run([&](QtModalWindow& window, QFileDialog* dialog) {
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir::current().canonicalPath());
            EXPECT_EQ(window.Text(DID_FILENAME_ED), QLatin1String(text));
        });
    }
}

TEST_F(QtFaceFileDialog, AFolderWithABackslashInItsNameIsTheStartFolder) {
    // Works only where the file system allows a backslash inside a name.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("we\\ird")));
    SetStartText(QFile::encodeName(folder.path()) + "/we\\ird/*.JPG");
    Run([&](QtModalWindow& window, QFileDialog* dialog) {
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
                  QDir(folder.filePath(QStringLiteral("we\\ird"))).canonicalPath());
        EXPECT_EQ(window.Text(DID_FILENAME_ED), QStringLiteral("*.JPG"));
    });
}

// The save-as dialog of the film: a new name is taken as typed, and an
// existing file is returned without Qt's own replace question (the program
// asks its own).
TEST_F(QtFaceFileDialog, SaveAsTakesNewAndExistingNamesWithoutAskingItself) {
    // The record keeps a pointer to this array, so it must outlive both runs below.
    const char* const filmTypes[] = {"WebP", nullptr};
    record.fl = FDS_SAVEAS_DIALOG | FDS_CENTER;
    record.pszIType = "WebP";
    record.papszITypeList = filmTypes;
    record.pfnDlgProc = nullptr;
    // The first name does not exist in the folder, the second was made by SetUp.
    for (const char* name : {"new.webp", "a.jpg"}) {
        SCOPED_TRACE(name);
        // Set again for each name, because the previous run left its answer in szFullFile.
        SetStartText(QFile::encodeName(folder.path()) + "/walk.webp");
        Run([&](QtModalWindow& window, QFileDialog* dialog) {
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(window.Text(DID_FILENAME_ED), QStringLiteral("walk.webp"));
            window.SetText(DID_FILENAME_ED, QLatin1String(name));
            window.PressKey(Qt::Key_Return);
            // Gives a replace question time to appear; it would keep the dialog visible and fail
            // the next check.
            Settle();
            EXPECT_FALSE(dialog->isVisible()) << "a question of Qt's own";
        });
        EXPECT_EQ(record.lReturn, LONG{DID_OK});
        EXPECT_EQ(QFile::decodeName(QByteArray(record.szFullFile)), folder.filePath(QLatin1String(name)));
    }
}
