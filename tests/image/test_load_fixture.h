// The fixture of the loading tests: every test starts and ends without
// frames, on the default parameters, playback and settings (parameter files
// looked for, no settings dialog), banded loads left as they are by default;
// the in-memory window system records the dialogs, and a scratch folder
// holds the files.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "app/playback.h"
#include "image/load_animation.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "test_load_animation_files.h"
#include "ui/fake/fake_window_system.h"
#include "ui/resources.h"
#include "ui/settings.h"

class LoadFixture : public testing::Test {
protected:
    void SetUp() override {
        FreeFrames();
        SetDefaultParameters(CurrentParameters);
        SetInitialPlaybackState(Playback);
        SetInitialSettings(Settings);
        Settings.searchForKLA = 1;
        Settings.showSettings = 0;
    }
    void TearDown() override {
        FreeFrames();
        SetBandedLoads(BandedLoads::WhereWorkersAre);
    }

    static void SetLoadPath(const std::string& path) {
        ASSERT_LT(path.size(), static_cast<std::size_t>(LoadPathCapacity));
        std::memcpy(LoadPath, path.c_str(), path.size() + 1);
    }
    int ParameterDialogRuns() const {
        int runs = 0;
        for (const auto& run : face.dialogRuns)
            if (run.dialogId == static_cast<ULONG>(LocalisedResourceId(DialogParameters))) ++runs;
        return runs;
    }

    FakeWindowSystem face;
    loadtest::TempFolder folder;
};
