// The version resource of a program or plug-in file.
#pragma once
#include <string>

struct FileVersion {
    bool present = false;    // the file has a version resource
    std::wstring version;    // FileVersion text (or the numbers, when it has none)
    std::wstring comments;   // Comments text, empty when it has none
};

FileVersion ReadFileVersion(const std::wstring& path);
