// The primary screen as the layer counts it: device pixels from its
// lower-left corner, where Qt counts logical pixels from the top-left.
#pragma once

#include <QtCore/QRect>

#include "ui/pm.h"

struct LayerScreen {
    QRect logical;  // the primary screen in Qt's coordinates
    qreal scale;    // device pixels per logical pixel
};

LayerScreen PrimaryScreen();
LONG ToDevice(qreal logical, qreal scale);
int ToLogical(LONG device, qreal scale);
