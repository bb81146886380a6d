// Which decoder a file's first bytes call for, read with one open, so that a
// load tests the signature once and hands the answer to the decode.
#pragma once

enum class PictureKind { None, Jpeg, Png };

PictureKind PictureKindOf(const char* path);
