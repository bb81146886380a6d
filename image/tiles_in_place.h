// Tiles cut inside the picture's own memory: its pages are populated already,
// where fresh tiles would fault theirs in one by one, and it need not be
// unmapped after the cut. The tiles of each band (row of tiles), from the top
// band (the highest address) down, are written above the band's own rows,
// into memory whose rows were read before: the first band's tiles into the
// room reserved behind the picture, each next band's where the one above it
// was. What no tile uses goes back to the system.
#pragma once

#include <vector>

#include "image/pixel_image.h"
#include "image/tile_bands.h"

// The tiles of a whole picture, byte for byte those of BuildTile, cut on
// `workers` threads and the calling one, which waits for them. True when
// done: the picture has become the tiles (its bits are null) and each tile
// is released on its own, the memory with the last. False, with the picture
// untouched, when the cut does not fit: a depth other than 8, 24 or 32 bits,
// a grid that does not divide the picture, a picture without a mapping of its
// own, tiles that with their headers need more room than there is behind it,
// or memory that is not there.
bool CutTilesInPlace(PixelImage& picture, const TileGrid& grid, int workers, std::vector<PixelImage>& tiles);
