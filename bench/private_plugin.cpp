#include "private_plugin.h"

#include <cstdint>
#include <cstdio>
#include <vector>
#include "interface/module_file.h"

using namespace morvane;

namespace {
constexpr DWORD kHeadLength = 2048;
constexpr unsigned kToMemory = 0x100;  // GetFileW: the image is handed back in local memory

// The plug-in reads dw as a file handle when bits 16 to 31 are zero.
bool LooksLikeHandle(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 0xFFFF0000u) == 0; }
}  // namespace

PrivatePlugin::~PrivatePlugin() {
    if (!api_.module) return;
    api_.Unload();
    DeleteFileW(copy_.c_str());
    DeleteFileW(settings_.c_str());
}

bool PrivatePlugin::Load(const std::wstring& source, const std::wstring& folder) {
    CreateDirectoryW(folder.c_str(), nullptr);
    copy_ = folder + std::wstring(L"\\") + kModuleFileName;
    settings_ = folder + L"\\morvane.ini";
    if (!CopyFileW(source.c_str(), copy_.c_str(), FALSE)) {
        fwprintf(stderr, L"morvane-bench: cannot copy %ls to %ls (%lu)\n", source.c_str(), copy_.c_str(), GetLastError());
        return false;
    }
    // The plug-in takes its engine from its own folder.
    std::wstring engine = source.substr(0, source.find_last_of(L'\\') + 1) + kEngineFileName;
    CopyFileW(engine.c_str(), (folder + L"\\" + kEngineFileName).c_str(), FALSE);
    if (!api_.Load(copy_.c_str()) || !api_.IsSupportedW || !api_.GetArchiveInfoW || !api_.GetFileW) {
        fwprintf(stderr, L"morvane-bench: cannot load the plug-in %ls (%lu)\n", copy_.c_str(), GetLastError());
        api_.Unload();
        return false;
    }
    return true;
}

bool PrivatePlugin::Configure(unsigned dpi, bool fast, bool annots, bool ahead) {
    wchar_t value[16];
    swprintf(value, 16, L"%u", dpi);
    if (!WritePrivateProfileStringW(L"UserSetting", L"dpi", value, settings_.c_str()) ||
        !WritePrivateProfileStringW(L"UserSetting", L"fast", fast ? L"1" : L"0", settings_.c_str()) ||
        !WritePrivateProfileStringW(L"UserSetting", L"annots", annots ? L"1" : nullptr, settings_.c_str()) ||
        !WritePrivateProfileStringW(L"UserSetting", L"ahead", ahead ? L"1" : nullptr, settings_.c_str()))
        return false;
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, settings_.c_str());  // written out now
    // The plug-in reads its settings file again when its size or last-write
    // time has changed, and at every request while that time is less than two
    // seconds old. A time of its own in the past, another one each time, lets
    // the next measurement start at once without a read in it.
    if (!writes_) {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        past_ = ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - 86400ull * 10000000ull;
    }
    ULONGLONG stamp = past_ + ++writes_ * 10000ull;  // a millisecond apart
    FILETIME t = {static_cast<DWORD>(stamp), static_cast<DWORD>(stamp >> 32)};
    HANDLE f = CreateFileW(settings_.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    BOOL set = SetFileTime(f, nullptr, nullptr, &t);
    CloseHandle(f);
    return set != FALSE;
}

bool PrivatePlugin::IsSupported(const std::wstring& file, const unsigned char* head) const {
    return api_.IsSupportedW(file.c_str(), const_cast<unsigned char*>(head)) == 1;
}

int PrivatePlugin::List(const std::wstring& file, win::UniqueLocal& listing) const {
    HLOCAL block = nullptr;
    int rc = api_.GetArchiveInfoW(file.c_str(), 0, 0, &block);
    listing.reset(rc == 0 ? block : nullptr);
    return rc;
}

int PrivatePlugin::Describe(const std::wstring& file, const wchar_t* member, HostEntryW& record) const {
    return api_.GetFileInfoW(file.c_str(), 0, member, 0, &record);
}

int PrivatePlugin::Extract(const std::wstring& file, int index, win::UniqueLocal& image) const {
    HLOCAL block = nullptr;
    int rc = api_.GetFileW(file.c_str(), index, reinterpret_cast<LPWSTR>(&block), kToMemory, nullptr, 0);
    image.reset(rc == 0 ? block : nullptr);
    return rc;
}

std::unique_ptr<unsigned char[]> ReadHead(const std::wstring& file) {
    std::vector<std::unique_ptr<unsigned char[]>> refused;
    std::unique_ptr<unsigned char[]> head;
    while (!head && refused.size() < 16) {
        head.reset(new unsigned char[kHeadLength]());
        if (LooksLikeHandle(head.get())) refused.push_back(std::move(head));
    }
    if (!head) return nullptr;
    win::UniqueFile f(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD read = 0;
    if (!f.valid() || !ReadFile(f.get(), head.get(), kHeadLength, &read, nullptr)) return nullptr;
    return head;
}
