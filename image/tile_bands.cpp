#include "image/tile_bands.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>

#include "image/tile_operations.h"

namespace {

// Two builders keep up with the decoder even with a turn and gamma; a third
// helps on slow cores. Three band buffers let the decoder fill one while two
// are cut.
constexpr int MaxTileWorkers = 3;
constexpr std::size_t BandBuffers = 3;
// Rows brought into the picture's layout at a time, as they arrive, so that
// only the last few wait for the end of the decode.
constexpr std::int32_t ConversionRows = 16;
// A band buffer's pages are faulted in from its top row down, the order the
// decoder fills it in, in steps of this many bytes.
constexpr std::size_t PopulateStepBytes = 1024 * 1024;

std::atomic<int> workersRunning{0};

}  // namespace

int TileWorkersRunning() {
    return workersRunning.load();
}

int TileWorkersAvailable() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
    return std::clamp(CPU_COUNT(&allowed) - 1, 0, MaxTileWorkers);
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
    std::vector<std::thread> threads;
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
    for (std::thread& thread : threads) thread.join();
    if (failed) {
        for (PixelImage& tile : built) ReleaseRaster(tile.bits);
        return false;
    }
    tiles = std::move(built);
    return true;
}

BandedTileBuilder::BandedTileBuilder(const Grid& grid, int workers) : grid_(grid), workerCount_(std::max(1, workers)) {
    if (grid.gammaTable != nullptr) {
        std::memcpy(gammaTable_.data(), grid.gammaTable, gammaTable_.size());
        grid_.gammaTable = gammaTable_.data();
    }
}

BandedTileBuilder::~BandedTileBuilder() {
    if (!ended_) End(false);
    ReleaseTiles();
    ReleaseBands();
    ReleaseBuffersAhead();
}

bool BandedTileBuilder::Begin(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert) {
    if (grid_.columns < 1 || grid_.rows < 1 || grid_.tileCount < 1 || grid_.tileCount / grid_.columns > grid_.rows)
        return false;
    if (shape.width / grid_.columns < 1 || shape.height / grid_.rows < 1) return false;
    shape_ = shape;
    shape_.bits = nullptr;
    convert_ = convert;
    // A band is a row of tiles as the cut steps through the picture: the
    // ceiling of height / rows, the last band reaching past the bottom.
    bandRows_ = (shape.height + grid_.rows - 1) / grid_.rows;
    bandStride_ = static_cast<std::ptrdiff_t>(std::max(static_cast<std::size_t>(shape.stride), scanlineBytes));
    bandsNeeded_ = (grid_.tileCount + grid_.columns - 1) / grid_.columns;
    const std::size_t buffers = std::min(BandBuffers, static_cast<std::size_t>(bandsNeeded_));
    const std::size_t bandBytes = static_cast<std::size_t>(bandStride_) * static_cast<std::size_t>(bandRows_);
    // Never more than the whole picture would take, but for the rows by which
    // the bands of an odd grid reach past its bottom.
    const std::size_t pictureBytes = static_cast<std::size_t>(shape.stride) * static_cast<std::size_t>(shape.height);
    const std::size_t overhang = static_cast<std::size_t>(bandStride_) * static_cast<std::size_t>(grid_.rows);
    if (bandBytes * buffers > pictureBytes + overhang) return false;

    slots_.assign(buffers, Slot{});
    for (Slot& slot : slots_) {
        // The workers fault the pages in while the decoder starts.
        slot.bits = AllocateRasterUnpopulated(bandBytes);
        if (slot.bits == nullptr) {
            ReleaseBands();
            return false;
        }
    }
    discard_.assign(scanlineBytes, 0);
    tiles_.assign(static_cast<std::size_t>(grid_.tileCount), PixelImage{});
    tileBytes_ = BandTileBytes(shape_, grid_.columns, grid_.rows, grid_.angle);
    buffersAhead_.assign(tileBytes_ == 0 ? 0 : tiles_.size(), nullptr);
    nextBufferAhead_ = 0;
    jobs_.clear();
    for (std::size_t i = 0; i < slots_.size(); ++i)
        jobs_.push_back(Job{Task::Populate, static_cast<std::int32_t>(i), 0, 0});
    jobsRunning_ = 0;
    noMoreJobs_ = false;
    abandoned_ = false;
    tileFailed_ = false;
    ended_ = false;
    // No thread to be had: the decode goes on without the builder.
    try {
        for (int i = 0; i < workerCount_; ++i) workers_.emplace_back(&BandedTileBuilder::Work, this);
    } catch (const std::system_error&) {
        End(false);
        ReleaseBands();
        return false;
    }
    return true;
}

std::int32_t BandedTileBuilder::LastRowOf(std::int32_t band) const {
    return std::min(shape_.height, (band + 1) * bandRows_) - 1;
}

// Bottom-up within the band, as in the picture.
std::uint8_t* BandedTileBuilder::RowOf(const Slot& slot, std::int32_t band, std::int32_t topRow) const {
    const std::int32_t bandRow = bandRows_ - 1 - (topRow - band * bandRows_);
    return slot.bits + static_cast<std::ptrdiff_t>(bandRow) * bandStride_;
}

std::uint8_t* BandedTileBuilder::ScanlineBuffer(std::int32_t topRow) {
    const std::int32_t band = topRow / bandRows_;
    if (band >= bandsNeeded_) return discard_.data();
    Slot& slot = SlotOf(band);
    if (topRow == band * bandRows_) {
        std::unique_lock<std::mutex> hold(lock_);
        slotFreed_.wait(hold, [&] { return slot.band < 0; });
        slot.band = band;
        const std::int32_t rows = LastRowOf(band) - band * bandRows_ + 1;
        slot.conversionsLeft = (rows + ConversionRows - 1) / ConversionRows;
    }
    return RowOf(slot, band, topRow);
}

void BandedTileBuilder::ScanlineDone(std::int32_t topRow) {
    const std::int32_t band = topRow / bandRows_;
    if (band >= bandsNeeded_) return;
    const std::int32_t rowInBand = topRow - band * bandRows_;
    if ((rowInBand + 1) % ConversionRows != 0 && topRow != LastRowOf(band)) return;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        jobs_.push_back(Job{Task::Convert, band, topRow - rowInBand % ConversionRows, topRow + 1});
    }
    jobsChanged_.notify_one();
}

void BandedTileBuilder::Work() {
    ++workersRunning;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        const auto idleWithBuffersToMake = [&] { return !noMoreJobs_ && nextBufferAhead_ < buffersAhead_.size(); };
        jobsChanged_.wait(hold, [&] {
            return abandoned_ || !jobs_.empty() || (noMoreJobs_ && jobsRunning_ == 0) || idleWithBuffersToMake();
        });
        if (abandoned_ || (jobs_.empty() && noMoreJobs_ && jobsRunning_ == 0)) break;
        if (jobs_.empty()) {
            if (!idleWithBuffersToMake()) continue;
            const std::size_t i = nextBufferAhead_++;
            hold.unlock();
            std::uint8_t* buffer = AllocateRaster(tileBytes_);
            hold.lock();
            buffersAhead_[i] = buffer;
            continue;
        }
        const Job job = jobs_.front();
        jobs_.pop_front();
        ++jobsRunning_;
        hold.unlock();
        Run(job);
        hold.lock();
        --jobsRunning_;
        if (job.task == Task::Tile) {
            Slot& slot = SlotOf(job.band);
            if (--slot.tilesLeft == 0) {
                slot.band = -1;
                slotFreed_.notify_one();
            }
        }
        // The last job done lets waiting workers see that nothing is left.
        if (noMoreJobs_ && jobsRunning_ == 0 && jobs_.empty()) jobsChanged_.notify_all();
    }
    --workersRunning;
}

void BandedTileBuilder::Run(const Job& job) {
    if (job.task == Task::Populate) {
        Slot& slot = slots_[static_cast<std::size_t>(job.band)];
        const std::size_t bytes = static_cast<std::size_t>(bandStride_) * static_cast<std::size_t>(bandRows_);
        for (std::size_t end = bytes; end > 0;) {
            const std::size_t start = end > PopulateStepBytes ? end - PopulateStepBytes : 0;
            PopulateRaster(slot.bits + start, end - start);
            end = start;
        }
        return;
    }
    Slot& slot = SlotOf(job.band);
    if (job.task == Task::Convert) {
        if (convert_ != nullptr)
            for (std::int32_t top = job.first; top < job.end; ++top)
                convert_(RowOf(slot, job.band, top), static_cast<std::size_t>(shape_.width));
        // The band's last rows converted: its tiles can be cut.
        const std::int32_t first = job.band * grid_.columns;
        const std::int32_t end = std::min(grid_.tileCount, first + grid_.columns);
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (--slot.conversionsLeft > 0) return;
            slot.tilesLeft = end - first;
            for (std::int32_t i = first; i < end; ++i) jobs_.push_back(Job{Task::Tile, job.band, i, 0});
        }
        jobsChanged_.notify_all();
        return;
    }
    bool skip = false;
    std::uint8_t* buffer = nullptr;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        skip = tileFailed_;
        if (!skip && static_cast<std::size_t>(job.first) < buffersAhead_.size())
            std::swap(buffer, buffersAhead_[static_cast<std::size_t>(job.first)]);
    }
    if (skip) return;
    const PixelImage tile = BuildTileFromBand(shape_, slot.bits, bandStride_, job.first, grid_.columns, grid_.rows,
                                              grid_.angle, grid_.gammaTable, buffer);
    if (tile.bits == nullptr) {
        ReleaseRaster(buffer);
        const std::lock_guard<std::mutex> hold(lock_);
        tileFailed_ = true;
        return;
    }
    tiles_[static_cast<std::size_t>(job.first)] = tile;
}

void BandedTileBuilder::StopWorkers() {
    for (std::thread& worker : workers_) worker.join();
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
    ReleaseBands();
    ReleaseBuffersAhead();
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

void BandedTileBuilder::ReleaseBuffersAhead() {
    for (std::uint8_t*& buffer : buffersAhead_) ReleaseRaster(buffer);
    buffersAhead_.clear();
    nextBufferAhead_ = 0;
}

void BandedTileBuilder::ReleaseBands() {
    for (Slot& slot : slots_) ReleaseRaster(slot.bits);
    slots_.clear();
}
