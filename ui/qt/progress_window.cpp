// The progress window of long work on the user-interface thread: Qt's
// QProgressDialog, application-modal, shown only once the work takes a
// while, its cancel button in the interface language.
#include <QtCore/QCoreApplication>
#include <QtWidgets/QProgressDialog>
#include <algorithm>
#include <climits>

#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_translation.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/window_placement.h"

namespace {

// Work shorter than this shows no window at all.
constexpr int ProgressShowAfterMs = 400;

int ProgressUnits(ULONG value) {
    return static_cast<int>(std::min<ULONG>(value, INT_MAX));
}

}  // namespace

HWND QtWindowSystem::WinCreateProgressWindow(HWND owner, const char* title, const char* text) {
    WindowObject* object = NewWindow(QtWindowKind::Progress);
    FollowInterfaceLanguage();
    auto* dialog = new QProgressDialog();
    object->widget = dialog;
    dialog->setWindowTitle(FromLayerText(title));
    dialog->setLabelText(FromLayerText(text));
    // Input to the main window waits while the window shows; the work
    // itself lets the window system run between its steps.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(ProgressShowAfterMs);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setRange(0, 0);
    SetOwner(dialog, owner);
    placement_->CentreOnScreen(dialog, dialog->sizeHint());
    return object;
}

BOOL QtWindowSystem::WinUpdateProgressWindow(HWND window, ULONG done, ULONG total) {
    WindowObject* object = Find(window);
    auto* dialog = object != nullptr ? qobject_cast<QProgressDialog*>(object->widget.data()) : nullptr;
    if (dialog == nullptr) return 0;
    if (dialog->maximum() != ProgressUnits(total)) dialog->setMaximum(ProgressUnits(total));
    dialog->setValue(ProgressUnits(std::min(done, total)));
    // Once it shows, its cancel button (and the timers of the main window)
    // are handled here.
    if (dialog->isVisible()) QCoreApplication::processEvents();
    return dialog->wasCanceled() ? 0 : 1;
}
