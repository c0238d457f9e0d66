#include "settings/settings_snapshot.h"

namespace morvane {

namespace {

// What tells one state of the settings file from another.
struct FileState {
    bool present = false;
    ULONGLONG size = 0;
    ULONGLONG lastWrite = 0;  // 100 ns units
    bool operator==(const FileState& o) const {
        return present == o.present && size == o.size && lastWrite == o.lastWrite;
    }
};

// A write within this long before a read may carry the same time as the
// write the read saw.
constexpr ULONGLONG kCoarsestFileTime = 2ull * 10000000ull;

struct Snapshot {
    bool trusted = false;  // false: read the file at the next call whatever its state
    FileState state;
    UserSettings settings;
};

// Plain data: nothing to construct or destroy.
SRWLOCK g_lock = SRWLOCK_INIT;
Snapshot g_snapshot;

ULONGLONG Ticks(const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// False when the file's state cannot be known (then it is read every time).
bool ReadFileState(FileState* state) {
    wchar_t path[MAX_PATH];
    if (!SettingsFilePath(path)) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;  // absent: defaults
    }
    state->present = true;
    state->size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    state->lastWrite = Ticks(data.ftLastWriteTime);
    return true;
}

}  // namespace

UserSettings CurrentUserSettings() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);  // before the file is looked at
    FileState state;
    bool known = ReadFileState(&state);
    AcquireSRWLockShared(&g_lock);
    bool same = known && g_snapshot.trusted && g_snapshot.state == state;
    UserSettings settings = g_snapshot.settings;
    ReleaseSRWLockShared(&g_lock);
    if (same) return settings;

    settings = ReadUserSettings();
    AcquireSRWLockExclusive(&g_lock);
    g_snapshot.settings = settings;
    g_snapshot.state = state;
    g_snapshot.trusted = known && (!state.present || state.lastWrite + kCoarsestFileTime < Ticks(now));
    ReleaseSRWLockExclusive(&g_lock);
    return settings;
}

}  // namespace morvane
