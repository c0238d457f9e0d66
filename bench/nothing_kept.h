// The plug-in with fast=0 against the engine doing the same with nothing kept
// open between calls: every page of a document extracted to memory (GetFileW,
// listing cached) against the engine opening the document for each page and
// rendering it, the listing against the engine's page walk, the memory of the
// largest page's extraction, and the platform work around each operation.
#pragma once
#include <string>

#include "bench_context.h"

int RunNothingKept(BenchContext& context, const std::wstring& file);
