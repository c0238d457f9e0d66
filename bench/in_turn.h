// What hosts do besides paging through one document: several documents used
// in turn (tabs, previews), a member record asked for before each member, and
// the first page of a document that is not yet open, its file in the page
// cache or not.
#pragma once
#include <string>

#include "bench_context.h"

// Five copies of file (made in the plug-in's folder and deleted again) used in
// turn, one page of each, against four of them in turn (fast=1): time a page.
int RunDocumentsInTurn(BenchContext& context, const std::wstring& file);

// GetFileInfoW of a page's member and then GetFileW of it, against GetFileW
// alone, over pages spread through file; fast=1, and fast=0 on fewer pages.
int RunRecordThenImage(BenchContext& context, const std::wstring& file);

// One measurement in a process of its own, for run.sh's cold-file case: the
// first page of file, not yet open, by the plug-in (fast=1, GetFileW from an
// empty cache) or by the engine (one file copy, then open by path, page 1 and
// close). Prints "FIRST|plugin|ms" or "FIRST|engine|ms".
int RunFirstPage(BenchContext& context, const std::wstring& file, bool engine);
