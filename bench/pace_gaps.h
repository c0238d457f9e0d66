// The quiet time, measured: page n through GetFileW (fast=1, the document
// kept), a gap of G ms, then page n+1 (next) or a page at random not next to
// n (jump), for G from 0 to 300 ms, ahead=0 against ahead=1, each wait against
// the engine's render of the same page in the same turn (the document kept
// open by path). Beside it, what a host does with a page before it asks for
// the next: the image written to a file, and copied into a DIB section.
// Reported only: no target.
#pragma once
#include <string>

#include "bench_context.h"

// turns: the turns of each kind at each gap.
int RunPaceGaps(BenchContext& c, const std::wstring& file, int turns);
