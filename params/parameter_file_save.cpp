// Saving the parameter file: the parameters shown in the dialog, a question
// before an existing file is replaced, and the lines written by the careful
// write (params/safe_file_write.h).
#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_window.h"
#include "app/playback.h"
#include "params/parameter_file.h"
#include "params/parameters_dialog.h"
#include "params/safe_file_write.h"
#include "params/save_messages.h"
#include "ui/pm.h"
#include "ui/resources.h"

ParameterFileWriter WriteParameterFileBytes = ::write;

namespace {

constexpr int QuestionTextCapacity = 100;

// ---- The file's lines.

std::string KeywordLine(const char* keyword) {
    return std::string(keyword) + '\n';
}

std::string NumberLine(const char* keyword, std::int32_t value) {
    return std::string(keyword) + ' ' + std::to_string(value) + '\n';
}

// Two decimals and a point whatever the locale; printf would follow LC_NUMERIC.
std::string GammaLine(const char* keyword, float gamma) {
    char digits[64];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, static_cast<double>(gamma), std::chars_format::fixed, 2);
    const std::string value = error == std::errc() ? std::string(digits, end) : std::string("1.00");
    return std::string(keyword) + ' ' + value + '\n';
}

const char* RotationKeyword(std::int32_t rotation) {
    if (rotation == RotationLeft) return "-ROTATELEFT";
    if (rotation == RotationRight) return "-ROTATERIGHT";
    return "-ROTATENONE";
}

std::vector<std::string> ParameterFileLines(const AnimationParameters& p) {
    std::vector<std::string> lines = {
        KeywordLine(ParameterSignature),
        NumberLine("-CX", p.columns),
        NumberLine("-CY", p.rows),
        NumberLine("-PICS", p.tileCount),
        NumberLine("-TIMER", p.intervalMs),
        KeywordLine(RotationKeyword(p.rotation)),
        NumberLine("-WAITFIRST", p.waitFirst),
        NumberLine("-WAITLAST", p.waitLast),
        GammaLine("-GAMMA", p.gamma),
    };
    if (p.direction == 0 || (p.direction & Forward) != 0) lines.push_back(KeywordLine("-PLAY_FORWARD"));
    if ((p.direction & Backward) != 0) lines.push_back(KeywordLine("-PLAY_BACKWARD"));
    return lines;
}

// ---- Writing the file.

// Each line with one write call, as the file has always been written.
bool WriteParameterFile(const std::string& path, const std::vector<std::string>& lines) {
    const std::vector<std::string_view> pieces(lines.begin(), lines.end());
    return WriteFileSafely(path, pieces, SafeWriteOptions{WriteParameterFileBytes, PieceWrites::OneCallEach});
}

}  // namespace

bool SaveParameterFile(const char* jpegPath, AnimationParameters& parameters) {
    // Only beside a picture.
    if (jpegPath == nullptr || jpegPath[0] == '\0') return false;
    // The running animation keeps its parameters and stands still meanwhile.
    const AnimationParameters running = CurrentParameters;
    const bool wasHalted = HoldPlayback();
    // The user checks the values for the file.
    ShowParametersDialog();
    // Replace an existing file only when the user says so; the question
    // names the file as the user sees it, a link by its own name.
    const std::string path = ParameterFilePath(jpegPath);
    bool saved = false;
    if (!SomethingAt(path) ||
        MayReplaceFile(path, StringKlaExistsQuestion, QuestionTextCapacity, StringCreateKlaCaption)) {
        // Write the lines, or tell the user that they could not be saved.
        saved = WriteParameterFile(path, ParameterFileLines(parameters));
        if (!saved) ShowSaveFailure(StringKlaSaveError);
    }
    // The edits reach only the file.
    CurrentParameters = running;
    ReleasePlayback(wasHalted);
    return saved;
}
