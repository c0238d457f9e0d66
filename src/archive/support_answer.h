// The support query's answer: the first 8 bytes of the file, from the host's
// handle or its buffer, go to the format probe of the request's document.
#pragma once
#include "archive/request.h"

namespace morvane {

// dw is a file handle when its bits 16 to 31 are zero (read where the host's
// file pointer stands, which is left 8 bytes on), else the host's buffer.
// 1 when the file is taken, 0 when not. Nothing is allocated; the handle and
// the buffer stay the host's.
int SupportAnswer(Request& request, void* dw);

}  // namespace morvane
