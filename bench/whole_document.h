// A whole document in fast mode against the engine's own loop: every page by
// GetFileW (fast=1, the document kept and its listing cached) against every
// page rendered by the engine with the document kept open by path.
#pragma once
#include <string>

#include "bench_context.h"

int RunWholeDocument(BenchContext& c, const std::wstring& file);
