// fast=0 against fast=1 against the engine with the document kept open, on two
// axes: file size (the same page extracted from ever larger documents of image
// pages) and page count (listing ever longer documents of text pages).
#pragma once
#include <string>
#include <vector>

#include "bench_context.h"

// The pages of a document of this many pages that a page turn goes through:
// page 1 and others spread over the document, eight at most.
std::vector<int> TurnPages(int pages);

// Each file: IsSupportedW + GetArchiveInfoW (opening the document), the first
// GetFileW after the listing, GetFileW again (listing cached) and GetFileW with
// the listing not cached, all of page 1; the engine: one file copy, open with
// size walk, and the render into a BMP block with the document kept open.
// Page turns: chosen pages by the plug-in (fast=1) against the engine kept open
// by path and the callback engine; every page checked byte for byte against
// the engine by path. axis: the files make the file-size axis (the flatness
// target); otherwise they are documents of their own, such as a real manual.
int RunSizeAxis(BenchContext& context, const std::vector<std::wstring>& files, bool axis);

// Each file: GetArchiveInfoW from an empty cache, against one file copy plus the
// engine's open and size walk; the cost of one more page in each step of the
// page count.
int RunPageCountAxis(BenchContext& context, const std::vector<std::wstring>& files);
