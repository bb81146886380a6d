// The PNG signature test beside the JPEG one, and the test for a picture of
// either kind that every place taking a picture goes through.
#include <cstdio>
#include <cstring>

#include "params/animation_parameters.h"
#include "params/outside_file.h"

bool IsPngFile(const char* path) {
    constexpr unsigned char Signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (path == nullptr) return false;
    std::FILE* file = OpenOutsideFile(path);
    if (file == nullptr) return false;
    unsigned char probe[sizeof Signature] = {};
    const std::size_t got = std::fread(probe, 1, sizeof probe, file);
    std::fclose(file);
    return got == sizeof Signature && std::memcmp(probe, Signature, sizeof Signature) == 0;
}

bool IsPictureFile(const char* path) {
    return IsJpegFile(path) || IsPngFile(path);
}
