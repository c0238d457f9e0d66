#include "engine/document_lock.h"

namespace morvane {

namespace {
win::CriticalSection g_documentLock;
}

DocumentLockHold::DocumentLockHold() { Take(); }

void DocumentLockHold::Take() {
    if (held_) return;
    EnterCriticalSection(g_documentLock.native());
    held_ = true;
}

DocumentLockHold::~DocumentLockHold() {
    if (held_) LeaveCriticalSection(g_documentLock.native());
}

DocumentLockHold::Pause::Pause(DocumentLockHold* hold) : hold_(hold && hold->held_ ? hold : nullptr) {
    if (!hold_) return;
    LeaveCriticalSection(g_documentLock.native());
    hold_->held_ = false;
}

DocumentLockHold::Pause::~Pause() {
    if (!hold_) return;
    EnterCriticalSection(g_documentLock.native());
    hold_->held_ = true;
}

}  // namespace morvane
