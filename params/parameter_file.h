// The ".KLA" file beside a JPEG: its path rule, writer and reader.
#pragma once

#include <string>

#include "params/animation_parameters.h"
#include "params/safe_file_write.h"

std::string ParameterFilePath(const char* jpegPath);
bool CanOpenForReading(const char* path);
bool SaveParameterFile(const char* jpegPath, AnimationParameters& parameters);
bool ReadParameterFile(const char* jpegPath, AnimationParameters& parameters);

// The call that writes one line of the file: write(2), or in tests one that
// fails or stops short.
using ParameterFileWriter = FileBytesWriter;
extern ParameterFileWriter WriteParameterFileBytes;
