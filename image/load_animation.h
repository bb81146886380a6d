// The picture (JPEG or PNG) named by LoadPath into a complete frame table.
#pragma once

extern bool FileParametersFound;

bool LoadAnimation();

// The same sequence for the file of the animation on screen when it has
// changed on disk: never with the parameters dialog, and a picture the
// library warns about (caught half-written) counts as one that cannot be
// decoded. LoadPath is neither read nor changed.
bool ReloadAnimation(const char* path);

// For tests only: while set, the frame table of a load cannot be allocated.
void SetFrameTableAllocationFailure(bool fail);

// For tests only: whether a load builds its tiles on worker threads while
// the decoder runs (where a processor is free for them), always (one worker
// at least), or never.
enum class BandedLoads { WhereWorkersAre, Always, Never };
void SetBandedLoads(BandedLoads mode);
