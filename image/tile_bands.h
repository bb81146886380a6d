// Tiles built on worker threads band by band while the decoder still reads
// the rows below: each band holds one row of tiles, so the whole picture is
// never held, and the tiles are ready when the decode ends.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "image/jpeg_decoder.h"
#include "image/pixel_image.h"

// Threads a load may build tiles on besides the one that decodes: one fewer
// than the processors this process may run on, at most a few; 0 on a single
// processor.
int TileWorkersAvailable();

// Worker threads of any builder that have started and not yet ended.
int TileWorkersRunning();

struct TileGrid {
    std::int32_t columns;
    std::int32_t rows;
    std::int32_t tileCount;  // at most columns x rows
    std::int32_t angle;
    const std::uint8_t* gammaTable;  // 256 entries; null for none
};

// The tiles of a whole picture (BuildTile for each), cut on `workers`
// threads and the calling one, which waits for them. False when a tile found
// no memory; then none is handed over.
bool BuildTilesOnWorkers(const PixelImage& picture, const TileGrid& grid, int workers, std::vector<PixelImage>& tiles);

class BandedTileBuilder final : public ScanlineSink {
public:
    using Grid = TileGrid;  // its gamma table is copied

    BandedTileBuilder(const Grid& grid, int workers);
    ~BandedTileBuilder() override;
    BandedTileBuilder(const BandedTileBuilder&) = delete;
    BandedTileBuilder& operator=(const BandedTileBuilder&) = delete;

    bool Begin(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert) override;
    std::uint8_t* ScanlineBuffer(std::int32_t topRow) override;
    void ScanlineDone(std::int32_t topRow) override;
    void End(bool complete) override;

    // After End(true): the tileCount tiles in playing order, each with a null
    // header, now the caller's. False when a tile found no memory; then no
    // tile is handed over.
    bool TakeTiles(std::vector<PixelImage>& tiles);

private:
    // A band buffer, and the band it holds (-1 while free).
    struct Slot {
        std::uint8_t* bits = nullptr;
        std::int32_t band = -1;
        std::int32_t conversionsLeft = 0;
        std::int32_t tilesLeft = 0;
    };
    // Fault a band buffer's pages in, bring rows of a band into the picture's
    // layout, or build one tile.
    enum class Task { Populate, Convert, Tile };
    struct Job {
        Task task;
        std::int32_t band;   // for Populate, the slot
        std::int32_t first;  // Convert: the first top row; Tile: the tile index
        std::int32_t end;    // Convert: past the last top row
    };

    void Work();
    void Run(const Job& job);
    Slot& SlotOf(std::int32_t band) { return slots_[static_cast<std::size_t>(band) % slots_.size()]; }
    std::int32_t LastRowOf(std::int32_t band) const;
    std::uint8_t* RowOf(const Slot& slot, std::int32_t band, std::int32_t topRow) const;
    void StopWorkers();
    void ReleaseTiles();
    void ReleaseBands();
    void ReleaseBuffersAhead();

    Grid grid_;
    std::array<std::uint8_t, 256> gammaTable_{};
    int workerCount_;

    PixelImage shape_{};
    InPlaceRowConverter convert_ = nullptr;
    std::int32_t bandRows_ = 0;
    std::ptrdiff_t bandStride_ = 0;
    std::int32_t bandsNeeded_ = 0;
    std::vector<std::uint8_t> discard_;  // scanlines below the last row of tiles

    // Written by the decoding thread under lock_, or by Begin and End while no
    // worker runs.
    std::mutex lock_;
    std::condition_variable jobsChanged_;  // workers wait for jobs
    std::condition_variable slotFreed_;    // the decoder waits for a band buffer
    std::vector<Slot> slots_;
    std::deque<Job> jobs_;
    int jobsRunning_ = 0;
    bool noMoreJobs_ = false;
    bool abandoned_ = false;
    bool tileFailed_ = false;
    std::vector<PixelImage> tiles_;  // entry i written only by the worker that builds tile i
    // Tile buffers allocated (and so faulted in) by idle workers ahead of
    // use, in playing order; a tile takes its own when it finds none.
    std::size_t tileBytes_ = 0;
    std::vector<std::uint8_t*> buffersAhead_;
    std::size_t nextBufferAhead_ = 0;
    std::vector<std::thread> workers_;
    bool ended_ = true;
};
