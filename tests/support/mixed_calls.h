// One host call of a mix over several documents, and what it gave: used by the
// tests that run many such calls from several threads and compare each with
// the same call made alone.
#pragma once
#include <string>

#include "host/plugin_api.h"

namespace testenv {

enum MixedOp {
    kSupportHandle,   // IsSupportedW with an open handle
    kSupportBuffer,   // IsSupportedW with the first 2048 bytes
    kSupportNarrow,   // IsSupported with the narrow path
    kList,            // GetArchiveInfoW
    kListNarrow,      // GetArchiveInfo
    kRecord,          // GetFileInfoW by the member's name
    kToMemory,        // GetFileW, image handed back in memory
    kToFolder,        // GetFileW into a folder (the file read back and deleted)
    kMixedOps
};

struct MixedDoc {
    std::wstring path;
    std::wstring stem;   // member names are stem + three-digit page index + ".bmp"
    int pages;
};

struct MixedOutcome {
    int rc = -99;
    std::string bytes;   // what the call handed back or wrote
    bool operator==(const MixedOutcome& o) const { return rc == o.rc && bytes == o.bytes; }
};

// folder: an empty folder of the calling thread's own, for kToFolder.
MixedOutcome MixedCall(const PluginApi& api, const MixedDoc& doc, MixedOp op, int page, const std::wstring& folder);

}  // namespace testenv
