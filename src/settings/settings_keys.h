// The sections and keys of the settings file, spelled once.
#pragma once
#include <windows.h>

namespace morvane {

constexpr wchar_t kUserSection[] = L"UserSetting";
constexpr wchar_t kDpiKey[] = L"dpi";
constexpr wchar_t kFastKey[] = L"fast";
constexpr wchar_t kWidthKey[] = L"width";
constexpr wchar_t kHeightKey[] = L"height";
constexpr wchar_t kAnnotationsKey[] = L"annots";
constexpr wchar_t kSystemSection[] = L"SystemSetting";
constexpr wchar_t kPasswordKey[] = L"pw";  // the password confirmed last

// The key of the index-th kept password, from 0: pw01 ... pw16.
inline void KeptPasswordKey(int index, wchar_t (&key)[8]) { wsprintfW(key, L"pw%02d", index + 1); }

}  // namespace morvane
