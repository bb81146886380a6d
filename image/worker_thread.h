// The image pipeline's worker threads. A new thread may be queued on the
// processor of the thread that made it, which is busy decoding, and wait
// there until the scheduler's balancing moves it: 1.6-3.2 ms for a third of
// the starts after the processors sat idle (measured on Linux 7.3), longer
// than the work of a small sheet's band. So a worker starts on one of the
// other processors the process may run on, and may then run on any of them.
#pragma once

#include <pthread.h>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class WorkerThread {
public:
    WorkerThread() noexcept = default;
    // Starts f(args...); throws std::system_error when no thread is had, as
    // std::thread does.
    template <class F, class... Args>
    requires(!std::same_as<std::remove_cvref_t<F>, WorkerThread>) explicit WorkerThread(F&& f, Args&&... args)
        : WorkerThread(std::make_unique<std::function<void()>>(
              std::bind_front(std::forward<F>(f), std::forward<Args>(args)...))) {}
    ~WorkerThread();
    WorkerThread(WorkerThread&& other) noexcept;
    WorkerThread& operator=(WorkerThread&& other) noexcept;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    bool joinable() const noexcept { return started_; }
    void join();

private:
    explicit WorkerThread(std::unique_ptr<std::function<void()>> work);

    pthread_t handle_{};
    bool started_ = false;
};
