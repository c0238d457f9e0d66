// A listing's origin: what fast mode's memo is known by.
#pragma once
#include <windows.h>

#include "files/source_file.h"
#include "settings/settings_table.h"

namespace morvane {

// What a listing was built from: the file in one state, under one spelling of
// its path (letter for letter: the member names are made from it), at the
// values of the settings that change a listing (settings_table.h: the dpi,
// or the size in pixels the pages fit).
// A listing depends on nothing else, so a listing of the same origin is the
// same bytes. This is the one test of whether a listing may stand in for a
// new one; only a kept document's last listing is ever tried (fast mode).
struct ListingOrigin {
    FileIdentity identity;
    UserSettings settings;  // of those, the values that change a listing count
    wchar_t sourcePath[MAX_PATH] = {};
};

// The origin of a listing built now of the file in state identity, from
// sourcePath at settings; false when the path does not fit (cut short, it would
// name another file, so such a listing has no origin to be found by).
bool NoteListingOrigin(const FileIdentity& identity, const wchar_t* sourcePath, const UserSettings& settings,
                       ListingOrigin* origin);
// Whether a listing of origin built is the listing that would be built now
// of the file in state identity, from sourcePath at settings.
bool SameListingOrigin(const ListingOrigin& built, const FileIdentity& identity, const wchar_t* sourcePath,
                       const UserSettings& settings);

}  // namespace morvane
