// The user's options, language, window position and last path, kept as text
// entries of the per-user profile under the application name.
#pragma once

#include <cstdint>

enum UiLanguage : std::int32_t { LanguageNotChosen = 0, LanguageGerman = 1, LanguageEnglish = 2 };

struct AppSettings {
    std::int32_t windowPosX;
    std::int32_t windowPosY;
    std::int32_t language;  // a UiLanguage; every value other than 1 selects English
    std::int32_t showSettings;
    std::int32_t searchForKLA;
    std::int32_t autoLoad;
};

extern AppSettings Settings;

inline constexpr const char* ProfileApplication = "KalimbrosaAnimation";

// Sets the start-up values: options on, auto-load off, language not chosen.
void SetInitialSettings(AppSettings& settings);

bool SettingsReadText(const char* key, char* buffer, int capacity);
bool SettingsWriteText(const char* key, const char* text);
int SettingsReadLongs(const char* key, std::int32_t* values, int n);
int SettingsWriteLongs(const char* key, const std::int32_t* values, int n);

void LoadSettings(AppSettings& settings, char* loadPath, int loadPathCapacity);
void SaveWindowPos(std::int32_t x, std::int32_t y);
void SaveSettings(const AppSettings& settings, const char* loadPath);
