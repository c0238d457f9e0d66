// Memory in use, sampled by a thread of its own while a measured call runs:
// the highest working set above the level before the call.
#pragma once
#include <atomic>
#include <cstddef>
#include <thread>

class MemoryWatch {
public:
    MemoryWatch();
    ~MemoryWatch();
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;

    void Start();
    void Stop();
    size_t WorkingSetRise() const { return peak_ > base_ ? peak_ - base_ : 0; }

    // The rise of the working set while call runs.
    template <class F> size_t Measure(F&& call) {
        Start();
        call();
        Stop();
        return WorkingSetRise();
    }

private:
    void Loop();
    void Note(size_t workingSet);
    std::atomic<bool> stop_{false}, active_{false}, busy_{false};
    std::atomic<size_t> base_{0}, peak_{0};
    std::thread thread_;
};

// The peak working set of the whole process so far, in bytes.
size_t PeakWorkingSet();
