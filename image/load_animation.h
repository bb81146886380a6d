// The JPEG named by LoadPath into a complete frame table.
#pragma once

extern bool FileParametersFound;

bool LoadAnimation();
