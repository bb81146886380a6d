// The two options of a sheet previewer that the program adds to its own: the
// zoom factor of the shown picture and the live reload of its file. Kept in
// the profile under keys of their own, beside the program's other settings.
#pragma once

#include <cstdint>

inline constexpr std::int32_t MinZoomFactor = 1;
inline constexpr std::int32_t MaxZoomFactor = 4;

struct PreviewSettings {
    std::int32_t zoomFactor;  // image pixels are shown as squares of this many device pixels, 1 to 4
    std::int32_t liveReload;  // reload the shown animation when its file changes (0 off)
};

extern PreviewSettings Preview;

// Zoom 1, reload off: the program exactly as it is without these options.
void SetInitialPreviewSettings(PreviewSettings& preview);
// Read at start-up after the other settings; a stored zoom outside 1 to 4 is
// brought into range.
void LoadPreviewSettings(PreviewSettings& preview);
// Written at exit. An option at its initial value is written only over an
// entry that is already there, so a user who never touches either finds the
// profile exactly as the program has always kept it.
void SavePreviewSettings(const PreviewSettings& preview);
