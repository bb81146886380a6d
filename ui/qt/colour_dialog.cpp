// The colour dialog on Qt's own QColorDialog (not the desktop's, which would
// run outside the face's modal loop), centred on the screen like every dialog
// of the program.
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QColorDialog>

#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_translation.h"
#include "ui/qt/qt_window_system.h"

namespace {

constexpr ULONG RgbMask = 0xFFFFFF;

}  // namespace

BOOL QtWindowSystem::WinColorDlg(HWND owner, const char* title, ULONG* colour) {
    if (colour == nullptr) return 0;
    FollowInterfaceLanguage();
    QColorDialog dialog(QColor::fromRgb(static_cast<QRgb>(*colour & RgbMask)));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowTitle(FromLayerText(title));
    QTimer::singleShot(0, &dialog, [&dialog] {
        if (const QScreen* screen = dialog.screen()) dialog.move(screen->geometry().center() - dialog.rect().center());
    });
    if (RunModal(&dialog, QtModalKind::ColourDialog, nullptr, owner) != QDialog::Accepted) return 0;
    *colour = static_cast<ULONG>(dialog.selectedColor().rgb()) & RgbMask;
    return 1;
}
