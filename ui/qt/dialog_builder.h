// A dialog's controls from a catalogue template. Dialog units become pixels
// through the dialog's font (a quarter of the average character width across,
// an eighth of the line height up), so the layout scales with the font; a
// control whose text needs more room than its template gives it grows, and
// the dialog with it, so that nothing is cut off in either language.
#pragma once

#include <QtCore/QPointF>
#include <QtCore/QSize>

#include "ui/resources.h"

class QDialog;
class QFont;
class QtWindowSystem;
struct WindowObject;

struct DialogUnits {
    double x;  // pixels per horizontal dialog unit
    double y;  // pixels per vertical dialog unit
};

DialogUnits DialogUnitsOf(const QFont& font);

// Creates the controls as children of the dialog, registers those with an
// identifier in the dialog's object and returns the size of the dialog's
// inside (without title bar). Push buttons send WM_COMMAND(id,
// CMDSRC_PUSHBUTTON), radio buttons WM_CONTROL(id, BN_CLICKED), to the
// dialog's procedure.
QSize BuildDialogControls(QtWindowSystem* face, WindowObject* object, const DialogTemplate& dialogTemplate,
                          QDialog* dialog);
