// A reader's pace: a page turn every 300 ms through GetFileW (fast=1, the
// document kept), ahead=0 against ahead=1, each turn against the engine's
// render of the same page with the document kept open by path; forwards,
// backwards and random jumps, then the whole document back to back.
#pragma once
#include <string>

#include "bench_context.h"

// turns: the turns of each direction and the jumps; whole: the whole
// document back to back too. Every figure is the median of the turns' own
// ratios (wait / the engine's render of that page in that turn).
int RunPace(BenchContext& c, const std::wstring& file, int turns, bool whole);

// Fast mode with ahead on or off written to the plug-in's settings, and the
// document listed, so that it is kept and its listing cached; false, with a
// line on stderr, when either fails.
bool StartPacedPass(BenchContext& c, const std::wstring& file, const std::string& name, bool ahead);
