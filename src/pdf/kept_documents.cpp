#include "pdf/kept_documents.h"

#include "plugin/archive_entry.h"

struct KeptDocument {
    wchar_t sourcePath[MAX_PATH] = {};
    FileIdentity identity;
    WorkingCopy copy;          // declared before the document, which goes first
    ScopedDocument document;   // null for a free place
    int pageCount = 0;
    ULONGLONG lastUse = 0;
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
bool g_anyKept = false;

void Close(KeptDocument& kept) {
    if (!kept.document) return;
    kept.document.reset();            // before its copy goes
    kept.copy.RemoveFolderOnExit();   // goes only when empty
    kept.copy = WorkingCopy();
}

KeptDocument* LeastRecentlyUsed() {
    KeptDocument* place = nullptr;
    for (KeptDocument& kept : g_table.places) {
        bool better = !place || (place->document && (!kept.document || kept.lastUse < place->lastUse));
        if (better) place = &kept;
    }
    return place;
}

}  // namespace

KeptDocument* FindKeptDocument(const wchar_t* sourcePath, const FileIdentity& identity) {
    if (!g_anyKept) return nullptr;
    KeptDocument* found = nullptr;
    for (KeptDocument& kept : g_table.places) {
        if (!kept.document) continue;
        if (!found && SameState(kept.identity, identity)) {
            found = &kept;
        } else if (SameFile(kept.identity, identity) || SameName(kept.sourcePath, sourcePath)) {
            Close(kept);  // an earlier state of this file, or another file at this path
        }
    }
    if (found) found->lastUse = ++g_uses;
    return found;
}

FPDF_DOCUMENT KeptEngineDocument(const KeptDocument* kept) { return kept->document.get(); }
int KeptPageCount(const KeptDocument* kept) { return kept->pageCount; }
const WorkingCopy& KeptCopy(const KeptDocument* kept) { return kept->copy; }

void MakeRoomForDocument() {
    KeptDocument* place = LeastRecentlyUsed();
    if (place->document) Close(*place);
}

KeptDocument* KeepDocument(const wchar_t* sourcePath, const FileIdentity& identity, WorkingCopy&& copy,
                           ScopedDocument&& document, int pageCount) {
    // Another thread may have kept the same file while this one waited for its
    // password: that one goes.
    for (KeptDocument& kept : g_table.places)
        if (kept.document && SameFile(kept.identity, identity)) Close(kept);
    KeptDocument* place = LeastRecentlyUsed();
    Close(*place);
    lstrcpynW(place->sourcePath, sourcePath, MAX_PATH);
    place->identity = identity;
    place->copy = static_cast<WorkingCopy&&>(copy);
    place->document = static_cast<ScopedDocument&&>(document);
    place->pageCount = pageCount;
    place->lastUse = ++g_uses;
    g_anyKept = true;
    return place;
}

void CloseKeptDocuments() {
    if (!g_anyKept) return;
    for (KeptDocument& kept : g_table.places) Close(kept);
    g_anyKept = false;
}
