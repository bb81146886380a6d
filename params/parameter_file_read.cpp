// Reading the parameter file: its bytes cut into option tokens for the
// option-text parser.
#include <cstdio>
#include <cstring>

#include "params/outside_file.h"
#include "params/parameter_file.h"

namespace {

constexpr long MaxFileBytes = 999;
constexpr int MaxTokens = 20;
constexpr int MaxTokenChars = 100;  // a token this long never ends

bool IsSeparator(unsigned char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

struct FileTokens {
    char text[MaxTokens][MaxTokenChars + 1];
    int complete;
};

// Separators end a token, and a run of them counts as one; so a file that
// starts with one starts with an empty token. The unfinished last token is
// not counted.
void CutIntoTokens(const unsigned char* bytes, long size, FileTokens& tokens) {
    std::memset(&tokens, 0, sizeof tokens);
    int length = 0;
    bool afterSeparator = false;
    for (long i = 0; i < size; ++i) {
        const unsigned char byte = bytes[i];
        if (tokens.complete >= MaxTokens || length >= MaxTokenChars) continue;
        if (IsSeparator(byte)) {
            if (afterSeparator) continue;
            tokens.text[tokens.complete][length] = '\0';
            ++tokens.complete;
            length = 0;
            afterSeparator = true;
        } else {
            tokens.text[tokens.complete][length++] = static_cast<char>(byte);
            afterSeparator = false;
        }
    }
}

// The first bytes of the file, at most MaxFileBytes; false when it does not open.
bool ReadFileStart(const char* path, unsigned char* buffer, long& size) {
    std::FILE* file = OpenOutsideFile(path);
    if (file == nullptr) return false;
    size = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        if (end > 0) size = end < MaxFileBytes ? end : MaxFileBytes;
    }
    std::rewind(file);
    size = static_cast<long>(std::fread(buffer, 1, static_cast<std::size_t>(size), file));
    std::fclose(file);
    return true;
}

}  // namespace

bool CanOpenForReading(const char* path) {
    if (path == nullptr) return false;
    std::FILE* file = OpenOutsideFile(path);
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

bool ReadParameterFile(const char* jpegPath, AnimationParameters& parameters) {
    // 1. No picture, no file.
    if (jpegPath == nullptr || jpegPath[0] == '\0') return false;
    // 2. The first bytes of the file beside it, named for the picture.
    const std::string path = ParameterFilePath(jpegPath);
    unsigned char bytes[MaxFileBytes + 1] = {};
    long size = 0;
    if (!ReadFileStart(path.c_str(), bytes, size)) return false;
    // 3. Cut into tokens.
    FileTokens tokens;
    CutIntoTokens(bytes, size, tokens);
    // 4. Parsed as signed option text.
    const char* tokenList[MaxTokens];
    for (int i = 0; i < MaxTokens; ++i) tokenList[i] = tokens.text[i];
    ParseOptionText(tokenList, tokens.complete, parameters, false);
    // 5. Found when the columns are set: the record was filled from the
    // current parameters, so columns of 0 can only come from the file.
    return parameters.columns != 0;
}
