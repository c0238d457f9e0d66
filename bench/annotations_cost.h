// What annots=1 costs: every page of a document extracted (GetFileW, listing
// cached) with annots=1 against annots=0, with fast=0 and with fast=1, and the
// engine's own render through a form-fill environment against its plain
// render (document opened once). The annots=1 images are checked byte for
// byte against the engine's form-fill render.
#pragma once
#include <string>

#include "bench_context.h"

// pages: at most this many pages of the document (the first ones); 0 for all.
int RunAnnotationsCost(BenchContext& context, const std::wstring& file, int pages);
