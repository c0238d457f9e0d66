// [UserSetting] as the settings file last said it, read again only when the
// file has changed. Every request takes one view of the settings when it is
// made at the door (archive/request.h), and a viewer paging through a kept
// document makes one request a page, so reading the file each time would be
// the dearest part of a page in fast mode.
#pragma once
#include "settings/settings.h"

namespace morvane {

// ReadUserSettings as of now. The file is read when its size, its last-write
// time or its presence differ from those seen at the last read, and also
// whenever that last-write time was within two seconds of the last read: the
// coarsest file times (FAT's) could not tell a write right after it. Safe to
// call from any thread.
UserSettings CurrentUserSettings();

}  // namespace morvane
