// Raster buffers, the frame table, bitmap headers and the default picture.
#include "image/pixel_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <type_traits>

#include "image/processors.h"
#include "image/worker_thread.h"

FrameEntry* FrameTable = nullptr;
std::int32_t FrameTableTiles = 0;
std::string ShownAnimationPath;
FrameEntry DefaultPicture{};

namespace {

// Sanitizer builds keep every raster on the heap, where the address sanitizer
// sees each byte past the end and the leak sanitizer each buffer not released.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SanitizerBuild = true;
#else
constexpr bool SanitizerBuild = false;
#endif
#else
constexpr bool SanitizerBuild = false;
#endif

// Rasters are written in full right after they are allocated, and on fresh
// pages that first touch costs more than the writing itself. So:
// - a picture (from 8 MiB) gets a mapping of its own, populated at once;
// - a tile (from 8 KiB) is carved from a shared slab, whose pages are
//   populated a step ahead of the carving (a fresh process has no warm heap
//   to recycle); a slab goes back to the system with its last raster;
// - anything smaller comes from the heap, which recycles warm memory.
// How the pages are populated: see Populate. The mappings ask for no
// transparent huge pages: the kernel compacts memory for them on the spot,
// and after a few seconds idle 192 MiB of them took 370 ms against 57 ms in
// small pages (5 ms when pages had just been freed); a user loads after the
// program sat idle. Where huge pages are always on, the kernel still gives
// them when it has them free.
constexpr std::size_t SlabRasterMinBytes = 8 * 1024;
constexpr std::size_t SlabPopulateStepBytes = 512 * 1024;
constexpr std::size_t OwnMappingMinBytes = 8 * 1024 * 1024;
constexpr std::size_t SlabBytes = 32 * 1024 * 1024;
constexpr std::size_t PageBytes = 4096;
constexpr std::size_t CacheLineBytes = 64;

struct Slab {
    std::size_t used;       // bytes carved so far, this header included
    std::size_t live;       // rasters carved and not yet released
    std::size_t populated;  // bytes from the start whose pages are populated or being so
    std::size_t bytes;      // the length of its mapping
    Slab* nextGone;         // while rasters are released together, the next slab they emptied
};

// In front of every raster's pixels, one cache line so that the pixels start
// on one: where its memory came from.
struct RasterHeader {
    std::size_t mappedBytes;  // the length of its own mapping, or 0
    Slab* slab;               // the slab it was carved from, or null
    std::size_t carvedBytes;  // its length in that slab
};
constexpr std::size_t RasterHeaderBytes = CacheLineBytes;
static_assert(sizeof(RasterHeader) <= RasterHeaderBytes && sizeof(Slab) <= CacheLineBytes);

const RasterHeader& HeaderOf(const std::uint8_t* bits) {
    return *reinterpret_cast<const RasterHeader*>(bits - RasterHeaderBytes);
}

// The slab new tiles are carved from; null until the first and after the
// current one was emptied and unmapped.
Slab* currentSlab = nullptr;

// Tiles are built on worker threads during a load: the slabs' bookkeeping and
// the failure hook are shared. Populating pages is done outside the lock, so
// that workers fault their pages in side by side.
std::mutex allocatorLock;

bool mappedRastersForced = false;

// Negative: no simulated failure.
int allocationsBeforeFailure = -1;

bool SimulatedFailure() {
    const std::lock_guard<std::mutex> hold(allocatorLock);
    if (allocationsBeforeFailure < 0) return false;
    if (allocationsBeforeFailure == 0) return true;
    --allocationsBeforeFailure;
    return false;
}

std::uintptr_t RoundUp(std::uintptr_t value, std::uintptr_t unit) {
    return (value + unit - 1) / unit * unit;
}
std::uintptr_t RoundDown(std::uintptr_t value, std::uintptr_t unit) {
    return value / unit * unit;
}

// The whole pages within [from, to) go back to the system; advice on whole
// pages of our own mapping cannot fail.
void GiveBackPagesWithin(std::uintptr_t from, std::uintptr_t to) {
    const std::uintptr_t first = RoundUp(from, PageBytes);
    const std::uintptr_t end = RoundDown(to, PageBytes);
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

void* MapAnonymous(std::size_t bytes) {
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapping == MAP_FAILED ? nullptr : mapping;
}

// Populating in bulk holds the address space's lock for reading, call after
// call, and a thread that maps memory meanwhile (a new thread's stack and
// heap, a decoder's buffers) waits until the kernel hands the lock over, up
// to a scheduler tick: a 4 MP load's band decoders waited 6-7 ms of its 18.
// A page fault takes only its own mapping's lock. So where the load's other
// threads may run beside it, pages are faulted in one by one with a write
// that changes nothing; alone, in bulk, which costs less (64 MP on one core:
// 318 ms against 335).
#if defined(__x86_64__)
constexpr bool FaultingInByWrite = true;
void FaultInPage(std::uintptr_t page) {
    // Atomic, so a byte another thread writes meanwhile stays; in assembly,
    // which the thread sanitizer does not take for a race with that thread.
    asm volatile("lock orb $0, (%0)" : : "r"(page) : "memory");
}
#else
constexpr bool FaultingInByWrite = false;
void FaultInPage(std::uintptr_t) {}
#endif

// Fills the pages under [start, start + bytes). False only when the memory
// is not there; a kernel too old for the advice faults the pages in as they
// are written.
bool Populate(void* start, std::size_t bytes) {
    const std::uintptr_t first = RoundDown(reinterpret_cast<std::uintptr_t>(start), PageBytes);
    const std::uintptr_t end = RoundUp(reinterpret_cast<std::uintptr_t>(start) + bytes, PageBytes);
    if (FaultingInByWrite && ProcessorsAvailable() > 1) {
        for (std::uintptr_t page = first; page < end; page += PageBytes) FaultInPage(page);
        return true;
    }
    return madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0 || errno != ENOMEM;
}

// Behind a raster in a mapping of its own lies room of its size and a little
// more, reserved but inaccessible (neither charged nor touched) until it is
// cut into tiles in place: tiles shifted by a band need that much.
constexpr std::size_t InPlaceHeadroomBytes = 256 * 1024;

std::uint8_t* OwnMappingRaster(std::size_t total, bool populated) {
    const std::size_t usable = RoundUp(total, PageBytes);
    if (usable < total || usable > std::numeric_limits<std::size_t>::max() / 2 - InPlaceHeadroomBytes) return nullptr;
    // Under a limit of the address space the room may not be had: then the
    // raster goes without.
    std::size_t length = usable + RoundUp(usable + InPlaceHeadroomBytes, PageBytes);
    void* mapping = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        length = usable;
        mapping = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (mapping == MAP_FAILED) return nullptr;
    if (mprotect(mapping, usable, PROT_READ | PROT_WRITE) != 0 || (populated && !Populate(mapping, total))) {
        // Unmapping a range we mapped ourselves cannot fail.
        (void)munmap(mapping, length);
        return nullptr;
    }
    *static_cast<RasterHeader*>(mapping) = RasterHeader{length, nullptr, 0};
    return static_cast<std::uint8_t*>(mapping);
}

// A slab is carved from the front only, so a released raster's space is never
// used again: its whole pages go back to the system at once, and the slab
// itself with its last raster.
void ReleaseSlabRaster(const RasterHeader& header, std::uint8_t* block) {
    Slab* slab = header.slab;
    {
        const std::lock_guard<std::mutex> hold(allocatorLock);
        if (--slab->live == 0) {
            if (slab == currentSlab) currentSlab = nullptr;
            // Unmapping a range we mapped ourselves cannot fail.
            (void)munmap(slab, slab->bytes);
            return;
        }
    }
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    GiveBackPagesWithin(start, start + header.carvedBytes);
}

std::uint8_t* SlabRaster(std::size_t total, bool populated) {
    const std::size_t carved = RoundUp(total, CacheLineBytes);
    std::uint8_t* block = nullptr;
    Slab* slab = nullptr;
    std::size_t populateFrom = 0;
    std::size_t populateTo = 0;
    {
        const std::lock_guard<std::mutex> hold(allocatorLock);
        if (currentSlab == nullptr || currentSlab->used + carved > SlabBytes) {
            void* mapping = MapAnonymous(SlabBytes);
            if (mapping == nullptr) return nullptr;
            // The slab it replaces goes when its last raster does.
            currentSlab = static_cast<Slab*>(mapping);
            *currentSlab = Slab{CacheLineBytes, 0, 0, SlabBytes, nullptr};
        }
        slab = currentSlab;
        block = reinterpret_cast<std::uint8_t*>(slab) + slab->used;
        slab->used += carved;
        ++slab->live;
        if (populated && slab->used > slab->populated) {
            populateFrom = std::max(slab->populated, slab->used - carved);
            populateTo = std::min(SlabBytes, std::max(slab->used, slab->populated + SlabPopulateStepBytes));
            slab->populated = populateTo;
        }
    }
    const RasterHeader header{0, slab, carved};
    auto* base = reinterpret_cast<std::uint8_t*>(slab);
    if (populateTo > populateFrom && !Populate(base + populateFrom, populateTo - populateFrom)) {
        ReleaseSlabRaster(header, block);
        return nullptr;
    }
    *reinterpret_cast<RasterHeader*>(block) = header;
    return block;
}

std::uint8_t* HeapRaster(std::size_t total) {
    void* block = std::malloc(total);
    if (block == nullptr) return nullptr;
    *static_cast<RasterHeader*>(block) = RasterHeader{0, nullptr, 0};
    return static_cast<std::uint8_t*>(block);
}

constexpr std::int32_t HeaderBytes = 64;
constexpr ULONG MonochromePaletteEntries = 2;
constexpr ULONG GreyPaletteEntries = 256;

void FillMonochromePalette(RGB2* palette) {
    palette[0] = RGB2{255, 255, 255, 0};
    palette[1] = RGB2{0, 0, 0, 0};
}

void FillGreyPalette(RGB2* palette) {
    for (ULONG i = 0; i < GreyPaletteEntries; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        palette[i] = RGB2{level, level, level, 0};
    }
}

// Depths the window system draws; any other depth gets the fixed fields only.
struct HeaderLayout {
    std::int32_t bitsPerPixel;
    ULONG paletteEntries;
    void (*fillPalette)(RGB2* palette);
};

constexpr HeaderLayout HeaderLayouts[] = {
    {1, MonochromePaletteEntries, FillMonochromePalette},
    {8, GreyPaletteEntries, FillGreyPalette},
    {24, 0, nullptr},
    {32, 0, nullptr},
};

const HeaderLayout* FindHeaderLayout(std::int32_t bitsPerPixel) {
    for (const HeaderLayout& layout : HeaderLayouts)
        if (layout.bitsPerPixel == bitsPerPixel) return &layout;
    return nullptr;
}

}  // namespace

std::int32_t RowStride(std::int32_t bitsPerPixel, std::int32_t width) {
    if (bitsPerPixel < 0 || width < 0) return 0;
    const std::int64_t stride = (static_cast<std::int64_t>(bitsPerPixel) * width + 31) / 32 * 4;
    if (stride > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::int32_t>(stride);
}

namespace {

std::uint8_t* NewRaster(std::size_t bytes, bool populated) {
    if (SimulatedFailure()) return nullptr;
    if (bytes > std::numeric_limits<std::size_t>::max() - RasterHeaderBytes) return nullptr;
    const std::size_t total = RasterHeaderBytes + bytes;
    std::uint8_t* block = nullptr;
    if ((SanitizerBuild && !mappedRastersForced) || bytes < SlabRasterMinBytes)
        block = HeapRaster(total);
    else if (bytes < OwnMappingMinBytes)
        block = SlabRaster(total, populated);
    else
        block = OwnMappingRaster(total, populated);
    return block == nullptr ? nullptr : block + RasterHeaderBytes;
}

}  // namespace

std::uint8_t* AllocateRaster(std::size_t bytes) {
    return NewRaster(bytes, true);
}

std::uint8_t* AllocateRasterUnpopulated(std::size_t bytes) {
    return NewRaster(bytes, false);
}

namespace {
// Steps small enough that the writer, a few rows behind, rarely faults itself.
constexpr std::size_t PopulateStepBytes = 1024 * 1024;
}  // namespace

struct RasterPopulator::Thread {
    WorkerThread thread;
};

bool RasterPopulator::Start(std::uint8_t* bits, std::size_t bytes) {
    Finish();
    thread_ = new (std::nothrow) Thread;
    if (thread_ == nullptr) return false;
    try {
        thread_->thread = WorkerThread([bits, bytes] {
            for (std::size_t end = bytes; end > 0;) {
                const std::size_t start = end > PopulateStepBytes ? end - PopulateStepBytes : 0;
                PopulateRaster(bits + start, end - start);
                end = start;
            }
        });
    } catch (const std::system_error&) {
        delete thread_;
        thread_ = nullptr;
        return false;
    }
    return true;
}

void RasterPopulator::Finish() {
    if (thread_ == nullptr) return;
    thread_->thread.join();
    delete thread_;
    thread_ = nullptr;
}

void PopulateRaster(std::uint8_t* bits, std::size_t bytes) {
    // Without the memory the pages fault in as they are written, as they
    // would have without this.
    if (bits != nullptr) (void)Populate(bits, bytes);
}

void ReleaseRaster(std::uint8_t* bits) {
    if (bits == nullptr) return;
    std::uint8_t* block = bits - RasterHeaderBytes;
    const RasterHeader header = HeaderOf(bits);
    if (header.slab != nullptr)
        ReleaseSlabRaster(header, block);
    else if (header.mappedBytes != 0)
        (void)munmap(block, header.mappedBytes);  // ours: cannot fail
    else
        std::free(block);
}

void GiveBackRasterPages(std::uint8_t* bits, std::size_t from, std::size_t to) {
    if (bits == nullptr || from >= to) return;
    const RasterHeader& header = HeaderOf(bits);
    if (header.slab == nullptr && header.mappedBytes == 0) return;
    const auto start = reinterpret_cast<std::uintptr_t>(bits);
    GiveBackPagesWithin(start + from, start + to);
}

std::size_t CarvedRasterBytes(std::size_t bytes) {
    return RoundUp(RasterHeaderBytes + bytes, CacheLineBytes);
}

std::size_t RasterRoomInPlace(const std::uint8_t* bits) {
    if (bits == nullptr) return 0;
    const RasterHeader& header = HeaderOf(bits);
    return header.slab == nullptr && header.mappedBytes != 0 ? header.mappedBytes - RasterHeaderBytes : 0;
}

bool OpenRoomInPlace(std::uint8_t* bits, std::size_t from, std::size_t to) {
    if (SimulatedFailure()) return false;
    if (from > to || to > RasterRoomInPlace(bits)) return false;
    if (from == to) return true;
    const std::uintptr_t first = RoundDown(reinterpret_cast<std::uintptr_t>(bits + from), PageBytes);
    const std::uintptr_t end = RoundUp(reinterpret_cast<std::uintptr_t>(bits + to), PageBytes);
    return mprotect(reinterpret_cast<void*>(first), end - first, PROT_READ | PROT_WRITE) == 0;
}

bool PopulateRoomInPlace(std::uint8_t* bits, std::size_t from, std::size_t to) {
    return to <= from || Populate(bits + from, to - from);
}

std::uint8_t* CarveRasterInPlace(std::uint8_t* bits, std::size_t offset, std::size_t bytes) {
    std::uint8_t* block = bits + offset;
    *reinterpret_cast<RasterHeader*>(block) =
        RasterHeader{0, reinterpret_cast<Slab*>(bits - RasterHeaderBytes), CarvedRasterBytes(bytes)};
    return block + RasterHeaderBytes;
}

void CloseRoomInPlace(std::uint8_t* bits, std::size_t count, std::size_t from, std::size_t to) {
    std::uint8_t* mapping = bits - RasterHeaderBytes;
    const std::size_t length = HeaderOf(bits).mappedBytes;
    if (count == 0) {
        (void)munmap(mapping, length);  // ours: cannot fail
        return;
    }
    *reinterpret_cast<Slab*>(mapping) = Slab{length, count, length, length, nullptr};
    // The slab's own page stays.
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    GiveBackPagesWithin(start + CacheLineBytes, reinterpret_cast<std::uintptr_t>(bits + from));
    GiveBackPagesWithin(reinterpret_cast<std::uintptr_t>(bits + to), start + length);
}

void SetRasterAllocationFailure(int afterNAllocations) {
    const std::lock_guard<std::mutex> hold(allocatorLock);
    allocationsBeforeFailure = afterNAllocations;
}

void SetMappedRastersInSanitizerBuilds(bool mapped) {
    mappedRastersForced = mapped;
}

namespace {

// A header and the entries that hold it: the tiles of a sheet all have one
// shape, and one header serves them all. The header comes first, so that a
// pointer to it is one to the record. Only the thread that owns the frame
// table makes, shares and releases headers.
struct SharedHeader {
    BITMAPINFO2 info;
    int holders;
};
static_assert(std::is_standard_layout_v<SharedHeader>);

SharedHeader* RecordOf(BITMAPINFO2* header) {
    return reinterpret_cast<SharedHeader*>(header);
}

}  // namespace

BITMAPINFO2* CreateBitmapHeader(const FrameEntry& entry) {
    // 1. The layout of this depth; none for a depth without one.
    const HeaderLayout* layout = FindHeaderLayout(entry.bitsPerPixel);
    // 2. Value-initialised: every field not set below is 0.
    auto* record = new (std::nothrow) SharedHeader{BITMAPINFO2{}, 1};
    if (record == nullptr) return nullptr;
    BITMAPINFO2* info = &record->info;
    // 3. The size and the palette's size; a depth without a layout stops here.
    BITMAPINFOHEADER2& header = info->header;
    header.cbFix = HeaderBytes;
    header.cx = static_cast<ULONG>(entry.width);
    header.cy = static_cast<ULONG>(entry.height);
    if (layout == nullptr) return info;
    header.cclrUsed = layout->paletteEntries;
    header.cclrImportant = layout->paletteEntries;
    // 4. The palette (white and black for 1 bit, the grey ramp for 8), the plane and the depth.
    if (layout->fillPalette != nullptr) layout->fillPalette(info->argbColor);
    header.cPlanes = 1;
    header.cBitCount = static_cast<USHORT>(layout->bitsPerPixel);
    return info;
}

BITMAPINFO2* ShareBitmapHeader(BITMAPINFO2* header) {
    if (header != nullptr) ++RecordOf(header)->holders;
    return header;
}

void ReleaseBitmapHeader(BITMAPINFO2* header) {
    if (header == nullptr) return;
    SharedHeader* record = RecordOf(header);
    if (--record->holders == 0) delete record;
}

void EnsureDefaultPicture() {
    // 1. Made once.
    if (DefaultPicture.header != nullptr) return;
    // 2. The pixels are constant data; nothing ever writes through the
    // record's pointer (only the frame table's rasters are turned or corrected).
    DefaultPicture.bits = const_cast<std::uint8_t*>(DefaultPicturePixels);
    DefaultPicture.bitsPerPixel = 24;
    DefaultPicture.width = DefaultPictureWidth;
    DefaultPicture.height = DefaultPictureHeight;
    DefaultPicture.stride = RowStride(DefaultPicture.bitsPerPixel, DefaultPicture.width);
    DefaultPicture.header = CreateBitmapHeader(DefaultPicture);
}

namespace {

// A slab's count once the rasters released together left none in it.
constexpr std::size_t SlabGone = std::numeric_limits<std::size_t>::max();

// The rasters of a table, up to its terminator, released together: released
// one by one, each tile of a slab that stays gave its pages back on its own,
// a system call and, after worker threads ran, a flush of their processors'
// address caches each (256 tiles of a 1 MP sheet: 1.3 ms). Here the tiles
// next to each other in a slab that stays give their pages back in one go,
// and a slab they leave empty is unmapped once.
void ReleaseTableRasters(const FrameEntry* table) {
    // 1. Under the lock, every slab loses its rasters; the slabs left empty
    // are listed, and no longer carved from.
    Slab* gone = nullptr;
    {
        const std::lock_guard<std::mutex> hold(allocatorLock);
        for (const FrameEntry* entry = table; entry->bits != nullptr; ++entry)
            if (Slab* slab = HeaderOf(entry->bits).slab; slab != nullptr) --slab->live;
        for (const FrameEntry* entry = table; entry->bits != nullptr; ++entry) {
            Slab* slab = HeaderOf(entry->bits).slab;
            if (slab == nullptr || slab->live != 0) continue;
            slab->live = SlabGone;
            slab->nextGone = gone;
            gone = slab;
            if (slab == currentSlab) currentSlab = nullptr;
        }
    }
    // 2. Rasters of their own go as ever; in the slabs that stay, each run of
    // neighbouring rasters gives back the whole pages it covers.
    std::uintptr_t runStart = 0;
    std::uintptr_t runEnd = 0;
    const auto giveBack = [&] {
        GiveBackPagesWithin(runStart, runEnd);
        runStart = runEnd = 0;
    };
    for (const FrameEntry* entry = table; entry->bits != nullptr; ++entry) {
        std::uint8_t* block = entry->bits - RasterHeaderBytes;
        const RasterHeader header = HeaderOf(entry->bits);
        if (header.slab == nullptr) {
            ReleaseRaster(entry->bits);
            continue;
        }
        if (header.slab->live == SlabGone) continue;
        const auto start = reinterpret_cast<std::uintptr_t>(block);
        if (start != runEnd) giveBack();
        if (runStart == 0) runStart = start;
        runEnd = start + header.carvedBytes;
    }
    giveBack();
    // 3. The empty slabs, each once.
    while (gone != nullptr) {
        Slab* next = gone->nextGone;
        // Unmapping a range we mapped ourselves cannot fail.
        (void)munmap(gone, gone->bytes);
        gone = next;
    }
}

}  // namespace

void FreeFrames() {
    // 1. Nothing loaded, nothing to free.
    if (FrameTable == nullptr) return;
    // 2. Pixels together, then headers: every entry before the terminator has
    // its pixels, but a header that could not be rebuilt after a turn leaves a
    // null header in the middle, and a walk that stopped there would lose the
    // headers of the entries after it.
    ReleaseTableRasters(FrameTable);
    for (FrameEntry* entry = FrameTable; entry->bits != nullptr; ++entry) ReleaseBitmapHeader(entry->header);
    // 3. The table itself, and the name of the picture it showed.
    delete[] FrameTable;
    FrameTable = nullptr;
    FrameTableTiles = 0;
    ShownAnimationPath.clear();
}
