// The beat on the real window system (Xvfb in bench/run): from the timer
// message to the tile's pixels presented, against drawing a ready
// Format_RGB32 image of the same size in the same widget; the pace of the
// timer over hundreds of beats; and the allocations a beat makes.
//
// KAL_BENCH_PACE_BEATS=N shortens the pace runs (500 beats by default; at
// 500 ms that alone takes over four minutes).
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/playback.h"
#include "app/zoom.h"
#include "bench/bench_sheets.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "ui/background.h"
#include "ui/placement.h"
#include "ui/preview_settings.h"
#include "ui/qt/testing/qt_face_testing.h"
#include "ui/settings.h"

// ---- Counting allocations: every malloc of the process, Qt's included ----

namespace {
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationsCounted{0};
}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAL_BENCH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KAL_BENCH_SANITIZED 1
#endif

#ifndef KAL_BENCH_SANITIZED
// The sanitizers bring their own allocator; elsewhere glibc's entry points
// stand behind these.
namespace {
inline void NoteAllocation() {
    if (countingAllocations.load(std::memory_order_relaxed)) allocationsCounted.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) noexcept {
    NoteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    NoteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) noexcept {
    NoteAllocation();
    return __libc_realloc(block, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    NoteAllocation();
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    NoteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
    NoteAllocation();
    void* got = __libc_memalign(alignment, size);
    if (got == nullptr) return ENOMEM;
    *block = got;
    return 0;
}
}
constexpr bool AllocationsCounted = true;
#else
constexpr bool AllocationsCounted = false;
#endif

namespace {

constexpr const char* TimedClientClass = "HauptfensterTimed";
constexpr int SettleMs = 300;         // for the first expose to reach the screen
constexpr int NoTimerBeatMs = 20000;  // re-arms far enough away not to fire while measured
constexpr int PaceDefaultBeats = 500;

double Milliseconds(qint64 nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// The median of the ratios of samples taken side by side (a[i] with b[i]),
// so that both met the same moment of the machine.
double PairedRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (b[i] > 0) ratios.push_back(a[i] / b[i]);
    return Percentile(ratios, 0.5);
}

// One face for the whole run: it owns the QApplication.
QtWindowSystem& Face() {
    static int argc = 1;
    static char name[] = "kal_bench";
    static char* argv[] = {name, nullptr};
    static QtWindowSystem face(argc, argv);
    return face;
}

// Puts the Qt face in place for one benchmark (others may use the fake).
class QtFaceInPlace {
public:
    QtFaceInPlace() : previous_(InstalledWindowSystem()) { InstallWindowSystem(&Face()); }
    ~QtFaceInPlace() { InstallWindowSystem(previous_); }
    QtFaceInPlace(const QtFaceInPlace&) = delete;
    QtFaceInPlace& operator=(const QtFaceInPlace&) = delete;

private:
    WindowSystem* previous_;
};

void Settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The main window as start-up builds it, with the sheet loaded at creation,
// fitted and shown at the lower-left corner of the screen.
class PlayingWindow {
public:
    PlayingWindow(const std::string& sheet, const char* clientClass, PFNWP procedure, int zoom = 1) {
        SetDefaultParameters(CurrentParameters);
        Preview.zoomFactor = zoom;
        SetInitialSettings(Settings);
        Settings.autoLoad = 1;
        Settings.showSettings = 0;
        Settings.searchForKLA = 0;
        SetInitialPlaybackState(Playback);
        std::snprintf(LoadPath, LoadPathCapacity, "%s", sheet.c_str());
        TheMainWindow = MainWindow{};
        TheMainWindow.anchor = WinInitialize(0);
        WinRegisterClass(TheMainWindow.anchor, clientClass, procedure, CS_SIZEREDRAW, 0);
        QueryScreenSize();
        ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_BORDER | FCF_SHELLPOSITION | FCF_TASKLIST |
                      FCF_ACCELTABLE | FCF_HIDEBUTTON;
        HWND client = nullptr;
        TheMainWindow.frame =
            WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, clientClass, "Kalimbrosa Animation", 0, 0, 1, &client);
        TheMainWindow.client = client;
        loaded_ = FrameTable != nullptr && FrameTable[0].bits != nullptr;
        if (!loaded_) return;
        FitFrameToPicture(client, FrameTable[0]);
        WinSetWindowPos(TheMainWindow.frame, HWND_TOP, 0, 0, 0, 0, SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
        Settle(SettleMs);
    }
    ~PlayingWindow() {
        WinStopTimer(TheMainWindow.anchor, TheMainWindow.client, FrameTimerId);
        WinDestroyWindow(TheMainWindow.frame);
        FreeFrames();
        TheMainWindow = MainWindow{};
        SetInitialPreviewSettings(Preview);
        QCoreApplication::processEvents();
    }
    PlayingWindow(const PlayingWindow&) = delete;
    PlayingWindow& operator=(const PlayingWindow&) = delete;

    bool loaded() const { return loaded_; }
    QWidget* client() const { return QtWidgetOf(Face(), TheMainWindow.client); }

private:
    bool loaded_ = false;
};

// Reads one pixel back from the X server. The round trip also waits until
// the server has carried out everything sent before it.
QRgb ScreenPixel(const QPoint& global) {
    const QPixmap grab = QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1);
    return grab.toImage().pixel(0, 0) | 0xFF000000u;
}

constexpr int AlphaBits = 32;

// c over b with straight alpha a, as the client composites it.
int Over(int colour, int under, int alpha) {
    return (colour * alpha + under * (255 - alpha) + 127) / 255;
}

// The colour of tile `index` at (x, y) of its own, counted from the top; a
// 32-bit tile's over the checkerboard, whose squares count from the client's
// lower-left corner, where the tile's is.
QRgb TilePixel(int index, int x, int yFromTop) {
    const FrameEntry& tile = FrameTable[index];
    const int yFromBottom = tile.height - 1 - yFromTop;
    const std::uint8_t* p =
        tile.bits + static_cast<std::ptrdiff_t>(yFromBottom) * tile.stride + x * (tile.bitsPerPixel / 8);
    if (tile.bitsPerPixel != AlphaBits) return qRgb(p[2], p[1], p[0]);
    const BackgroundFill fill = UnderPictureFill();
    const bool even = (x / CheckerSquarePixels + yFromBottom / CheckerSquarePixels) % 2 == 0;
    const std::uint32_t under = even ? fill.even : fill.odd;
    return qRgb(Over(p[2], static_cast<int>(under >> 16 & 0xFF), p[3]),
                Over(p[1], static_cast<int>(under >> 8 & 0xFF), p[3]),
                Over(p[0], static_cast<int>(under & 0xFF), p[3]));
}

// A tile taller than the screen allows is cut at the client's top: the
// client's row y shows the tile's row y + (tile height - client height).
int TileRowAt(int clientRow, int clientHeight) {
    return clientRow + FrameTable[0].height - clientHeight;
}

// Draws a ready image instead of what the client would paint, while set.
class ReadyImagePainter : public QObject {
public:
    const QImage* image = nullptr;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (image == nullptr || event->type() != QEvent::Paint) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Lower-left corner on the client's, as the tiles are drawn.
        QPainter painter(widget);
        painter.drawImage(QPoint(0, widget->height() - image->height()), *image);
        return true;
    }
};

QImage ReadyImage(int index) {
    const FrameEntry& tile = FrameTable[index];
    QImage image(tile.width, tile.height, QImage::Format_RGB32);
    for (int y = 0; y < tile.height; ++y)
        for (int x = 0; x < tile.width; ++x) image.setPixel(x, y, TilePixel(index, x, y));
    return image;
}

struct Timings {
    std::vector<double> ms;
    bool allShown = true;
};

struct BeatProbe {
    HWND client = nullptr;
    QWidget* widget = nullptr;
    QPoint at;        // in the client
    QPoint global;    // on the screen
    int tileRow = 0;  // the tile's row that shows at `at`
};

// One beat as the timer delivers it, until its pixels are on the screen.
// Returns the most allocations it made.
long MeasureBeat(const BeatProbe& probe, Timings& timings) {
    QElapsedTimer clock;
    clock.start();
    allocationsCounted = 0;
    countingAllocations = true;
    ClientWindowProc(probe.client, WM_TIMER, MPFROMSHORT(FrameTimerId), 0);
    countingAllocations = false;
    const long allocations = allocationsCounted.load();
    const QRgb shown = ScreenPixel(probe.global);
    timings.ms.push_back(Milliseconds(clock.nsecsElapsed()));
    const int index = DisplayTileIndex(Playback, CurrentParameters);
    timings.allShown = timings.allShown && shown == TilePixel(index, probe.at.x(), probe.tileRow);
    return allocations;
}

// The same widget drawing a ready Format_RGB32 image of the tile's size.
void MeasureReadyImage(const BeatProbe& probe, ReadyImagePainter& painter, const QImage& image, Timings& timings) {
    QElapsedTimer clock;
    painter.image = &image;
    clock.start();
    probe.widget->repaint();
    const QRgb shown = ScreenPixel(probe.global);
    timings.ms.push_back(Milliseconds(clock.nsecsElapsed()));
    painter.image = nullptr;
    timings.allShown = timings.allShown && shown == image.pixel(probe.at.x(), probe.tileRow);
}

// The beat with Qt's repaint held back: the program's own work, the copy
// into the kept surface included. Returns its allocations.
long MeasureUnpresentedBeat(const BeatProbe& probe, Timings& timings) {
    QElapsedTimer clock;
    probe.widget->setUpdatesEnabled(false);
    clock.start();
    allocationsCounted = 0;
    countingAllocations = true;
    ClientWindowProc(probe.client, WM_TIMER, MPFROMSHORT(FrameTimerId), 0);
    countingAllocations = false;
    timings.ms.push_back(Milliseconds(clock.nsecsElapsed()));
    probe.widget->setUpdatesEnabled(true);
    return allocationsCounted.load();
}

// What re-arming the timer allocates by itself: Qt registers every timer it
// starts anew.
long TimerReArmAllocations(HWND client) {
    allocationsCounted = 0;
    countingAllocations = true;
    WinStopTimer(TheMainWindow.anchor, client, FrameTimerId);
    WinStartTimer(TheMainWindow.anchor, client, FrameTimerId, NoTimerBeatMs);
    countingAllocations = false;
    return allocationsCounted.load();
}

void BM_Beat(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int rounds = size >= 2048 ? 60 : 300;
    QtFaceInPlace face;
    PlayingWindow window(bench::SheetPath({2 * size, size, 2, 1}), ClientClassName, ClientWindowProc);
    if (!window.loaded()) {
        state.SkipWithError("the sheet did not load");
        return;
    }
    CurrentParameters.intervalMs = NoTimerBeatMs;
    BeatProbe probe;
    probe.client = TheMainWindow.client;
    probe.widget = window.client();
    // A pixel inside what the screen shows of the client.
    probe.at = QPoint(std::min(probe.widget->width(), size) / 2, probe.widget->height() / 2);
    probe.global = probe.widget->mapToGlobal(probe.at);
    probe.tileRow = TileRowAt(probe.at.y(), probe.widget->height());

    Timings beat, ready, unpresented;
    long beatAllocations = 0, ownAllocations = 0, timerAllocations = 0;
    const QImage images[2] = {ReadyImage(0), ReadyImage(1)};
    ReadyImagePainter painter;
    probe.widget->installEventFilter(&painter);
    for (auto _ : state) {
        // Side by side, so that both meet the same machine and caches.
        for (int i = 0; i < rounds; ++i) {
            beatAllocations = std::max(beatAllocations, MeasureBeat(probe, beat));
            MeasureReadyImage(probe, painter, images[i % 2], ready);
            const long own = MeasureUnpresentedBeat(probe, unpresented) - TimerReArmAllocations(probe.client);
            ownAllocations = std::max(ownAllocations, own);
        }
        for (int i = 0; i < 20; ++i) timerAllocations = std::max(timerAllocations, TimerReArmAllocations(probe.client));
    }
    probe.widget->removeEventFilter(&painter);

    const std::string name = std::to_string(size);
    const double beatMedian = Percentile(beat.ms, 0.5);
    const double readyMedian = Percentile(ready.ms, 0.5);
    state.counters["beat_" + name + "_median_ms"] = beatMedian;
    state.counters["beat_" + name + "_p99_ms"] = Percentile(beat.ms, 0.99);
    state.counters["ready_" + name + "_median_ms"] = readyMedian;
    state.counters["ready_" + name + "_p99_ms"] = Percentile(ready.ms, 0.99);
    state.counters["beat_" + name + "_unpresented_median_ms"] = Percentile(unpresented.ms, 0.5);
    state.counters["beat_" + name + "_ratio"] = PairedRatio(beat.ms, ready.ms);
    state.counters["client_" + name + "_pixels"] = static_cast<double>(probe.widget->width()) * probe.widget->height();
    // Allocations, the most of any one beat: all of them, Qt's repaint
    // included; Qt's timer re-arm alone; and the program's own share.
    if (AllocationsCounted) {
        state.counters["beat_" + name + "_allocations"] = static_cast<double>(beatAllocations);
        state.counters["beat_" + name + "_qt_timer_allocations"] = static_cast<double>(timerAllocations);
        state.counters["beat_" + name + "_own_allocations"] = static_cast<double>(ownAllocations);
    }
    if (!beat.allShown || !ready.allShown) state.SkipWithError("a drawn tile did not reach the screen");
    if (AllocationsCounted && ownAllocations != 0) state.SkipWithError("a beat allocated memory of its own");
}
BENCHMARK(BM_Beat)->Arg(64)->Arg(512)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The zoomed beat ----

// A 128 x 128 tile at 4 x fills the client of a 512 x 512 tile at 1 x: both
// beats write the same pixels, the zoomed one from a sixteenth of the source.
// Phases alternate, so that both meet the same machine.
constexpr int ZoomedTile = 128;
constexpr int ZoomFactor = 4;
constexpr int PlainTile = ZoomedTile * ZoomFactor;
constexpr int ZoomPhases = 4;
constexpr int ZoomRoundsPerPhase = 100;

struct ZoomPhase {
    Timings beat, unpresented;
    long ownAllocations = 0;
};

// Turns the loaded tiles into 32-bit ones with every alpha from 0 to 255
// across them, so that nearly every pixel is blended: the costliest sprite.
bool GiveTilesAlpha() {
    for (std::int32_t i = 0; i < FrameTableTiles; ++i) {
        FrameEntry& tile = FrameTable[i];
        FrameEntry alpha = tile;
        alpha.bitsPerPixel = AlphaBits;
        alpha.stride = RowStride(AlphaBits, tile.width);
        alpha.bits = AllocateRaster(static_cast<std::size_t>(alpha.stride) * static_cast<std::size_t>(tile.height));
        // The 24-bit header has no palette either; only its depth differs.
        alpha.header = CreateBitmapHeader(tile);
        if (alpha.bits == nullptr || alpha.header == nullptr) return false;
        alpha.header->header.cBitCount = AlphaBits;
        for (int y = 0; y < tile.height; ++y) {
            const std::uint8_t* from = tile.bits + static_cast<std::ptrdiff_t>(y) * tile.stride;
            std::uint8_t* to = alpha.bits + static_cast<std::ptrdiff_t>(y) * alpha.stride;
            for (int x = 0; x < tile.width; ++x) {
                std::memcpy(to + 4 * x, from + 3 * x, 3);
                to[4 * x + 3] = static_cast<std::uint8_t>((7 * x + 13 * y) % 256);
            }
        }
        ReleaseRaster(tile.bits);
        ReleaseBitmapHeader(tile.header);
        tile = alpha;
    }
    WinInvalidateRect(TheMainWindow.client, nullptr, 0);
    Settle(SettleMs);
    return true;
}

bool RunBeats(int tile, int zoom, ZoomPhase& phase, bool withAlpha = false) {
    PlayingWindow window(bench::SheetPath({2 * tile, tile, 2, 1}), ClientClassName, ClientWindowProc, zoom);
    if (!window.loaded()) return false;
    if (withAlpha && !GiveTilesAlpha()) return false;
    CurrentParameters.intervalMs = NoTimerBeatMs;
    BeatProbe probe;
    probe.client = TheMainWindow.client;
    probe.widget = window.client();
    // Where the zoomed beat's squares meet, so that a misplaced square shows.
    probe.at = QPoint(probe.widget->width() / 2 + 1, probe.widget->height() / 2 + 1);
    probe.global = probe.widget->mapToGlobal(probe.at);
    for (int i = 0; i < ZoomRoundsPerPhase; ++i) {
        // MeasureBeat compares against the tile's own pixel: at a zoom that
        // is the pixel the square stands for.
        probe.tileRow = probe.at.y() / zoom;
        const BeatProbe sourceProbe{probe.client, probe.widget, QPoint(probe.at.x() / zoom, probe.at.y()), probe.global,
                                    probe.tileRow};
        MeasureBeat(sourceProbe, phase.beat);
        const long own = MeasureUnpresentedBeat(probe, phase.unpresented) - TimerReArmAllocations(probe.client);
        phase.ownAllocations = std::max(phase.ownAllocations, own);
    }
    return true;
}

// Runs a pair of phases ZoomPhases times, so that both meet the same
// machine; a sheet that does not load fails the benchmark.
template <typename Pair>
bool RunPhasesAlternately(benchmark::State& state, const Pair& pair) {
    for (auto _ : state) {
        for (int i = 0; i < ZoomPhases; ++i) {
            if (!pair()) {
                state.SkipWithError("the sheet did not load");
                return false;
            }
        }
    }
    return true;
}

void BM_ZoomedBeat(benchmark::State& state) {
    QtFaceInPlace face;
    ZoomPhase zoomed, plain;
    const auto pair = [&] { return RunBeats(PlainTile, 1, plain) && RunBeats(ZoomedTile, ZoomFactor, zoomed); };
    if (!RunPhasesAlternately(state, pair)) return;
    const double zoomedMedian = Percentile(zoomed.beat.ms, 0.5);
    const double plainMedian = Percentile(plain.beat.ms, 0.5);
    const double zoomedOwn = Percentile(zoomed.unpresented.ms, 0.5);
    const double plainOwn = Percentile(plain.unpresented.ms, 0.5);
    state.counters["zoom_4x_128_beat_median_ms"] = zoomedMedian;
    state.counters["zoom_4x_128_beat_p99_ms"] = Percentile(zoomed.beat.ms, 0.99);
    state.counters["zoom_1x_512_beat_median_ms"] = plainMedian;
    state.counters["zoom_4x_128_unpresented_median_ms"] = zoomedOwn;
    state.counters["zoom_1x_512_unpresented_median_ms"] = plainOwn;
    // Target: at most 2.
    // The phases alternate, the same number of beats in each: beat i of one
    // pairs with beat i of the other.
    state.counters["zoom_4x_128_vs_1x_512_beat_ratio"] = PairedRatio(zoomed.beat.ms, plain.beat.ms);
    state.counters["zoom_4x_128_vs_1x_512_unpresented_ratio"] =
        PairedRatio(zoomed.unpresented.ms, plain.unpresented.ms);
    if (AllocationsCounted) state.counters["zoom_4x_128_own_allocations"] = static_cast<double>(zoomed.ownAllocations);
    if (!zoomed.beat.allShown || !plain.beat.allShown) state.SkipWithError("a drawn tile did not reach the screen");
    if (AllocationsCounted && zoomed.ownAllocations != 0) state.SkipWithError("a zoomed beat allocated memory");
}
BENCHMARK(BM_ZoomedBeat)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The beat of a tile with alpha ----

// A 512 x 512 tile with alpha over the checkerboard against a 24-bit tile of
// the same size, phases alternating, so that both meet the same machine.
void BM_AlphaBeat(benchmark::State& state) {
    QtFaceInPlace face;
    SetInitialBackground(Background);
    ZoomPhase alpha, plain;
    const auto pair = [&] { return RunBeats(PlainTile, 1, plain) && RunBeats(PlainTile, 1, alpha, true); };
    if (!RunPhasesAlternately(state, pair)) return;
    const double alphaMedian = Percentile(alpha.beat.ms, 0.5);
    const double plainMedian = Percentile(plain.beat.ms, 0.5);
    const double alphaOwn = Percentile(alpha.unpresented.ms, 0.5);
    const double plainOwn = Percentile(plain.unpresented.ms, 0.5);
    state.counters["alpha_512_beat_median_ms"] = alphaMedian;
    state.counters["alpha_512_beat_p99_ms"] = Percentile(alpha.beat.ms, 0.99);
    state.counters["alpha_512_unpresented_median_ms"] = alphaOwn;
    state.counters["alpha_24bit_512_beat_median_ms"] = plainMedian;
    state.counters["alpha_24bit_512_unpresented_median_ms"] = plainOwn;
    // Target: at most 1.30. Beat i of one phase pairs with beat i of the other.
    state.counters["alpha_vs_24bit_512_beat_ratio"] = PairedRatio(alpha.beat.ms, plain.beat.ms);
    state.counters["alpha_vs_24bit_512_unpresented_ratio"] = PairedRatio(alpha.unpresented.ms, plain.unpresented.ms);
    if (AllocationsCounted) state.counters["alpha_512_own_allocations"] = static_cast<double>(alpha.ownAllocations);
    if (!alpha.beat.allShown || !plain.beat.allShown) state.SkipWithError("a drawn tile did not reach the screen");
    if (AllocationsCounted && alpha.ownAllocations != 0) state.SkipWithError("a beat with alpha allocated memory");
}
BENCHMARK(BM_AlphaBeat)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The pace ----

struct PaceLog {
    std::vector<qint64> starts;  // ns, when each beat began
    std::vector<qint64> ends;    // ns, when it returned
    std::size_t wanted = 0;
    QElapsedTimer clock;
};
PaceLog pace;

MRESULT TimedClientProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
    const bool beat = message == WM_TIMER && SHORT1FROMMP(mp1) == FrameTimerId && pace.starts.size() < pace.wanted;
    if (beat) pace.starts.push_back(pace.clock.nsecsElapsed());
    const MRESULT result = ClientWindowProc(window, message, mp1, mp2);
    if (beat) {
        pace.ends.push_back(pace.clock.nsecsElapsed());
        if (pace.starts.size() == pace.wanted) WinPostMsg(window, WM_QUIT, 0, 0);
    }
    return result;
}

std::size_t PaceBeats() {
    const char* text = std::getenv("KAL_BENCH_PACE_BEATS");
    const long beats = text != nullptr ? std::atol(text) : PaceDefaultBeats;
    return static_cast<std::size_t>(std::max(3L, beats));
}

// Step-to-step time minus (interval + beat): how late each beat came after
// the timer was re-armed at the end of the one before.
std::vector<double> PaceErrors(int intervalMs) {
    pace = PaceLog{};  // wants nothing yet: the beats of start-up do not count
    PlayingWindow window(bench::SheetPath({2 * 512, 512, 2, 1}), TimedClientClass, TimedClientProc);
    if (!window.loaded()) return {};
    pace.wanted = PaceBeats();
    pace.starts.reserve(pace.wanted);
    pace.ends.reserve(pace.wanted);
    CurrentParameters.intervalMs = intervalMs;
    pace.clock.start();
    WinStopTimer(TheMainWindow.anchor, TheMainWindow.client, FrameTimerId);
    WinStartTimer(TheMainWindow.anchor, TheMainWindow.client, FrameTimerId, static_cast<ULONG>(intervalMs));
    QMSG message{};
    while (WinGetMsg(TheMainWindow.anchor, &message, nullptr, 0, 0)) WinDispatchMsg(TheMainWindow.anchor, &message);

    std::vector<double> errors;
    for (std::size_t i = 1; i < pace.starts.size(); ++i)
        errors.push_back(Milliseconds(pace.starts[i] - pace.ends[i - 1]) - intervalMs);
    return errors;
}

void BM_Pace(benchmark::State& state) {
    QtFaceInPlace face;
    double worst = 0.0;
    for (auto _ : state) {
        for (int interval : {10, 100, 500}) {
            const std::vector<double> errors = PaceErrors(interval);
            if (errors.empty()) {
                state.SkipWithError("the sheet did not load");
                return;
            }
            std::vector<double> magnitudes;
            for (double error : errors) magnitudes.push_back(error < 0 ? -error : error);
            const std::string name = "pace_" + std::to_string(interval);
            const double p99 = Percentile(magnitudes, 0.99);
            state.counters[name + "_error_median_ms"] = Percentile(errors, 0.5);
            state.counters[name + "_error_p99_ms"] = p99;
            state.counters[name + "_error_max_ms"] = *std::max_element(magnitudes.begin(), magnitudes.end());
            worst = std::max(worst, p99);
        }
    }
    state.counters["pace_error_p99_ms"] = worst;
    state.counters["pace_beats"] = static_cast<double>(PaceBeats());
}
BENCHMARK(BM_Pace)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
