#include "image/worker_thread.h"

#include <sched.h>

#include <exception>
#include <system_error>

namespace {

struct Start {
    std::unique_ptr<std::function<void()>> work;
    cpu_set_t allowed;
    bool placed = false;
};

void* RunWorker(void* argument) noexcept {
    const std::unique_ptr<Start> start(static_cast<Start*>(argument));
    // Started elsewhere, it may now go wherever the process may.
    if (start->placed) (void)sched_setaffinity(0, sizeof start->allowed, &start->allowed);
    (*start->work)();
    return nullptr;
}

// The processors the calling thread may run on but the one it runs on; false
// when there is no other (or no answer).
bool OtherProcessors(const cpu_set_t& allowed, cpu_set_t& others) {
    const int here = sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE || !CPU_ISSET(here, &allowed)) return false;
    others = allowed;
    CPU_CLR(here, &others);
    return CPU_COUNT(&others) > 0;
}

}  // namespace

WorkerThread::WorkerThread(std::unique_ptr<std::function<void()>> work) {
    // 1. What it will run, and where the process may run.
    auto start = std::make_unique<Start>();
    start->work = std::move(work);
    CPU_ZERO(&start->allowed);
    pthread_attr_t attributes;
    if (int failed = pthread_attr_init(&attributes); failed != 0)
        throw std::system_error(failed, std::generic_category());
    // 2. Its first processor: any but this thread's, when there is another.
    cpu_set_t others;
    if (sched_getaffinity(0, sizeof start->allowed, &start->allowed) == 0 && OtherProcessors(start->allowed, others))
        start->placed = pthread_attr_setaffinity_np(&attributes, sizeof others, &others) == 0;
    // 3. The thread, which owns the start from here on.
    int failed = pthread_create(&handle_, &attributes, RunWorker, start.get());
    (void)pthread_attr_destroy(&attributes);
    // A processor refused (a container's narrower set, say): anywhere then.
    if (failed != 0 && start->placed) {
        start->placed = false;
        failed = pthread_create(&handle_, nullptr, RunWorker, start.get());
    }
    if (failed != 0) throw std::system_error(failed, std::generic_category());
    (void)start.release();
    started_ = true;
}

WorkerThread::~WorkerThread() {
    if (started_) std::terminate();
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : handle_(other.handle_), started_(std::exchange(other.started_, false)) {}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
    if (started_) std::terminate();
    handle_ = other.handle_;
    started_ = std::exchange(other.started_, false);
    return *this;
}

void WorkerThread::join() {
    if (!started_) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    if (int failed = pthread_join(handle_, nullptr); failed != 0)
        throw std::system_error(failed, std::generic_category());
    started_ = false;
}
