#include "documents/listing_origin.h"

#include "interface/names.h"

namespace morvane {

bool NoteListingOrigin(const FileIdentity& identity, const wchar_t* sourcePath, const UserSettings& settings,
                       ListingOrigin* origin) {
    if (lstrlenW(sourcePath) >= MAX_PATH) return false;
    origin->identity = identity;
    origin->settings = settings;
    lstrcpynW(origin->sourcePath, sourcePath, MAX_PATH);
    return true;
}

bool SameListingOrigin(const ListingOrigin& built, const FileIdentity& identity, const wchar_t* sourcePath,
                       const UserSettings& settings) {
    return SameListingSettings(built.settings, settings) && SameState(built.identity, identity) && SameSpelling(built.sourcePath, sourcePath);
}

}  // namespace morvane
