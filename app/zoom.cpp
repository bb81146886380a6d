#include "app/zoom.h"

#include <algorithm>
#include <limits>

#include "app/main_window.h"
#include "ui/placement.h"
#include "ui/preview_settings.h"

std::int32_t ZoomedLength(std::int32_t length) {
    const std::int64_t zoomed = std::int64_t{length} * Preview.zoomFactor;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(zoomed, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

const FrameEntry& FirstShownPicture() {
    if (FrameTable != nullptr && FrameTable[0].bits != nullptr) return FrameTable[0];
    EnsureDefaultPicture();
    return DefaultPicture;
}

void FitFrameToPicture(HWND client, const FrameEntry& picture) {
    FitFrameToClient(TheMainWindow.frame, client, ZoomedLength(picture.width), ZoomedLength(picture.height));
}

void SetZoomFactor(HWND client, std::int32_t factor) {
    const std::int32_t wanted = std::clamp(factor, MinZoomFactor, MaxZoomFactor);
    // A step that can go no further (its item greyed) or the factor in use
    // changes nothing: a refit would pull a frame placed partly off the
    // screen back onto it.
    if (wanted == Preview.zoomFactor) return;
    Preview.zoomFactor = wanted;
    FitFrameToPicture(client, FirstShownPicture());
    // Also when the screen leaves the size as it was, the picture changes.
    WinInvalidateRect(client, nullptr, 0);
}
