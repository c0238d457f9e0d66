#include "documents/kept_documents.h"

#include <cstring>

#include "interface/archive_entry.h"
#include "interface/names.h"
#include "files/native_file.h"
#include "engine/form_fill.h"
#include "documents/process_memory.h"
#include "win/handles.h"

namespace morvane {

struct KeptDocument {
    // The full path it was kept from; empty when that does not fit, and then
    // it is never found by its path.
    wchar_t fullPath[MAX_PATH] = {};
    FileIdentity identity;
    // GetTickCount64 when the file at fullPath was last known by its own handle.
    ULONGLONG knownTick = 0;
    WorkingCopy copy;          // declared before the document, which goes first
    ScopedDocument document;   // null for a free place
    ScopedFormFill form;       // made when first asked for; ends before the document
    bool formTried = false;
    int pageCount = 0;
    ULONGLONG lastUse = 0;
    ULONGLONG engineBytes = 0;  // what the engine holds for it (NoteKeptMemory)
    // The last listing built from this document, and what from. Empty when none.
    ListingBlock listing;
    ListingOrigin listingOrigin;
    ULONGLONG serial = 0;
    // PageCostKnown: a bit a page, at knownScale and knownAnnotations.
    win::UniqueLocal knownPages;
    PageScale knownScale;
    bool knownAnnotations = false;
    AheadImage ahead;     // drawn ahead, not yet asked for
    int served[3] = {-1, -1, -1};  // the pages served last, the latest first
};

namespace {

// Never destroyed: at process exit nothing here runs (a thread the exit ended
// may have been inside the engine), and the system closes the copies' handles,
// which deletes them. Unload empties the table first.
union KeptTable {
    KeptDocument places[kKeptDocuments];
    KeptTable() : places() {}
    ~KeptTable() {}
};
KeptTable g_table;
ULONGLONG g_uses = 0;
ULONGLONG g_serials = 0;
bool g_anyKept = false;

void FreeAhead(KeptDocument& kept) {
    if (kept.ahead.block) LocalFree(kept.ahead.block);
    kept.ahead = AheadImage();
}

ULONGLONG AheadBytes(const KeptDocument& kept) { return kept.ahead.block ? LocalSize(kept.ahead.block) : 0; }

void Close(KeptDocument& kept) {
    FreeAhead(kept);
    for (int& page : kept.served) page = -1;
    kept.listing.Reset();
    kept.knownPages.reset();
    kept.form.reset();                // before its document
    kept.formTried = false;
    kept.engineBytes = 0;
    if (!kept.document) return;
    kept.document.reset();            // before its copy goes
    kept.copy = WorkingCopy();
}

// path made full into full; false (full empty) when it does not fit.
bool FullPathOf(const wchar_t* path, wchar_t (&full)[MAX_PATH]) {
    full[0] = L'\0';
    const DWORD length = path && *path ? GetFullPathNameW(path, MAX_PATH, full, nullptr) : 0;
    if (length > 0 && length < MAX_PATH) return true;
    full[0] = L'\0';
    return false;
}

KeptDocument* LeastRecentlyUsed() {
    KeptDocument* place = nullptr;
    for (KeptDocument& kept : g_table.places) {
        bool better = !place || (place->document && (!kept.document || kept.lastUse < place->lastUse));
        if (better) place = &kept;
    }
    return place;
}

// The bytes free to this user on the volume of the copy; from the copy's
// handle, else (that query failing) from its folder.
bool FreeSpaceOf(const WorkingCopy& copy, ULONGLONG* free) {
    if (QueryFreeBytes(copy.handle(), free)) return true;
    ULARGE_INTEGER available = {};
    if (!GetDiskFreeSpaceExW(copy.folder(), &available, nullptr, nullptr)) return false;
    *free = available.QuadPart;
    return true;
}

}  // namespace

KeptDocument* FindKeptDocument(const wchar_t* sourcePath, const FileIdentity& identity) {
    if (!g_anyKept) return nullptr;
    wchar_t full[MAX_PATH];
    const bool hasFull = FullPathOf(sourcePath, full);
    KeptDocument* found = nullptr;
    for (KeptDocument& kept : g_table.places) {
        if (!kept.document) continue;
        if (!found && SameState(kept.identity, identity)) {
            found = &kept;
        } else if (SameFile(kept.identity, identity) || (hasFull && SameName(kept.fullPath, full))) {
            Close(kept);  // an earlier state of this file, or another file at this path
        }
    }
    if (!found) return nullptr;
    found->lastUse = ++g_uses;
    // Opened by the path it is kept from: that path still leads to its file.
    // Another spelling of the path tells nothing of where that one leads.
    if (hasFull && SameSpelling(found->fullPath, full)) found->knownTick = GetTickCount64();
    return found;
}

KeptDocument* FindKeptByPath(const wchar_t* sourcePath, const FileIdentity& state) {
    if (!g_anyKept) return nullptr;
    wchar_t full[MAX_PATH];
    if (!FullPathOf(sourcePath, full)) return nullptr;
    const ULONGLONG now = GetTickCount64();
    for (KeptDocument& kept : g_table.places) {
        if (!kept.document || !SameSizeAndTimes(kept.identity, state) || !SameSpelling(kept.fullPath, full))
            continue;
        if (now - kept.knownTick >= kKnownByPathMs) return nullptr;  // to be known by its handle again
        kept.lastUse = ++g_uses;
        return &kept;
    }
    return nullptr;
}

FPDF_DOCUMENT KeptEngineDocument(const KeptDocument* kept) { return kept->document.get(); }
int KeptPageCount(const KeptDocument* kept) { return kept->pageCount; }
const WorkingCopy& KeptCopy(const KeptDocument* kept) { return kept->copy; }

FPDF_FORMHANDLE KeptFormFill(KeptDocument* kept) {
    if (!kept->formTried) {
        kept->formTried = true;
        kept->form.reset(StartFormFill(kept->document.get()));
    }
    return kept->form.get();
}

bool KeptFormFillTried(const KeptDocument* kept) { return kept->formTried; }

bool PageCostKnown(const KeptDocument* kept, int page, const PageScale& scale, bool annotations) {
    if (!kept->knownPages || page < 0 || page >= kept->pageCount || !SameScale(kept->knownScale, scale) ||
        kept->knownAnnotations != annotations)
        return false;
    return (kept->knownPages.as<unsigned char>()[page / 8] >> (page % 8)) & 1;
}

void NotePageCostKnown(KeptDocument* kept, int page, const PageScale& scale, bool annotations) {
    if (page < 0 || page >= kept->pageCount) return;
    const SIZE_T bytes = static_cast<SIZE_T>(kept->pageCount) / 8 + 1;
    if (kept->knownPages && (!SameScale(kept->knownScale, scale) || kept->knownAnnotations != annotations))
        memset(kept->knownPages.get(), 0, bytes);
    if (!kept->knownPages) kept->knownPages.reset(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, bytes));
    if (!kept->knownPages) return;
    kept->knownScale = scale;
    kept->knownAnnotations = annotations;
    kept->knownPages.as<unsigned char>()[page / 8] |= static_cast<unsigned char>(1u << (page % 8));
}

namespace {

// The kept document used longest ago other than spared, or null.
KeptDocument* OldestOpen(const KeptDocument* spared) {
    KeptDocument* oldest = nullptr;
    for (KeptDocument& kept : g_table.places)
        if (kept.document && &kept != spared && (!oldest || kept.lastUse < oldest->lastUse)) oldest = &kept;
    return oldest;
}

ULONGLONG KeptEngineBytes() {
    ULONGLONG total = 0;
    for (const KeptDocument& kept : g_table.places)
        if (kept.document) total += kept.engineBytes + AheadBytes(kept);
    return total;
}

// Closes the documents used longest ago, spared last of all, until the
// kept ones hold at most most bytes.
void CloseUntilWithin(ULONGLONG most, KeptDocument* spared) {
    while (KeptEngineBytes() > most) {
        KeptDocument* oldest = OldestOpen(spared);
        if (!oldest) oldest = spared && spared->document ? spared : nullptr;
        if (!oldest) return;
        Close(*oldest);
    }
}

}  // namespace

void NoteKeptMemory(KeptDocument* kept, LONGLONG grown) {
    if (grown > 0) kept->engineBytes += static_cast<ULONGLONG>(grown);
}

bool KeepWithinMemory(KeptDocument* current) {
    CloseUntilWithin(KeptMemoryLimit(), current);
    return current->document != nullptr;
}

bool CountEngineWork(KeptDocument* kept, ULONGLONG committedBefore, LONGLONG handedOut) {
    const ULONGLONG after = committedBefore ? CommittedBytes() : 0;
    if (after) NoteKeptMemory(kept, static_cast<LONGLONG>(after - committedBefore) - handedOut);
    return KeepWithinMemory(kept);
}

void GiveMemoryWayTo(ULONGLONG sourceBytes) {
    if (!g_anyKept) return;
    const ULONGLONG limit = KeptMemoryLimit();
    const ULONGLONG room = sourceBytes < limit / 2 ? sourceBytes : limit / 2;
    CloseUntilWithin(limit - room, nullptr);
}

void CloseKeptWhileMemoryShort() {
    if (!g_anyKept) return;
    while (MemoryRunsShort()) {
        KeptDocument* oldest = OldestOpen(nullptr);
        if (!oldest) return;
        Close(*oldest);
    }
}

void MakeRoomForDocument() {
    KeptDocument* place = LeastRecentlyUsed();
    if (place->document) Close(*place);
}

bool MakeRoomToKeep(const WorkingCopy& copy) {
    // The space that would be free without any kept copy and without this one.
    ULONGLONG free = 0;
    if (!FreeSpaceOf(copy, &free)) return false;
    ULONGLONG space = free + copy.size();
    for (const KeptDocument& kept : g_table.places)
        if (kept.document) space += kept.copy.size();
    ULONGLONG limit = space / 4 < kKeptBytes ? space / 4 : kKeptBytes;
    if (copy.size() > limit) return false;
    for (;;) {
        ULONGLONG used = 0;
        int count = 0;
        KeptDocument* oldest = nullptr;
        for (KeptDocument& kept : g_table.places) {
            if (!kept.document) continue;
            used += kept.copy.size();
            ++count;
            if (!oldest || kept.lastUse < oldest->lastUse) oldest = &kept;
        }
        if (count < kKeptDocuments && used + copy.size() <= limit) return true;
        Close(*oldest);
    }
}

ListingBlock CopyKeptListing(const KeptDocument* kept, const wchar_t* sourcePath, const UserSettings& settings,
                             ListingBlock spare) {
    if (!kept->listing || !SameListingOrigin(kept->listingOrigin, kept->identity, sourcePath, settings))
        return ListingBlock();
    return kept->listing.Copy(static_cast<ListingBlock&&>(spare));
}

void KeepListing(KeptDocument* kept, const wchar_t* sourcePath, const UserSettings& settings,
                 const ListingBlock& listing) {
    kept->listing.Reset();
    if (!NoteListingOrigin(kept->identity, sourcePath, settings, &kept->listingOrigin)) return;
    kept->listing = listing.Copy();
}

KeptDocument* KeepDocument(const wchar_t* sourcePath, const FileIdentity& identity, WorkingCopy&& copy,
                           ScopedDocument&& document, int pageCount) {
    // Another thread may have kept the same file while this one waited for its
    // password: that one goes.
    for (KeptDocument& kept : g_table.places)
        if (kept.document && SameFile(kept.identity, identity)) Close(kept);
    KeptDocument* place = LeastRecentlyUsed();
    Close(*place);
    FullPathOf(sourcePath, place->fullPath);
    place->identity = identity;
    place->knownTick = GetTickCount64();
    place->copy = static_cast<WorkingCopy&&>(copy);
    place->document = static_cast<ScopedDocument&&>(document);
    place->pageCount = pageCount;
    place->lastUse = ++g_uses;
    place->serial = ++g_serials;
    g_anyKept = true;
    return place;
}

ULONGLONG KeptSerial(const KeptDocument* kept) { return kept->serial; }

KeptDocument* KeptBySerial(ULONGLONG serial) {
    if (!g_anyKept) return nullptr;
    for (KeptDocument& kept : g_table.places)
        if (kept.document && kept.serial == serial) return &kept;
    return nullptr;
}

const AheadImage& HeldAheadImage(const KeptDocument* kept) { return kept->ahead; }

AheadImage TakeAheadImage(KeptDocument* kept) {
    AheadImage taken = kept->ahead;
    kept->ahead = AheadImage();
    return taken;
}

void HoldAheadImage(KeptDocument* kept, const AheadImage& image) {
    FreeAhead(*kept);
    kept->ahead = image;
}

void NoteServedPage(KeptDocument* kept, int page) {
    kept->served[2] = kept->served[1];
    kept->served[1] = kept->served[0];
    kept->served[0] = page;
}

void LastServedPages(const KeptDocument* kept, int (&pages)[3]) {
    for (int i = 0; i < 3; ++i) pages[i] = kept->served[i];
}

bool IsKeptCopy(const wchar_t* path) {
    if (!g_anyKept) return false;
    for (const KeptDocument& kept : g_table.places)
        if (kept.document && SameName(kept.copy.path(), path)) return true;
    return false;
}

void CloseKeptDocuments() {
    if (!g_anyKept) return;
    for (KeptDocument& kept : g_table.places) Close(kept);
    g_anyKept = false;
}

}  // namespace morvane
