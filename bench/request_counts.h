// The Wine server requests behind each kind of request the benchmark times,
// for a run under a tracing server (bench/run.sh --requests): each operation
// of the plug-in (fast=0 and fast=1) and of the engine baseline it is held to
// is done in a marked stretch (server_marks.h); server_requests.py counts what
// the trace shows between the marks.
#pragma once
#include <string>
#include <vector>

#include "bench_context.h"

// For each file, the stretches "KIND|NAME|WHO" (WHO: fast=0, fast=1, engine):
// page turn (document kept and listed; the engine kept open by path), record +
// image (GetFileInfoW then GetFileW), open (IsSupportedW + GetArchiveInfoW),
// listing, not yet open, and first page, not yet open (against one file copy
// and the engine's open with size walk, and its page 1, by path). Nothing is
// timed.
int RunServerRequests(BenchContext& context, const std::vector<std::wstring>& files);
