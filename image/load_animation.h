// The JPEG named by LoadPath into a complete frame table.
#pragma once

extern bool FileParametersFound;

bool LoadAnimation();

// For tests only: while set, the frame table of a load cannot be allocated.
void SetFrameTableAllocationFailure(bool fail);

// For tests only: whether a load builds its tiles on worker threads while
// the decoder runs (where a processor is free for them), always (one worker
// at least), or never.
enum class BandedLoads { WhereWorkersAre, Always, Never };
void SetBandedLoads(BandedLoads mode);
