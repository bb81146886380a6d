// Message boxes on QMessageBox: the text always as plain text, the desktop
// as parent, the owner's window as transient parent.
#include <QtGui/QShowEvent>
#include <QtWidgets/QMessageBox>

#include "ui/qt/frame_extents.h"
#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_translation.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/window_placement.h"

namespace {

constexpr ULONG ButtonStyleMask = 0x000F;

struct IconStyle {
    ULONG style;  // MB_ICONHAND and MB_ERROR are the same bit
    QMessageBox::Icon icon;
};
constexpr IconStyle IconStyles[] = {
    {MB_ERROR, QMessageBox::Critical},
    {MB_QUERY, QMessageBox::Question},
};

struct Answer {
    QMessageBox::StandardButton button;
    ULONG id;
};
constexpr Answer Answers[] = {
    {QMessageBox::Ok, MBID_OK},
    {QMessageBox::Yes, MBID_YES},
    {QMessageBox::No, MBID_NO},
};

// Like every dialog of the program the box stands in the middle of the
// screen, by its outer frame; a window manager would otherwise decide, and
// without one it lands in a corner. The box settles its size as it is shown,
// before its window is mapped: then it is centred, and the window manager is
// told that the size is fixed.
class CentredMessageBox : public QMessageBox {
public:
    explicit CentredMessageBox(WindowPlacement* placement) : placement_(placement) {}

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // A window manager's show (a restore) leaves the box where it is.
        if (event->spontaneous()) return;
        OfferResizeOnlyWhenSizable(this);
        placement_->CentreOnScreen(this, size());
    }

private:
    WindowPlacement* placement_;
};

}  // namespace

ULONG QtWindowSystem::WinMessageBox(HWND, HWND owner, const char* text, const char* caption, ULONG, ULONG style) {
    FollowInterfaceLanguage();
    CentredMessageBox box(placement_.get());
    // Texts carry file names: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(FromLayerText(text));
    box.setWindowTitle(FromLayerText(caption));
    for (const IconStyle& entry : IconStyles) {
        if (style & entry.style) {
            box.setIcon(entry.icon);
            break;
        }
    }
    const bool question = (style & ButtonStyleMask) == MB_YESNO;
    if (question) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    RunModal(&box, QtModalKind::MessageBox, nullptr, owner);
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const Answer& answer : Answers)
        if (answer.button == clicked) return answer.id;
    // Closed without a button (the box went with the program): the
    // cautious answer.
    return question ? MBID_NO : MBID_OK;
}
