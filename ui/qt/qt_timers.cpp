// Timers: one Qt precise timer per (window, identifier), one WM_TIMER per
// time-out. Starting a running timer starts it anew with the new interval.
#include <QtCore/QTimerEvent>

#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_window_system.h"

namespace {
// A time-out of 0 would make Qt fire on every pass of the event loop.
constexpr ULONG ShortestTimeoutMs = 1;
}  // namespace

void TimerHost::timerEvent(QTimerEvent* event) {
    face_->OnTimerEvent(event->timerId());
}

ULONG QtWindowSystem::WinStartTimer(HAB, HWND window, ULONG timerId, ULONG timeoutMs) {
    WindowObject* object = Find(window);
    if (object == nullptr || timerId == 0) return 0;
    // Entries are kept and reused, so that the beat's stop and start do
    // not grow anything.
    TimerEntry* entry = nullptr;
    TimerEntry* freeEntry = nullptr;
    for (TimerEntry& timer : timers_) {
        if (timer.window == object && timer.id == timerId) entry = &timer;
        if (timer.window == nullptr && freeEntry == nullptr) freeEntry = &timer;
    }
    if (entry == nullptr) entry = freeEntry;
    if (entry == nullptr) {
        timers_.push_back(TimerEntry{nullptr, 0, 0});
        entry = &timers_.back();
    }
    if (entry->qtTimer != 0) timerHost_->killTimer(entry->qtTimer);
    entry->window = object;
    entry->id = timerId;
    const ULONG timeout = std::max(timeoutMs, ShortestTimeoutMs);
    entry->qtTimer = timerHost_->startTimer(std::chrono::milliseconds(timeout), Qt::PreciseTimer);
    if (entry->qtTimer == 0) {
        entry->window = nullptr;
        return 0;
    }
    return timerId;
}

BOOL QtWindowSystem::WinStopTimer(HAB, HWND window, ULONG timerId) {
    WindowObject* object = Find(window);
    if (object == nullptr) return 0;
    for (TimerEntry& timer : timers_) {
        if (timer.window != object || timer.id != timerId) continue;
        const bool running = timer.qtTimer != 0;
        if (running) timerHost_->killTimer(timer.qtTimer);
        timer.qtTimer = 0;
        return running ? 1 : 0;
    }
    return 0;
}

void QtWindowSystem::StopTimersOf(const WindowObject* window) {
    for (TimerEntry& timer : timers_) {
        if (timer.window != window) continue;
        if (timer.qtTimer != 0) timerHost_->killTimer(timer.qtTimer);
        timer = TimerEntry{nullptr, 0, 0};
    }
}

void QtWindowSystem::OnTimerEvent(int qtTimerId) {
    for (const TimerEntry& timer : timers_) {
        if (timer.qtTimer != qtTimerId) continue;
        Call(timer.window, WM_TIMER, MPFROMSHORT(static_cast<USHORT>(timer.id)), 0);
        return;
    }
}
