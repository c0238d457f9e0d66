// Format probe: does the module take this file?
#pragma once
#include "documents/document_work.h"

namespace morvane {

// The four bytes "%PDF" at header: the first test of the probe.
bool HasPdfHeader(const unsigned char* header);

enum class ProbeAnswer {
    kTaken,     // the engine opens the copy and finds pages, or says a password is needed
    kNotTaken,  // no PDF header, a copy the engine does not open, or no pages
    kNoCopy,    // no working copy could be made: the header alone decides
};

// header: the first bytes of the file (callers pass 8; the first 4 are looked
// at). The request's document work is started, never with the prompt.
ProbeAnswer ProbeDocument(DocumentWork& work, const unsigned char* header);

}  // namespace morvane
