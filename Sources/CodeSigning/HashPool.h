// Hashes opened files on a few threads, so that reads through a slow file system (a FUSE
// mount of an image, one request at a time per reader) overlap.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "FileReading.h"
#include "UniqueFd.h"

namespace CodeSigning {

class HashPool {
public:
    using Done = std::function<void(const std::optional<StreamDigest>&)>;

    HashPool();
    ~HashPool();
    HashPool(const HashPool&) = delete;
    HashPool& operator=(const HashPool&) = delete;

    // Hashes `fd` from its current position to its end and hands the result (nullopt on a read
    // error) to `done`, on a worker thread. Blocks while many files wait, which bounds the
    // descriptors held open.
    void submit(Support::UniqueFd fd, Done done);
    // Returns once every submitted file has been hashed and its `done` has returned.
    void wait();

private:
    struct Job {
        Support::UniqueFd fd;
        Done done;
    };
    void work();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_queue;
    std::size_t m_running{0};
    bool m_stopping{false};
    std::vector<std::thread> m_threads;
};

} // namespace CodeSigning
