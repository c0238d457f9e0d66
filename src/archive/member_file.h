// Extraction into a folder: the member's image as a new file named by the member.
#pragma once
#include "interface/archive_entry.h"

// Renders member's page of sourcePath and writes it as destFolder\<filename>,
// never replacing an existing file. 0 when the whole image is written; the
// renderer's 2 or 4 with no file made; 9 when the file cannot be created,
// written or closed without error (then no file is left) or destFolder is null (a folder the host named
// in a form that could not be converted).
int WriteMemberFile(const wchar_t* sourcePath, const ArchiveEntryW& member, const wchar_t* destFolder);
