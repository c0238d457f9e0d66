// A listing as the module holds it: its records and the terminator after
// them in one block of fixed local memory, owned by this type from where it is
// made to where it is freed or handed to the host (Release, at that hand-off
// only). Every room that passes a listing to another passes one of these.
#pragma once
#include <windows.h>

#include "interface/archive_entry.h"
#include "win/handles.h"

namespace morvane {

class ListingBlock {
public:
    ListingBlock() = default;
    // block: fixed local memory holding a listing, or null; owned from here on.
    explicit ListingBlock(HLOCAL block) : block_(block) {}
    ListingBlock(ListingBlock&&) noexcept = default;
    ListingBlock& operator=(ListingBlock&&) noexcept = default;

    // A new zero-filled block for count records and the terminator; empty
    // when there is no memory for it.
    static ListingBlock ForRecords(SIZE_T count) {
        return ListingBlock(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, (count + 1) * sizeof(ArchiveEntryW)));
    }

    explicit operator bool() const { return static_cast<bool>(block_); }
    const ArchiveEntryW* records() const { return block_.as<ArchiveEntryW>(); }
    ArchiveEntryW* records() { return block_.as<ArchiveEntryW>(); }
    SIZE_T bytes() const { return block_ ? LocalSize(block_.get()) : 0; }
    // A byte copy of the whole block (the size of the block); empty when
    // there is no memory for it. into, when it has the same size, is written
    // over instead of a new block made; otherwise it is freed.
    ListingBlock Copy(ListingBlock into = ListingBlock()) const;
    // The block goes to the caller (the host), who frees it with LocalFree.
    [[nodiscard]] HLOCAL Release() { return block_.release(); }
    void Reset() { block_.reset(); }

private:
    win::UniqueLocal block_;
};

}  // namespace morvane
