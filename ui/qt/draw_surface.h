// Copying bitmap rows of the layer (bottom-up, rows padded to 4 bytes;
// 32-bit blue-green-red-alpha, 24-bit blue-green-red, 8-bit or 1-bit through
// a palette) into the kept surface, a Format_RGB32 image at device pixels,
// one pixel to one pixel. 32-bit pixels are composited over the background
// on the way, their alpha straight, not premultiplied.
#pragma once

#include <cstdint>

#include "ui/background.h"
#include "ui/pm.h"

class QImage;

struct LayerRaster {
    const std::uint8_t* bits;
    std::int64_t width;
    std::int64_t height;
    std::int64_t stride;  // bytes per row
    int bitsPerPixel;     // 32, 24, 8 or 1
    const RGB2* palette;  // 256 entries for 8 and 1 bit
};

// The raster a bitmap header describes, or false when the layer cannot draw
// it (no bits, a size of 0, an unknown pixel layout, compression).
bool DescribeRaster(const void* bits, const BITMAPINFO2* header, LayerRaster* raster);

// Copies the source rectangle (x, y from the raster's lower-left corner) so
// that its lower-left pixel lands at (targetX, targetY), counted from the
// surface's lower-left corner. The caller has clipped both rectangles.
// Alpha is composited over `under`, whose squares count from the surface's
// lower-left corner.
void CopyRasterToSurface(const LayerRaster& raster, std::int64_t sourceX, std::int64_t sourceY, int width, int height,
                         QImage& surface, int targetX, int targetY, const BackgroundFill& under);

// The largest whole-number stretch drawn by repeating pixels.
inline constexpr std::int64_t MaxWholeZoom = 16;

// A drawing whose target is a whole multiple of its source on both axes:
// each source pixel fills a zoom x zoom square, nearest neighbour, converted
// on the way into the surface with nothing allocated. The target's
// lower-left corner is (targetX, targetY); the source rectangle starts at
// (sourceX, sourceY) and is width x height raster pixels. Whatever falls
// outside the raster or the surface is left out. Answers the rectangle
// drawn, in the surface's top-left coordinates (empty when nothing was).
struct ZoomedDrawing {
    std::int64_t sourceX, sourceY, width, height;
    std::int64_t zoom;
    std::int64_t targetX, targetY;
};
struct SurfaceRect {
    int left, top, width, height;
};
SurfaceRect CopyRasterToSurfaceZoomed(const LayerRaster& raster, const ZoomedDrawing& drawing, QImage& surface,
                                      const BackgroundFill& under);

// The whole surface painted with a background, squares counted from its
// lower-left corner.
void FillSurfaceBackground(QImage& surface, const BackgroundFill& fill);
