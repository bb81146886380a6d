#include "image/tile_bands.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include "image/processors.h"
#include "image/tile_operations.h"

namespace {

// Two builders keep up with the decoder even with a turn and gamma; a third
// helps on slow cores.
constexpr int MaxTileWorkers = 3;
// Rows of a chunk: enough that a turned tile gets whole cache lines, few
// enough that the ring of chunks stays in the cache (a 64 MP sheet: 768 KiB
// a chunk, 6 MiB the ring).
constexpr std::int32_t ChunkRows = 32;
constexpr std::size_t ChunkBuffers = 8;
// Jobs a chunk's tiles are split into, per worker.
constexpr std::int32_t PlacementJobsPerWorker = 2;
// A ring starts with one worker, and the decoder starts another each time it
// finds the ring full, up to the builder's count: a PNG's rows come slower
// than one worker places them (a 1 MP sheet: 20 ms of decoding against 4 of
// placing), and each thread more costs its start and its end on the
// decoder's path, 0.1-0.2 ms together.
constexpr int FirstRingWorkers = 1;
// Measured on 24-bit photographs: lanes faulting their own pages gain at
// 1 MP, make no difference at 4 MP (12 MiB) and lose at 16 MP (48 MiB).
constexpr std::uint64_t LanesFaultTheirPagesBelowBytes = 32 * 1024 * 1024;
// Chunk buffers share one block; each starts on a cache line of its own, so
// that threads writing neighbours do not share one.
constexpr std::size_t CacheLineBytes = 64;

std::size_t WholeCacheLines(std::size_t bytes) {
    return (bytes + CacheLineBytes - 1) / CacheLineBytes * CacheLineBytes;
}

std::atomic<int> workersRunning{0};

}  // namespace

int TileWorkersRunning() {
    return workersRunning.load();
}

int TileWorkersAvailable() {
    return std::clamp(ProcessorsAvailable() - 1, 0, MaxTileWorkers);
}

bool BuildTilesOnWorkers(const PixelImage& picture, const TileGrid& grid, int workers, std::vector<PixelImage>& tiles) {
    std::vector<PixelImage> built(static_cast<std::size_t>(std::max(0, grid.tileCount)), PixelImage{});
    std::atomic<std::int32_t> next{0};
    std::atomic<bool> failed{false};
    const auto cut = [&] {
        for (std::int32_t i = next++; i < grid.tileCount && !failed; i = next++) {
            const PixelImage tile = BuildTile(picture, i, grid.columns, grid.rows, grid.angle, grid.gammaTable);
            if (tile.bits == nullptr) failed = true;
            built[static_cast<std::size_t>(i)] = tile;
        }
    };
    std::vector<WorkerThread> threads;
    // Without a thread to be had, the calling one cuts alone.
    try {
        for (int i = 0; i < workers; ++i)
            threads.emplace_back([&] {
                ++workersRunning;
                cut();
                --workersRunning;
            });
    } catch (const std::system_error&) {
    }
    cut();
    for (WorkerThread& thread : threads) thread.join();
    if (failed) {
        for (PixelImage& tile : built) ReleaseRaster(tile.bits);
        return false;
    }
    tiles = std::move(built);
    return true;
}

BandedTileBuilder::BandedTileBuilder(const Grid& grid, int workers) : grid_(grid), workerCount_(std::max(0, workers)) {
    if (grid.gammaTable != nullptr) {
        std::memcpy(gammaTable_.data(), grid.gammaTable, gammaTable_.size());
        grid_.gammaTable = gammaTable_.data();
    }
}

BandedTileBuilder::~BandedTileBuilder() {
    if (!ended_) End(false);
    ReleaseTiles();
    ReleaseSlots();
}

bool BandedTileBuilder::Prepare(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert) {
    if (grid_.columns < 1 || grid_.rows < 1 || grid_.tileCount < 1 || grid_.tileCount / grid_.columns > grid_.rows)
        return false;
    if (shape.width / grid_.columns < 1 || shape.height / grid_.rows < 1) return false;
    shape_ = shape;
    shape_.bits = nullptr;
    convert_ = convert;
    // A band is a row of tiles as the cut steps through the picture: the
    // ceiling of height / rows, the last band reaching past the bottom.
    bandRows_ = (shape.height + grid_.rows - 1) / grid_.rows;
    chunksPerBand_ = (bandRows_ + ChunkRows - 1) / ChunkRows;
    rowStride_ = static_cast<std::ptrdiff_t>(std::max(static_cast<std::size_t>(shape.stride), scanlineBytes));
    bandsNeeded_ = (grid_.tileCount + grid_.columns - 1) / grid_.columns;
    placementJobs_ = std::clamp(workerCount_ * PlacementJobsPerWorker, 1, grid_.columns);
    tiles_.assign(static_cast<std::size_t>(grid_.tileCount), PixelImage{});
    tileMade_ = std::make_unique<std::atomic<std::uint8_t>[]>(tiles_.size());  // all TileNotMade
    nextTileAhead_ = 0;
    jobs_.clear();
    jobsRunning_ = 0;
    noMoreJobs_ = false;
    abandoned_ = false;
    tileFailed_ = false;
    return true;
}

// No thread and no ring: each lane's chunk buffer is placed as it fills.
bool BandedTileBuilder::OpenLanes(int count) {
    lanes_.assign(static_cast<std::size_t>(std::max(1, count)), Lane{});
    laneRows_ = std::make_unique<std::atomic<std::int32_t>[]>(lanes_.size());
    for (std::size_t k = 0; k < lanes_.size(); ++k) laneRows_[k] = -1;
    // The lanes' buffers in one block: one allocation and one release. The
    // pages of several lanes of a small picture fault in on the lanes'
    // threads, side by side as each first writes its own, rather than one by
    // one before any starts; a large picture's lanes would fault theirs in
    // while the tiles' pages are faulted in, and wait for each other.
    const std::size_t laneBytes =
        WholeCacheLines(static_cast<std::size_t>(rowStride_) * static_cast<std::size_t>(ChunkRows + 1));
    const std::size_t blockBytes = laneBytes * lanes_.size();
    const std::uint64_t pictureBytes =
        static_cast<std::uint64_t>(shape_.stride) * static_cast<std::uint64_t>(shape_.height);
    const bool ownFaults = lanes_.size() > 1 && pictureBytes < LanesFaultTheirPagesBelowBytes;
    buffers_ = ownFaults ? AllocateRasterUnpopulated(blockBytes) : AllocateRaster(blockBytes);
    if (buffers_ == nullptr) {
        ReleaseSlots();
        ReleaseTiles();
        return false;
    }
    for (std::size_t k = 0; k < lanes_.size(); ++k) lanes_[k].bits = buffers_ + k * laneBytes;
    ended_ = false;
    return true;
}

bool BandedTileBuilder::BeginLanes(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert,
                                   int lanes) {
    if (!Prepare(shape, scanlineBytes, convert) || !OpenLanes(lanes)) return false;
    // Without a thread for it, each lane makes its tiles itself.
    if (workerCount_ > 0) try {
            workers_.emplace_back(&BandedTileBuilder::MakeTilesAhead, this);
        } catch (const std::system_error&) {
        }
    return true;
}

// The tiles, made (their pages faulted in) on a thread of their own ahead of
// the lanes: the row of tiles that a lane will reach soonest first, or, with
// no lane reading rows yet, the first row of tiles not made. One thread
// faults pages in faster than several side by side, which wait for each
// other in the kernel.
void BandedTileBuilder::MakeTilesAhead() {
    ++workersRunning;
    std::vector<bool> made(static_cast<std::size_t>(bandsNeeded_), false);
    for (std::int32_t left = bandsNeeded_; left > 0 && !Failed(); --left) {
        std::int32_t pick = -1;
        std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
        for (std::size_t k = 0; k < lanes_.size(); ++k) {
            const std::int32_t at = laneRows_[k].load(std::memory_order_relaxed);
            if (at < 0) continue;
            std::int32_t band = at / bandRows_;
            while (band < bandsNeeded_ && made[static_cast<std::size_t>(band)]) ++band;
            const std::int64_t distance = static_cast<std::int64_t>(band) * bandRows_ - at;
            if (band < bandsNeeded_ && distance < nearest) {
                nearest = distance;
                pick = band;
            }
        }
        if (pick < 0)
            for (pick = 0; made[static_cast<std::size_t>(pick)];) ++pick;
        made[static_cast<std::size_t>(pick)] = true;
        const std::int32_t end = std::min(grid_.tileCount, (pick + 1) * grid_.columns);
        for (std::int32_t i = pick * grid_.columns; i < end; ++i) (void)TileAhead(i);
    }
    --workersRunning;
}

bool BandedTileBuilder::Begin(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert) {
    if (!Prepare(shape, scanlineBytes, convert)) return false;
    if (workerCount_ == 0) return OpenLanes(1);

    chunkBytes_ = WholeCacheLines(static_cast<std::size_t>(rowStride_) *
                                  static_cast<std::size_t>(std::min(ChunkRows, bandRows_)));
    // The ring in one block, whose pages the workers fault in while the
    // decoder starts: one allocation and one release.
    buffers_ = AllocateRasterUnpopulated(chunkBytes_ * ChunkBuffers);
    if (buffers_ == nullptr) return false;
    slots_.assign(ChunkBuffers, Slot{});
    for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].bits = buffers_ + i * chunkBytes_;
    const std::int32_t lastRow = std::min(shape_.height, bandsNeeded_ * bandRows_) - 1;
    const std::int32_t lastBand = lastRow / bandRows_;
    lastChunk_ = lastBand * chunksPerBand_ + (lastRow - lastBand * bandRows_) / ChunkRows;
    discard_.assign(scanlineBytes, 0);
    for (std::size_t i = 0; i < slots_.size(); ++i)
        jobs_.push_back(Job{Task::Populate, static_cast<std::int32_t>(i), 0, 0});
    ended_ = false;
    // No thread to be had: the decode goes on without the builder.
    try {
        for (int i = 0; i < std::min(workerCount_, FirstRingWorkers); ++i)
            workers_.emplace_back(&BandedTileBuilder::Work, this);
    } catch (const std::system_error&) {
        End(false);
        ReleaseSlots();
        return false;
    }
    return true;
}

std::uint8_t* BandedTileBuilder::LaneBuffer(int laneIndex, std::int32_t topRow) {
    Lane& lane = lanes_[static_cast<std::size_t>(laneIndex)];
    if (lane.rows > 0 && topRow != lane.firstRow + lane.rows) FlushLane(lane);
    if (topRow / bandRows_ >= bandsNeeded_) return lane.bits + static_cast<std::ptrdiff_t>(ChunkRows) * rowStride_;
    if (lane.rows == 0) {
        lane.firstRow = topRow;
        laneRows_[static_cast<std::size_t>(laneIndex)].store(topRow, std::memory_order_relaxed);
    }
    return lane.bits + static_cast<std::ptrdiff_t>(topRow - lane.firstRow) * rowStride_;
}

void BandedTileBuilder::LaneDone(int laneIndex, std::int32_t topRow) {
    const std::int32_t band = topRow / bandRows_;
    if (band >= bandsNeeded_) return;
    Lane& lane = lanes_[static_cast<std::size_t>(laneIndex)];
    // While the row the decoder just wrote is still in the nearest cache.
    if (convert_ != nullptr)
        convert_(lane.bits + static_cast<std::ptrdiff_t>(lane.rows) * rowStride_,
                 static_cast<std::size_t>(shape_.width));
    ++lane.rows;
    const std::int32_t bandEnd = std::min(shape_.height, (band + 1) * bandRows_);
    if (lane.rows == ChunkRows || topRow + 1 == bandEnd) FlushLane(lane);
}

void BandedTileBuilder::LaneEnd(int laneIndex) {
    FlushLane(lanes_[static_cast<std::size_t>(laneIndex)]);
}

bool BandedTileBuilder::Failed() {
    const std::lock_guard<std::mutex> hold(lock_);
    return tileFailed_ || abandoned_;
}

void BandedTileBuilder::FlushLane(Lane& lane) {
    const std::int32_t rows = lane.rows;
    lane.rows = 0;
    if (rows == 0 || Failed()) return;
    // The lane holds its rows top first: its last row is the lowest tile
    // row, and the tile rows above it go back through the buffer.
    const std::int32_t band = lane.firstRow / bandRows_;
    const std::int32_t firstTileRow = (band + 1) * bandRows_ - (lane.firstRow + rows);
    const std::uint8_t* lowest = lane.bits + static_cast<std::ptrdiff_t>(rows - 1) * rowStride_;
    const std::int32_t first = band * grid_.columns;
    const std::int32_t end = std::min(grid_.tileCount, first + grid_.columns);
    for (std::int32_t i = first; i < end; ++i) {
        PixelImage& tile = TileAhead(i);
        if (tile.bits == nullptr) return;
        PlaceBandRows(tile, shape_, lowest, -rowStride_, firstTileRow, firstTileRow + rows, i, grid_.columns,
                      grid_.rows, grid_.angle, grid_.gammaTable);
    }
}

std::int32_t BandedTileBuilder::FirstRowOf(std::int32_t chunk) const {
    return BandOf(chunk) * bandRows_ + (chunk % chunksPerBand_) * ChunkRows;
}

std::int32_t BandedTileBuilder::EndRowOf(std::int32_t chunk) const {
    const std::int32_t bandEnd = std::min(shape_.height, (BandOf(chunk) + 1) * bandRows_);
    return std::min(bandEnd, FirstRowOf(chunk) + ChunkRows);
}

std::uint8_t* BandedTileBuilder::ScanlineBuffer(std::int32_t topRow) {
    if (!lanes_.empty()) return LaneBuffer(0, topRow);
    const std::int32_t band = topRow / bandRows_;
    if (band >= bandsNeeded_) return discard_.data();
    const std::int32_t chunk = band * chunksPerBand_ + (topRow - band * bandRows_) / ChunkRows;
    Slot& slot = SlotOf(chunk);
    if (topRow == FirstRowOf(chunk)) {
        std::unique_lock<std::mutex> hold(lock_);
        if (slot.chunk >= 0 && workers_.size() < static_cast<std::size_t>(workerCount_)) {
            hold.unlock();
            AddRingWorker();
            hold.lock();
        }
        slotFreed_.wait(hold, [&] { return slot.chunk < 0; });
        slot.chunk = chunk;
    }
    // Bottom-up within the chunk, as in the picture and the tiles.
    const std::int32_t chunkRow = EndRowOf(chunk) - 1 - topRow;
    return slot.bits + static_cast<std::ptrdiff_t>(chunkRow) * rowStride_;
}

void BandedTileBuilder::ScanlineDone(std::int32_t topRow) {
    if (!lanes_.empty()) {
        LaneDone(0, topRow);
        return;
    }
    const std::int32_t band = topRow / bandRows_;
    if (band >= bandsNeeded_) return;
    const std::int32_t chunk = band * chunksPerBand_ + (topRow - band * bandRows_) / ChunkRows;
    if (topRow != EndRowOf(chunk) - 1) return;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        jobs_.push_back(Job{Task::Convert, chunk, 0, 0});
    }
    jobsChanged_.notify_one();
}

// A flag of its own rather than std::call_once, which wakes waiters through
// the kernel after every call whether any wait or not: a system call per tile.
PixelImage& BandedTileBuilder::TileAhead(std::int32_t index) {
    const auto i = static_cast<std::size_t>(index);
    std::atomic<std::uint8_t>& state = tileMade_[i];
    std::uint8_t seen = state.load(std::memory_order_acquire);
    if (seen == TileMade) return tiles_[i];
    if (seen == TileNotMade && state.compare_exchange_strong(seen, TileBeingMade, std::memory_order_acquire)) {
        tiles_[i] = NewBandTile(shape_, index, grid_.columns, grid_.rows, grid_.angle, grid_.gammaTable);
        if (tiles_[i].bits == nullptr) {
            const std::lock_guard<std::mutex> hold(lock_);
            tileFailed_ = true;
        }
        state.store(TileMade, std::memory_order_release);
        return tiles_[i];
    }
    // Another thread is making it, which takes microseconds.
    while (state.load(std::memory_order_acquire) != TileMade) std::this_thread::yield();
    return tiles_[i];
}

void BandedTileBuilder::Work() {
    ++workersRunning;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        const auto idleWithTilesToMake = [&] {
            return !noMoreJobs_ && !tileFailed_ && nextTileAhead_ < grid_.tileCount;
        };
        jobsChanged_.wait(hold, [&] {
            return abandoned_ || !jobs_.empty() || (noMoreJobs_ && jobsRunning_ == 0) || idleWithTilesToMake();
        });
        if (abandoned_ || (jobs_.empty() && noMoreJobs_ && jobsRunning_ == 0)) break;
        if (jobs_.empty()) {
            if (!idleWithTilesToMake()) continue;
            const std::int32_t index = nextTileAhead_++;
            hold.unlock();
            (void)TileAhead(index);
            hold.lock();
            continue;
        }
        const Job job = jobs_.front();
        jobs_.pop_front();
        ++jobsRunning_;
        hold.unlock();
        Run(job);
        hold.lock();
        --jobsRunning_;
        if (job.task == Task::Place) {
            Slot& slot = SlotOf(job.chunk);
            if (--slot.placementsLeft == 0) {
                slot.chunk = -1;
                slotFreed_.notify_one();
                // A chunk buffer no later chunk needs gives its pages back
                // now, while the decoder goes on, rather than all of them
                // with the ring after the last row.
                if (job.chunk + static_cast<std::int32_t>(slots_.size()) > lastChunk_) {
                    hold.unlock();
                    GiveBackRasterPages(buffers_, static_cast<std::size_t>(slot.bits - buffers_),
                                        static_cast<std::size_t>(slot.bits - buffers_) + chunkBytes_);
                    hold.lock();
                }
            }
        }
        // The last job done lets waiting workers see that nothing is left.
        if (noMoreJobs_ && jobsRunning_ == 0 && jobs_.empty()) jobsChanged_.notify_all();
    }
    --workersRunning;
}

void BandedTileBuilder::Run(const Job& job) {
    if (job.task == Task::Populate) {
        Slot& slot = slots_[static_cast<std::size_t>(job.chunk)];
        PopulateRaster(slot.bits,
                       static_cast<std::size_t>(rowStride_) * static_cast<std::size_t>(std::min(ChunkRows, bandRows_)));
        return;
    }
    Slot& slot = SlotOf(job.chunk);
    const std::int32_t band = BandOf(job.chunk);
    const std::int32_t rows = EndRowOf(job.chunk) - FirstRowOf(job.chunk);
    if (job.task == Task::Convert) {
        if (convert_ != nullptr)
            for (std::int32_t k = 0; k < rows; ++k)
                convert_(slot.bits + static_cast<std::ptrdiff_t>(k) * rowStride_,
                         static_cast<std::size_t>(shape_.width));
        // The band's tiles, split into a few jobs of neighbouring tiles.
        const std::int32_t first = band * grid_.columns;
        const std::int32_t count = std::min(grid_.tileCount, first + grid_.columns) - first;
        const std::int32_t jobs = std::min(placementJobs_, count);
        {
            const std::lock_guard<std::mutex> hold(lock_);
            slot.placementsLeft = jobs;
            for (std::int32_t j = 0; j < jobs; ++j)
                jobs_.push_back(Job{Task::Place, job.chunk, first + count * j / jobs, first + count * (j + 1) / jobs});
        }
        jobsChanged_.notify_all();
        return;
    }
    // The chunk holds the tile rows from the band's bottom row up: tile row
    // (band end - chunk end) first.
    const std::int32_t bandEnd = (band + 1) * bandRows_;
    const std::int32_t firstTileRow = bandEnd - EndRowOf(job.chunk);
    for (std::int32_t i = job.firstTile; i < job.endTile; ++i) {
        bool skip = false;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            skip = tileFailed_ || abandoned_;
        }
        if (skip) return;
        PixelImage& tile = TileAhead(i);
        if (tile.bits == nullptr) return;
        PlaceBandRows(tile, shape_, slot.bits, rowStride_, firstTileRow, firstTileRow + rows, i, grid_.columns,
                      grid_.rows, grid_.angle, grid_.gammaTable);
    }
}

// Without another thread the decoder waits for the ones there are.
void BandedTileBuilder::AddRingWorker() {
    try {
        workers_.emplace_back(&BandedTileBuilder::Work, this);
    } catch (const std::system_error&) {
    }
}

void BandedTileBuilder::StopWorkers() {
    for (WorkerThread& worker : workers_) worker.join();
    workers_.clear();
}

void BandedTileBuilder::End(bool complete) {
    if (ended_) return;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        noMoreJobs_ = true;
        if (!complete) abandoned_ = true;
    }
    jobsChanged_.notify_all();
    StopWorkers();
    ended_ = true;
    if (!complete) tileFailed_ = true;
    for (Lane& lane : lanes_) FlushLane(lane);
    // A row of tiles wholly below the picture (an odd grid's last) had no
    // rows to wait for: its black tiles are made now.
    if (!tileFailed_)
        for (std::int32_t i = 0; i < grid_.tileCount; ++i) (void)TileAhead(i);
    ReleaseSlots();
    if (tileFailed_) ReleaseTiles();
}

bool BandedTileBuilder::TakeTiles(std::vector<PixelImage>& tiles) {
    if (!ended_ || tileFailed_ || tiles_.empty()) return false;
    tiles = std::move(tiles_);
    tiles_.clear();
    return true;
}

void BandedTileBuilder::ReleaseTiles() {
    for (PixelImage& tile : tiles_) ReleaseRaster(tile.bits);
    tiles_.clear();
}

void BandedTileBuilder::ReleaseSlots() {
    ReleaseRaster(buffers_);
    buffers_ = nullptr;
    slots_.clear();
    lanes_.clear();
}
