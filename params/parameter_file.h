// The ".KLA" file beside a JPEG: its path rule, writer and reader.
#pragma once

#include <string>

#include "params/animation_parameters.h"

std::string ParameterFilePath(const char* jpegPath);
bool CanOpenForReading(const char* path);
bool SaveParameterFile(const char* jpegPath, AnimationParameters& parameters);
bool ReadParameterFile(const char* jpegPath, AnimationParameters& parameters);
