// The sections of the settings file and the keys of [SystemSetting], spelled once.
#pragma once
#include <windows.h>

namespace morvane {

constexpr wchar_t kUserSection[] = L"UserSetting";
// The keys of [UserSetting] are the rows of the table of settings (settings_table.h).
constexpr wchar_t kSystemSection[] = L"SystemSetting";
constexpr wchar_t kPasswordKey[] = L"pw";  // the password confirmed last

// The key of the index-th kept password, from 0: pw01 ... pw16.
inline void KeptPasswordKey(int index, wchar_t (&key)[8]) { wsprintfW(key, L"pw%02d", index + 1); }

}  // namespace morvane
