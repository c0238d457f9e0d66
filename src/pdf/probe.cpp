// Format probe: a "%PDF" header, then the engine must open the working copy and
// find pages, or say that a password is needed. The user is never asked here.
#include "pdf/probe.h"

#include "pdf/document_work.h"
#include "interface/result_codes.h"

namespace {
constexpr int kTaken = 1;
constexpr DocumentWorkKind kProbe = {false, kTaken};
}  // namespace

bool HasPdfHeader(const unsigned char* header) {
    return header[0] == 0x25 && header[1] == 0x50 && header[2] == 0x44 && header[3] == 0x46;
}

int ProbeDocument(const wchar_t* path, const unsigned char* header) {
    if (!HasPdfHeader(header)) return 0;

    DocumentWork work;
    int rc = work.Begin(path, kProbe);
    // Opened with pages, or no copy to open, also for want of memory (the
    // header alone decides; the listing that follows reports the memory).
    if (rc != kResultNotHandled) return kTaken;
    if (work.document()) return 0;  // no pages
    return work.openError() == FPDF_ERR_PASSWORD ? kTaken : 0;
}
