// The JPEG named by LoadPath into a complete frame table.
#pragma once

extern bool FileParametersFound;

bool LoadAnimation();

// For tests only: while set, the frame table of a load cannot be allocated.
void SetFrameTableAllocationFailure(bool fail);
