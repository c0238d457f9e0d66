// PDFium is not thread-safe and hosts call from several threads. All document
// work (working copy, engine calls) runs under this one lock, taken once by a
// request and held to its end. It is never taken while the listing cache's
// lock is held (the cache's lock may be taken under it, for a listing handed
// to the cache), and it is let go while the password prompt waits for the user.
#pragma once
#include "win/handles.h"

namespace morvane {

// The document lock, held by one routine for the life of this object (from
// Take on, when made kLater).
class DocumentLockHold {
public:
    enum Later { kLater };
    DocumentLockHold();
    explicit DocumentLockHold(Later) {}
    void Take();  // takes the lock unless it is held here already
    ~DocumentLockHold();
    DocumentLockHold(const DocumentLockHold&) = delete;
    DocumentLockHold& operator=(const DocumentLockHold&) = delete;

    // Lets go of the lock for its own life and takes it again at its end.
    class Pause {
    public:
        explicit Pause(DocumentLockHold* hold);  // null: nothing is held, nothing to do
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        DocumentLockHold* hold_;
    };

private:
    bool held_ = false;
};

}  // namespace morvane
