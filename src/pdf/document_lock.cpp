/*
 * Hands every caller a reference to the same file-local critical section.
 */
#include "pdf/document_lock.h"

namespace {
win::CriticalSection g_documentLock;
}

win::CriticalSection& DocumentLock() { return g_documentLock; }
