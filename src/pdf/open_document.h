// Opening a working copy: no password, then the remembered one, then (where
// allowed) the password the user types into the prompt.
#pragma once
#include "pdf/pdfium.h"

// copyPath is the narrow (thread ANSI code page) path of a working copy.
// Returns a document that the caller closes, or null; when null and the prompt
// was not shown, FPDF_GetLastError still tells the reason of the last load.
FPDF_DOCUMENT OpenDocument(const char* copyPath, int promptAllowed);
