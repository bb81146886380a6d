// Tiles built while the decoder still reads the rows below: every few rows
// (a chunk) go into the tiles of their row of tiles as they arrive, so the
// whole picture is never held, the rows are read back while still in the
// cache, and the tiles are ready when the decode ends. The chunks are placed
// by worker threads from a ring of chunk buffers, or, without workers or
// with several decoders side by side, by the thread that decoded them.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "image/pixel_image.h"
#include "image/scanline_sink.h"
#include "image/worker_thread.h"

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

    // workers 0: every chunk is placed by the decoding thread itself. With a
    // ring, up to that many, started as the decoder needs them; with lanes,
    // any workers make one thread that makes the tiles ahead.
    BandedTileBuilder(const Grid& grid, int workers);
    ~BandedTileBuilder() override;
    BandedTileBuilder(const BandedTileBuilder&) = delete;
    BandedTileBuilder& operator=(const BandedTileBuilder&) = delete;

    bool Begin(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert) override;
    std::uint8_t* ScanlineBuffer(std::int32_t topRow) override;
    void ScanlineDone(std::int32_t topRow) override;
    bool BeginLanes(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert,
                    int lanes) override;
    std::uint8_t* LaneBuffer(int lane, std::int32_t topRow) override;
    void LaneDone(int lane, std::int32_t topRow) override;
    void LaneEnd(int lane) override;
    void End(bool complete) override;

    // After End(true): the tileCount tiles in playing order, each with a null
    // header, now the caller's. False when a tile found no memory; then no
    // tile is handed over.
    bool TakeTiles(std::vector<PixelImage>& tiles);

private:
    // A chunk buffer: a few rows of one band (one row of tiles), and the
    // chunk it holds (-1 while free).
    struct Slot {
        std::uint8_t* bits = nullptr;
        std::int32_t chunk = -1;
        std::int32_t placementsLeft = 0;
    };
    // Fault a chunk buffer's pages in, bring a chunk's rows into the
    // picture's layout, or put them into some tiles of their band.
    enum class Task { Populate, Convert, Place };
    struct Job {
        Task task;
        std::int32_t chunk;  // for Populate, the slot
        std::int32_t firstTile;
        std::int32_t endTile;
    };
    // Chunk c covers top rows FirstRowOf(c) to EndRowOf(c) - 1, all in one band.
    std::int32_t BandOf(std::int32_t chunk) const { return chunk / chunksPerBand_; }
    std::int32_t FirstRowOf(std::int32_t chunk) const;
    std::int32_t EndRowOf(std::int32_t chunk) const;
    Slot& SlotOf(std::int32_t chunk) { return slots_[static_cast<std::size_t>(chunk) % slots_.size()]; }
    // A decoder's rows placed on its own thread: up to a chunk of rows of one
    // band, top first, then one scratch row for rows no tile needs.
    struct Lane {
        std::uint8_t* bits = nullptr;
        std::int32_t firstRow = 0;
        std::int32_t rows = 0;
    };

    // What Begin and BeginLanes share; false for a grid without tiles.
    bool Prepare(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert);
    bool OpenLanes(int count);
    void FlushLane(Lane& lane);
    void MakeTilesAhead();
    bool Failed();

    void Work();
    void Run(const Job& job);
    // Tile i, made (once, by whichever thread comes first) when first needed
    // or by an idle worker ahead of use; null bits when memory ran out.
    PixelImage& TileAhead(std::int32_t index);
    void AddRingWorker();
    void StopWorkers();
    void ReleaseTiles();
    void ReleaseSlots();

    Grid grid_;
    std::vector<Lane> lanes_;          // empty unless the decoding threads place their own rows
    std::uint8_t* buffers_ = nullptr;  // the chunk buffers of the ring or of the lanes, one block
    // Each lane's first row of the chunk it is filling; -1 before its first.
    std::unique_ptr<std::atomic<std::int32_t>[]> laneRows_;
    std::array<std::uint8_t, 256> gammaTable_{};
    int workerCount_;  // with a ring, at most; the decoder adds them as it needs them

    PixelImage shape_{};
    InPlaceRowConverter convert_ = nullptr;
    std::int32_t bandRows_ = 0;
    std::int32_t chunksPerBand_ = 0;
    std::int32_t placementJobs_ = 0;  // per chunk
    std::ptrdiff_t rowStride_ = 0;
    std::int32_t bandsNeeded_ = 0;
    std::size_t chunkBytes_ = 0;         // of a chunk buffer of the ring
    std::int32_t lastChunk_ = -1;        // the last chunk the ring holds
    std::vector<std::uint8_t> discard_;  // scanlines below the last row of tiles

    // Written by the decoding thread under lock_, or by Begin and End while no
    // worker runs.
    std::mutex lock_;
    std::condition_variable jobsChanged_;  // workers wait for jobs
    std::condition_variable slotFreed_;    // the decoder waits for a chunk buffer
    std::vector<Slot> slots_;
    std::deque<Job> jobs_;
    int jobsRunning_ = 0;
    bool noMoreJobs_ = false;
    bool abandoned_ = false;
    bool tileFailed_ = false;
    std::int32_t nextTileAhead_ = 0;
    // Entry i written once, by the thread that moved its flag from TileNotMade
    // to TileBeingMade, and read by others once the flag is TileMade.
    static constexpr std::uint8_t TileNotMade = 0;
    static constexpr std::uint8_t TileBeingMade = 1;
    static constexpr std::uint8_t TileMade = 2;
    std::vector<PixelImage> tiles_;
    std::unique_ptr<std::atomic<std::uint8_t>[]> tileMade_;
    std::vector<WorkerThread> workers_;  // started and joined by the decoding thread
    bool ended_ = true;
};
