#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace {

// Runs `count` jobs; those in `faulty` fail with their own number. `ran` counts each job's runs.
struct NumberedJob {
    std::size_t number;
    const std::set<std::size_t>* faulty;
    std::vector<std::atomic<int>>* ran;

    std::optional<std::size_t> operator()() noexcept {
        ++(*ran)[number];
        if (faulty->contains(number))
            return number;
        return std::nullopt;
    }
};

TEST(WorkerPool, ReportsTheFaultOfTheEarliestJob) {
    const std::size_t count = 2000;
    const std::set<std::size_t> cases[] = {{}, {0}, {1999}, {7, 8, 9}, {500, 3}, {1000, 1500}};
    for (const std::set<std::size_t>& faulty : cases) {
        SCOPED_TRACE(faulty.empty() ? std::string("none") : std::to_string(*faulty.begin()));
        std::vector<std::atomic<int>> ran(count);
        Support::WorkerPool<NumberedJob> pool;
        // Light and heavy jobs mixed, so that batches of several jobs and single ones alternate.
        for (std::size_t i = 0; i < count; ++i)
            pool.submit(NumberedJob{i, &faulty, &ran}, i % 97 == 0 ? 1 << 20 : 4096);
        std::optional<std::size_t> fault = pool.finish();
        if (faulty.empty()) {
            EXPECT_FALSE(fault);
            EXPECT_FALSE(pool.failed());
        } else {
            EXPECT_EQ(fault, *faulty.begin());
            EXPECT_TRUE(pool.failed());
        }
        // Every job before the first fault ran, once; none ran twice.
        std::size_t first = faulty.empty() ? count : *faulty.begin();
        for (std::size_t i = 0; i < count; ++i) {
            if (i <= first)
                ASSERT_EQ(ran[i].load(), 1) << "job " << i;
            else
                ASSERT_LE(ran[i].load(), 1) << "job " << i;
        }
    }
}

// The earliest faulty job ends last: its fault still wins over the later one reported first.
TEST(WorkerPool, AnEarlierFaultThatEndsLaterStillWins) {
    if (Support::workerThreadCount() < 2)
        GTEST_SKIP() << "one CPU: jobs cannot overlap";
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool laterReported = false;
    } shared;
    struct Job {
        std::size_t number;
        Shared* shared;
        std::optional<std::size_t> operator()() noexcept {
            if (number == 3) {
                // Bounded: a pool that ran jobs one at a time would otherwise hang here.
                std::unique_lock lock(shared->mutex);
                shared->changed.wait_for(lock, std::chrono::seconds(10),
                                         [&] { return shared->laterReported; });
                return number;
            }
            if (number == 4) {
                std::lock_guard lock(shared->mutex);
                shared->laterReported = true;
                shared->changed.notify_all();
                return number;
            }
            return std::nullopt;
        }
    };
    Support::WorkerPool<Job> pool;
    for (std::size_t i = 0; i < 6; ++i)
        pool.submit(Job{i, &shared});
    EXPECT_EQ(pool.finish(), 3u);
    EXPECT_TRUE(shared.laterReported);
}

TEST(WorkerPool, RunsEachOf100000TinyJobsOnce) {
    const std::size_t count = 100000;
    std::vector<std::atomic<int>> ran(count);
    std::atomic<std::size_t> released{0};
    // Each job owns something, as a file's job owns its descriptor; it goes with the job.
    struct Owned {
        // Spelled out: clang 14 (the sanitizer build) cannot make_unique an aggregate.
        explicit Owned(std::atomic<std::size_t>* counter) : released(counter) {}
        ~Owned() { ++*released; }
        std::atomic<std::size_t>* released;
    };
    struct Job {
        std::size_t number;
        std::vector<std::atomic<int>>* ran;
        std::unique_ptr<Owned> owned;
        std::optional<int> operator()() noexcept {
            ++(*ran)[number];
            return std::nullopt;
        }
    };
    {
        Support::WorkerPool<Job> pool;
        for (std::size_t i = 0; i < count; ++i)
            pool.submit(Job{i, &ran, std::make_unique<Owned>(&released)}, 1);
        EXPECT_FALSE(pool.finish());
        EXPECT_EQ(released.load(), count);
    }
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(ran[i].load(), 1) << "job " << i;
}

} // namespace
