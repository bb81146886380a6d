// Message boxes on the Qt face: plain text always, the icon and buttons of
// the style, the answer of the button pressed.
#include <QtGui/QWindow>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

#include "test_qt_face_fixture.h"

namespace {

// A file name can hold anything, markup included: it must show as it is.
constexpr const char* MarkupText = "The KLA file: <b>C:\\x</b> & <i>%s</i>allready exists.";

// One row of the table: a style, the box it must produce and the way it is answered. `answer` runs
// from the modalWindowShown hook, while WinMessageBox is still waiting, and `expected` is what
// that call then returns.
struct Case {
    const char* name;
    ULONG style;
    QMessageBox::Icon icon;
    std::vector<ULONG> buttons;  // the answers it offers
    std::function<void(QtModalWindow&)> answer;
    ULONG expected;
};

}  // namespace

using QtFaceMessageBox = QtFaceTest;

TEST_F(QtFaceMessageBox, StyleGivesIconButtonsAndAnswer) {
    // The inner lambdas take the id or key by value, because the parameter of the outer lambda is
    // gone by the time the table is run.
    const auto click = [](ULONG id) { return [id](QtModalWindow& box) { box.Click(id); }; };
    const auto press = [](int key) { return [key](QtModalWindow& box) { box.PressKey(key); }; };
    // The key rows pin the default and the escape button: in a Yes/No box Return answers MBID_YES
    // and Escape answers MBID_NO, without a button being named.
    const Case cases[] = {
        {"error, OK", MB_OK | MB_ICONHAND, QMessageBox::Critical, {MBID_OK}, click(MBID_OK), MBID_OK},
        {"error, Enter", MB_OK | MB_ERROR, QMessageBox::Critical, {MBID_OK}, press(Qt::Key_Return), MBID_OK},
        {"question, Yes", MB_YESNO | MB_QUERY, QMessageBox::Question, {MBID_YES, MBID_NO}, click(MBID_YES), MBID_YES},
        {"question, No", MB_YESNO | MB_QUERY, QMessageBox::Question, {MBID_YES, MBID_NO}, click(MBID_NO), MBID_NO},
        {"question, Escape",
         MB_YESNO | MB_QUERY,
         QMessageBox::Question,
         {MBID_YES, MBID_NO},
         press(Qt::Key_Escape),
         MBID_NO},
        {"question, Enter",
         MB_YESNO | MB_QUERY,
         QMessageBox::Question,
         {MBID_YES, MBID_NO},
         press(Qt::Key_Return),
         MBID_YES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int shown = 0;
        face.modalWindowShown = [&](QtModalWindow window) {
            ++shown;
            EXPECT_EQ(window.kind(), QtModalKind::MessageBox);
            auto* box = qobject_cast<QMessageBox*>(window.dialog());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->icon(), c.icon);
            // The count and the lookup of each id work together: the lookup alone would let an
            // extra button pass, the count alone a wrong one.
            EXPECT_EQ(box->buttons().size(), static_cast<qsizetype>(c.buttons.size()));
            for (ULONG id : c.buttons) EXPECT_NE(window.Control(id), nullptr);
            c.answer(window);
        };
        EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Text", "Caption", 0, c.style), c.expected);
        // Were the hook not called, none of the expectations inside it would have run, so the
        // count has to be exactly one for each row.
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(QtFaceMessageBox, TextAndCaptionShowAsPlainText) {
    CreateMainWindow();
    face.modalWindowShown = [&](QtModalWindow window) {
        auto* box = qobject_cast<QMessageBox*>(window.dialog());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), QString::fromUtf8(MarkupText));
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8("KLA-Datei erzeugen \xC3\xBC"));
        // The label that shows it, not just the box's property.
        bool found = false;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            // A message box can hold other labels, such as the one for its icon, so the right one
            // is picked by its text. `found` then keeps the loop from passing without a match.
            if (label->text() != box->text()) continue;
            found = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        EXPECT_TRUE(found);
        // The desktop is its parent, the owner's window keeps it above.
        EXPECT_EQ(box->parentWidget(), nullptr);
        ASSERT_NE(box->windowHandle(), nullptr);
        // The call names the client as owner, yet the window kept below the box is the frame's:
        // the owner has to be resolved to its top-level window.
        EXPECT_EQ(box->windowHandle()->transientParent(), QtWidgetOf(face, frame)->windowHandle());
        window.Click(MBID_NO);
    };
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client, MarkupText, "KLA-Datei erzeugen \xC3\xBC", 0, MB_YESNO | MB_QUERY),
              MBID_NO);
}
