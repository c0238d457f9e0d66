// PDFium is not thread-safe and hosts call from several threads. All document
// work (working copy, engine calls, password prompt) runs under this one lock.
// It is never taken while the listing cache's lock is held, nor the other way round.
#pragma once
#include "win/handles.h"

win::CriticalSection& DocumentLock();
