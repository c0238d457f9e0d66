// Move-only owners of Win32 resources. Each closes what it holds when it goes out
// of scope; release() hands the resource on and leaves the owner empty.
#pragma once
#include <windows.h>

namespace morvane {

namespace win {

class UniqueFile {
public:
    UniqueFile() = default;
    explicit UniqueFile(HANDLE h) : h_(h) {}
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;
    UniqueFile(UniqueFile&& o) noexcept : h_(o.release()) {}
    UniqueFile& operator=(UniqueFile&& o) noexcept { reset(o.release()); return *this; }
    ~UniqueFile() { reset(); }

    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    HANDLE release() { HANDLE h = h_; h_ = INVALID_HANDLE_VALUE; return h; }
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (valid()) CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Fixed local memory (LMEM_FIXED): the handle is the block's address.
class UniqueLocal {
public:
    UniqueLocal() = default;
    explicit UniqueLocal(HLOCAL h) : h_(h) {}
    UniqueLocal(const UniqueLocal&) = delete;
    UniqueLocal& operator=(const UniqueLocal&) = delete;
    UniqueLocal(UniqueLocal&& o) noexcept : h_(o.release()) {}
    UniqueLocal& operator=(UniqueLocal&& o) noexcept { reset(o.release()); return *this; }
    ~UniqueLocal() { reset(); }

    explicit operator bool() const { return h_ != nullptr; }
    HLOCAL get() const { return h_; }
    template <class T> T* as() const { return static_cast<T*>(h_); }
    HLOCAL release() { HLOCAL h = h_; h_ = nullptr; return h; }
    void reset(HLOCAL h = nullptr) {
        if (h_) LocalFree(h_);
        h_ = h;
    }

private:
    HLOCAL h_ = nullptr;
};

// A critical section with static or automatic lifetime; lock() gives a guard
// that leaves it on every path.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&cs_); }
    ~CriticalSection() { DeleteCriticalSection(&cs_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    class Guard {
    public:
        explicit Guard(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
        ~Guard() { LeaveCriticalSection(cs_); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CRITICAL_SECTION* cs_;
    };

    [[nodiscard]] Guard lock() { return Guard(&cs_); }
    CRITICAL_SECTION* native() { return &cs_; }

private:
    CRITICAL_SECTION cs_;
};

}  // namespace win

}  // namespace morvane
