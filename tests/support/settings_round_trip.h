// One check for every profile store, the in-memory one and Qt's INI file:
// everything a run saves comes back at the next start.
#pragma once

#include <gtest/gtest.h>

#include "params/animation_parameters.h"
#include "ui/settings.h"

inline void ExpectEverythingSavedComesBack(AppSettings& settings, char* loadPath) {
    const AppSettings saved{-7, 1234, LanguageEnglish, 0, 0, 1};
    SaveWindowPos(saved.windowPosX, saved.windowPosY);
    SaveSettings(saved, "/pictures/film.jpg");
    LoadSettings(settings, loadPath, LoadPathCapacity);
    EXPECT_EQ(settings.windowPosX, saved.windowPosX);
    EXPECT_EQ(settings.windowPosY, saved.windowPosY);
    EXPECT_EQ(settings.language, saved.language);
    EXPECT_EQ(settings.showSettings, saved.showSettings);
    EXPECT_EQ(settings.searchForKLA, saved.searchForKLA);
    EXPECT_EQ(settings.autoLoad, saved.autoLoad);
    EXPECT_STREQ(loadPath, "/pictures/film.jpg");
}
