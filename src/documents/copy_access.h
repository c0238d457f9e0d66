// The engine's read callback over a working copy that it reads through the
// copy's own handle (FPDF_LoadCustomDocument).
#pragma once
#include <windows.h>

#include "engine/pdfium.h"
#include "files/working_copy.h"

namespace morvane {

// The callback counts in 32 bits: a copy of 4 GiB or more is read by path.
bool FitsFileAccess(ULONGLONG size);

// The access record over copy, which must stay until the document is closed.
FPDF_FILEACCESS CopyFileAccess(const WorkingCopy& copy);

}  // namespace morvane
