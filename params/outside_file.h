// Files named from outside the program (a picture, its parameter file, a
// dropped file): every one of them is opened for reading here.
#pragma once

#include <cstdio>

// The file at path, opened for binary reading; null when it cannot be opened.
// Only a regular file opens: a FIFO, a folder or a device counts as a file
// that cannot be opened, and the call never waits for a writer or a device.
std::FILE* OpenOutsideFile(const char* path);
