#include "image/picture_decoder.h"

#include "image/jpeg_decoder.h"
#include "image/png_decoder.h"

bool DecodePictureFile(const char* path, PixelImage& image, ScanlineSink* sink) {
    return DecodePictureFile(PictureKindOf(path), path, image, sink);
}

bool DecodePictureFile(PictureKind kind, const char* path, PixelImage& image, ScanlineSink* sink) {
    // Anything that is no PNG takes the JPEG decoder's road, as it always did.
    if (kind == PictureKind::Png) return DecodePngFile(path, image, sink);
    return DecodeJpegFile(path, image, sink);
}
