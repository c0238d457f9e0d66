// The plug-in under test: a private copy of morvane.sph in a folder of the
// benchmark's own, so that the settings file beside it (morvane.ini, read by
// the plug-in on every use) can be switched between runs without touching the
// build's. The engine DLL is found as a viewer's would be: beside the program.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "host/plugin_api.h"
#include "win/handles.h"

class PrivatePlugin {
public:
    PrivatePlugin() = default;
    PrivatePlugin(const PrivatePlugin&) = delete;
    PrivatePlugin& operator=(const PrivatePlugin&) = delete;
    ~PrivatePlugin();

    // Copies source into folder (made if missing) and loads the copy; false
    // with a message on stderr when that fails.
    bool Load(const std::wstring& source, const std::wstring& folder);
    // Rewrites the settings file: [UserSetting] dpi and fast, annots=1 when
    // annots is set and ahead=1 when ahead is (else no line for either).
    bool Configure(unsigned dpi, bool fast, bool annots = false, bool ahead = false);

    const PluginApi& api() const { return api_; }
    const std::wstring& path() const { return copy_; }

    // The entry points as a viewer calls them. IsSupportedW gets the file's
    // first 2048 bytes, read beforehand into head.
    bool IsSupported(const std::wstring& file, const unsigned char* head) const;
    int List(const std::wstring& file, morvane::win::UniqueLocal& listing) const;
    int Extract(const std::wstring& file, int index, morvane::win::UniqueLocal& image) const;
    int Describe(const std::wstring& file, const wchar_t* member, HostEntryW& record) const;  // GetFileInfoW

private:
    PluginApi api_;
    std::wstring copy_, settings_;
    ULONGLONG past_ = 0;
    ULONGLONG writes_ = 0;
};

// The first 2048 bytes of a file (zeros beyond its end), in a buffer whose
// address the plug-in cannot take for a file handle; null when unreadable.
std::unique_ptr<unsigned char[]> ReadHead(const std::wstring& file);
