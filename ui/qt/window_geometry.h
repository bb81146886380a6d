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
// The least length from `logical` on whose device length is whole at this
// scale (at 1.5 an even one, at 1.25 a multiple of 4), so that what follows
// it starts on a device pixel; `logical` itself when none is near.
int DeviceAligned(int logical, qreal scale);
