// The JPEG and PNG signature tests, from one read of the first bytes, and the test for a picture of
// either kind that every place taking a picture goes through.
#include "params/picture_signature.h"

#include <cstdio>
#include <cstring>

#include "params/animation_parameters.h"
#include "params/outside_file.h"

PictureKind PictureKindOf(const char* path) {
    constexpr unsigned char PngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    constexpr unsigned char StartOfImage[] = {0xFF, 0xD8, 0xFF};
    if (path == nullptr) return PictureKind::None;
    std::FILE* file = OpenOutsideFile(path);
    if (file == nullptr) return PictureKind::None;
    unsigned char probe[sizeof PngSignature] = {};
    const std::size_t got = std::fread(probe, 1, sizeof probe, file);
    std::fclose(file);
    if (got >= sizeof StartOfImage && std::memcmp(probe, StartOfImage, sizeof StartOfImage) == 0)
        return PictureKind::Jpeg;
    if (got == sizeof PngSignature && std::memcmp(probe, PngSignature, sizeof PngSignature) == 0)
        return PictureKind::Png;
    return PictureKind::None;
}

bool IsJpegFile(const char* path) {
    return PictureKindOf(path) == PictureKind::Jpeg;
}

bool IsPngFile(const char* path) {
    return PictureKindOf(path) == PictureKind::Png;
}

bool IsPictureFile(const char* path) {
    return PictureKindOf(path) != PictureKind::None;
}
