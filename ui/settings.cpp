#include "ui/settings.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "params/animation_parameters.h"
#include "ui/placement.h"
#include "ui/pm.h"

AppSettings Settings{};

namespace {

constexpr const char* KeyWindowPos = "WindowPos";
constexpr const char* KeyLoadPath = "Loadpath";

// The entries that each hold a list of one value, in the order they are
// written at exit. Reading one leaves its field alone unless exactly one
// value comes back, which is also what "straight into the field" means for
// a list of one.
struct SingleValueEntry {
    const char* key;
    std::int32_t AppSettings::*field;
};
constexpr SingleValueEntry SingleValueEntries[] = {
    {"Language", &AppSettings::language},
    {"ShowSettings", &AppSettings::showSettings},
    {"SearchForKLA", &AppSettings::searchForKLA},
    {"AutoLoad", &AppSettings::autoLoad},
};

// A long list is read from at most this many bytes, terminator included...
constexpr int LongListReadBytes = 1000;
// ...and written only while shorter than this, so that one more "%ld|"
// (at most 12 characters) still fits.
constexpr std::size_t LongListWriteLimit = 980;
constexpr std::size_t LongListValueChars = 12;  // "-2147483648|"
static_assert(LongListWriteLimit + LongListValueChars < LongListReadBytes);

constexpr char LongListSeparator = '|';

constexpr int WindowPosValues = 2;

// Two fifths of the screen from the lower-left corner.
constexpr std::int64_t DefaultPosNumerator = 2;
constexpr std::int64_t DefaultPosDenominator = 5;

void SetDefaultWindowPos(AppSettings& settings) {
    settings.windowPosX = static_cast<std::int32_t>(DefaultPosNumerator * ScreenSize.width / DefaultPosDenominator);
    settings.windowPosY = static_cast<std::int32_t>(DefaultPosNumerator * ScreenSize.height / DefaultPosDenominator);
}

// A stored path longer than the buffer would come back cut, naming some other
// file; such an entry is treated as missing.
void ReadLoadPath(char* loadPath, int loadPathCapacity) {
    std::vector<char> text(static_cast<std::size_t>(loadPathCapacity) + 1, '\0');
    if (!SettingsReadText(KeyLoadPath, text.data(), loadPathCapacity + 1)) return;
    const std::size_t length = std::strlen(text.data());
    if (length >= static_cast<std::size_t>(loadPathCapacity)) return;
    std::memcpy(loadPath, text.data(), length + 1);
}

}  // namespace

void SetInitialSettings(AppSettings& settings) {
    SetDefaultWindowPos(settings);
    settings.language = LanguageNotChosen;
    settings.showSettings = 1;
    settings.searchForKLA = 1;
    settings.autoLoad = 0;
}

bool SettingsReadText(const char* key, char* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return false;
    buffer[0] = '\0';
    // No default text: a missing entry reads nothing.
    PrfQueryProfileString(HINI_USERPROFILE, ProfileApplication, key, nullptr, buffer, static_cast<ULONG>(capacity));
    buffer[capacity - 1] = '\0';
    return buffer[0] != '\0';
}

bool SettingsWriteText(const char* key, const char* text) {
    return PrfWriteProfileString(HINI_USERPROFILE, ProfileApplication, key, text) != 0;
}

int SettingsReadLongs(const char* key, std::int32_t* values, int n) {
    // 1. One byte beyond what is read keeps the text terminated, however
    //    long the entry is.
    char text[LongListReadBytes + 1];
    SettingsReadText(key, text, LongListReadBytes);
    text[LongListReadBytes] = '\0';

    // 2. Each value counts only with its bar behind it.
    int count = 0;
    char* rest = text;
    while (count < n && *rest != '\0') {
        char* bar = std::strchr(rest, LongListSeparator);
        if (bar == nullptr) break;
        *bar = '\0';
        values[count] = ReadLikeAtoi(rest);
        ++count;
        rest = bar + 1;
    }
    // 3. Elements from count on keep what they held: the count says how
    //    many were read.
    return count;
}

int SettingsWriteLongs(const char* key, const std::int32_t* values, int n) {
    // 1. "%ld|" per value while there is room for one more.
    char text[LongListReadBytes] = "";
    std::size_t length = 0;
    int appended = 0;
    for (int i = 0; i < n; ++i) {
        if (length >= LongListWriteLimit) break;
        const int written = std::snprintf(text + length, sizeof text - length, "%ld%c", static_cast<long>(values[i]),
                                          LongListSeparator);
        if (written < 0) break;
        length += static_cast<std::size_t>(written);
        ++appended;
    }
    // 2. Stored even when empty, so that an old list does not linger.
    if (!SettingsWriteText(key, text)) return 0;
    // 3. The number of values that went in.
    return appended;
}

void LoadSettings(AppSettings& settings, char* loadPath, int loadPathCapacity) {
    // 1. Half a position is no position.
    std::int32_t position[WindowPosValues] = {0, 0};
    if (SettingsReadLongs(KeyWindowPos, position, WindowPosValues) == WindowPosValues) {
        settings.windowPosX = position[0];
        settings.windowPosY = position[1];
    } else {
        SetDefaultWindowPos(settings);
    }

    // 2. A file named on the command line wins over the stored one.
    if (loadPath != nullptr && loadPathCapacity > 0 && loadPath[0] == '\0') ReadLoadPath(loadPath, loadPathCapacity);

    // 3. The language and the three switches, each kept when not stored.
    for (const SingleValueEntry& entry : SingleValueEntries) {
        std::int32_t value = settings.*entry.field;
        if (SettingsReadLongs(entry.key, &value, 1) == 1) settings.*entry.field = value;
    }
}

void SaveWindowPos(std::int32_t x, std::int32_t y) {
    const std::int32_t position[WindowPosValues] = {x, y};
    SettingsWriteLongs(KeyWindowPos, position, WindowPosValues);
}

void SaveSettings(const AppSettings& settings, const char* loadPath) {
    SettingsWriteText(KeyLoadPath, loadPath != nullptr ? loadPath : "");
    for (const SingleValueEntry& entry : SingleValueEntries) SettingsWriteLongs(entry.key, &(settings.*entry.field), 1);
}
