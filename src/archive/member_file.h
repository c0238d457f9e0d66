// Extraction into a folder: the member's image as a new file named by the member.
#pragma once
#include "interface/archive_entry.h"
#include "documents/document_work.h"
#include "documents/outcome.h"

namespace morvane {

// Renders member's page of the request's document and writes it as destFolder\<filename>,
// never replacing an existing file; a destFolder that is not there is made,
// with every missing level. kDone when the whole image is written; the
// renderer's kNotHandled or kOutOfMemory with no file or folder made;
// kWriteError when the folder cannot be made or the file cannot be created,
// written or closed without error (then no file is left, and no folder this
// call made) or destFolder is null (a folder the host named in a form that
// could not be converted).
Outcome WriteMemberFile(DocumentWork& document, const ArchiveEntryW& member, const wchar_t* destFolder);

}  // namespace morvane
