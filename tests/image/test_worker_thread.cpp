// The pipeline's worker threads: they run their work, start away from the
// processor of the thread that makes them, and may then run anywhere the
// maker may.
#include <gtest/gtest.h>
#include <sched.h>

#include <utility>
#include <vector>

#include "image/worker_thread.h"

namespace {

struct FirstMoments {
    int processor = -1;
    cpu_set_t allowed{};
};

void Record(FirstMoments* moments) {
    moments->processor = sched_getcpu();
    CPU_ZERO(&moments->allowed);
    (void)sched_getaffinity(0, sizeof moments->allowed, &moments->allowed);
}

// The test's thread on two of its processors while it lasts; false when it
// has fewer.
class OnTwoProcessors {
public:
    OnTwoProcessors() {
        CPU_ZERO(&before_);
        if (sched_getaffinity(0, sizeof before_, &before_) != 0 || CPU_COUNT(&before_) < 2) return;
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &two);
                ++kept;
            }
        narrowed_ = sched_setaffinity(0, sizeof two, &two) == 0;
    }
    ~OnTwoProcessors() {
        if (narrowed_) (void)sched_setaffinity(0, sizeof before_, &before_);
    }
    OnTwoProcessors(const OnTwoProcessors&) = delete;
    OnTwoProcessors& operator=(const OnTwoProcessors&) = delete;
    explicit operator bool() const { return narrowed_; }

private:
    cpu_set_t before_;
    bool narrowed_ = false;
};

TEST(WorkerThread, RunsItsWorkWithItsArgumentsUntilJoined) {
    std::vector<int> seen(4, 0);
    std::vector<WorkerThread> workers;
    for (int i = 0; i < 4; ++i) workers.emplace_back([&seen](int index, int value) { seen[index] = value; }, i, i + 10);
    for (WorkerThread& worker : workers) {
        EXPECT_TRUE(worker.joinable());
        worker.join();
        EXPECT_FALSE(worker.joinable());
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 11, 12, 13}));

    WorkerThread moved(std::move(workers.front()));
    EXPECT_FALSE(moved.joinable());
}

TEST(WorkerThread, StartsAwayFromItsMakerThenMayRunWhereverTheMakerMay) {
    const OnTwoProcessors narrowed;
    if (!narrowed) GTEST_SKIP() << "one processor";
    cpu_set_t makers;
    CPU_ZERO(&makers);
    ASSERT_EQ(sched_getaffinity(0, sizeof makers, &makers), 0);
    int compared = 0;
    for (int round = 0; round < 20; ++round) {
        FirstMoments moments;
        const int maker = sched_getcpu();
        WorkerThread worker(Record, &moments);
        // A maker moved by the scheduler meanwhile proves nothing.
        const bool stayed = sched_getcpu() == maker;
        worker.join();
        EXPECT_TRUE(CPU_EQUAL(&moments.allowed, &makers)) << "round " << round;
        if (!stayed) continue;
        ++compared;
        EXPECT_NE(moments.processor, maker) << "round " << round;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
