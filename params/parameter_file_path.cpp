// Where the parameter file of a picture lives: beside it, same base name,
// extension ".KLA".
#include <cstring>

#include "params/parameter_file.h"

namespace {
constexpr const char* ParameterFileExtension = ".KLA";
}

std::string ParameterFilePath(const char* jpegPath) {
    std::string path = jpegPath != nullptr ? jpegPath : "";
    // Folders are separated by slashes only; a backslash is part of a name.
    const std::size_t separator = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot in a folder name is no extension.
    if (dot != std::string::npos && (separator == std::string::npos || separator < dot)) path.resize(dot);
    return path + ParameterFileExtension;
}
