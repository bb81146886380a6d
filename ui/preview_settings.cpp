/*
 * Resets, loads and saves the preview options by walking one table that ties each profile key to
 * its member and initial value, so a new table row is covered by all three.
 */
#include "ui/preview_settings.h"

#include <algorithm>

#include "ui/settings.h"

PreviewSettings Preview{MinZoomFactor, 0};

namespace {

struct PreviewEntry {
    const char* key;
    std::int32_t PreviewSettings::*field;
    std::int32_t initial;
};
constexpr PreviewEntry PreviewEntries[] = {
    {"Zoom", &PreviewSettings::zoomFactor, MinZoomFactor},
    {"LiveReload", &PreviewSettings::liveReload, 0},
};

// Enough for any text a list of one value is written as.
constexpr int EntryProbeBytes = 2;

bool EntryPresent(const char* key) {
    char probe[EntryProbeBytes];
    return SettingsReadText(key, probe, sizeof probe);
}

}  // namespace

void SetInitialPreviewSettings(PreviewSettings& preview) {
    for (const PreviewEntry& entry : PreviewEntries) preview.*entry.field = entry.initial;
}

void LoadPreviewSettings(PreviewSettings& preview) {
    for (const PreviewEntry& entry : PreviewEntries) {
        std::int32_t value = preview.*entry.field;
        // Without exactly one number read, the field keeps what the caller had in it, so initial
        // values must be set beforehand.
        if (SettingsReadLongs(entry.key, &value, 1) == 1) preview.*entry.field = value;
    }
    preview.zoomFactor = std::clamp(preview.zoomFactor, MinZoomFactor, MaxZoomFactor);
}

void SavePreviewSettings(const PreviewSettings& preview) {
    for (const PreviewEntry& entry : PreviewEntries) {
        const std::int32_t& value = preview.*entry.field;
        // Zoom put back from 3 to 1 must overwrite the stored 3, or the next load would bring 3
        // back.
        if (value != entry.initial || EntryPresent(entry.key)) SettingsWriteLongs(entry.key, &value, 1);
    }
}
