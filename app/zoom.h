// The integer zoom of what the client shows: every image pixel drawn as a
// square of Preview.zoomFactor device pixels, never smoothed, and the frame
// fitted around the zoomed picture. At factor 1 everything is as it always was.
#pragma once

#include <cstdint>

#include "image/pixel_image.h"
#include "ui/pm.h"

// A picture's side as the client shows it.
std::int32_t ZoomedLength(std::int32_t length);

// What the client shows when no tile is being drawn: the first tile, or the
// default picture when the animation has no tiles at all (a zero size client
// would show nothing of either).
const FrameEntry& FirstShownPicture();

// FitFrameToClient around the zoomed picture.
void FitFrameToPicture(HWND client, const FrameEntry& picture);

// Sets the factor (brought into 1 to 4), refits the frame around the zoomed
// first picture and has the client painted anew; the factor in use changes
// nothing.
void SetZoomFactor(HWND client, std::int32_t factor);
