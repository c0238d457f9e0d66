// Format probe: a "%PDF" header, then the engine must open the working copy and
// find pages, or say that a password is needed. The user is never asked here.
#include "documents/probe.h"

namespace morvane {

bool HasPdfHeader(const unsigned char* header) {
    return header[0] == 0x25 && header[1] == 0x50 && header[2] == 0x44 && header[3] == 0x46;
}

ProbeAnswer ProbeDocument(DocumentWork& work, const unsigned char* header) {
    if (!HasPdfHeader(header)) return ProbeAnswer::kNotTaken;
    switch (work.Start(PromptUse::kNever)) {
    case Started::kOpen:
        return ProbeAnswer::kTaken;
    case Started::kNoCopy:
    case Started::kNoMemory:
        // No copy to open, also for want of memory: the header alone
        // decides; the listing that follows reports the memory.
        return ProbeAnswer::kNoCopy;
    case Started::kNoPages:
        return ProbeAnswer::kNotTaken;
    case Started::kNotOpened:
        break;
    }
    return work.openError() == FPDF_ERR_PASSWORD ? ProbeAnswer::kTaken : ProbeAnswer::kNotTaken;
}

}  // namespace morvane
