// One path string, two files: a red page in a\doc.pdf and a blue one in
// b\doc.pdf, of the same size, last-write time and change time, so that what
// the path tells of the file is the same for both. The string names b after
// the host's current folder moves from a to b (a relative path), after a
// drive letter is pointed from a to b, or after the folders change places.
// Fast mode shows what the ordinary mode shows: b's page. A relative path is
// known by its full path at once; a drive or a folder that leads elsewhere is
// noticed by the first request once the kept document's file was last known
// by its own handle two seconds ago (the system tells no file's index by its
// path alone under Wine without asking its server).
#include <gtest/gtest.h>
#include <windows.h>

#include <cwctype>
#include <string>

#include "host/plugin_api.h"
#include "support/kept_mode_suite.h"
#include "support/test_env.h"

namespace {

using testenv::TakeLocal;

using testenv::Fixture;

constexpr DWORD kNoticedWithinMs = 2500;

bool ReadBasic(const std::wstring& path, FILE_BASIC_INFO* basic) {
    HANDLE f = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandleEx(f, FileBasicInfo, basic, sizeof *basic);
    CloseHandle(f);
    return ok;
}

// The red page at red, the blue one at blue: the same length and last-write
// time, and written again until the system gave both the same change time.
bool WriteTwins(const std::wstring& red, const std::wstring& blue) {
    const auto corners = testenv::ReadFileBytes(Fixture(L"pages_corners.pdf"));
    const std::string redBytes(corners.begin(), corners.end());
    std::string blueBytes = redBytes;  // the two squares' colours change places
    const size_t first = blueBytes.find("1 0 0 rg"), second = blueBytes.find("0 0 1 rg");
    if (first == std::string::npos || second == std::string::npos) return false;
    blueBytes.replace(first, 8, "0 0 1 rg");
    blueBytes.replace(second, 8, "1 0 0 rg");
    FILETIME lastWrite = {0x12345670u, 0x01d80000u};
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (!testenv::WriteFileWithTime(red, redBytes, lastWrite) ||
            !testenv::WriteFileWithTime(blue, blueBytes, lastWrite))
            return false;
        FILE_BASIC_INFO a, b;
        if (!ReadBasic(red, &a) || !ReadBasic(blue, &b)) return false;
        if (a.ChangeTime.QuadPart == b.ChangeTime.QuadPart && a.LastWriteTime.QuadPart == b.LastWriteTime.QuadPart)
            return true;
        Sleep(attempt % 7);
    }
    return false;
}

// Under Wine a drive letter is a link in the prefix's dosdevices folder;
// pointing it elsewhere is what re-mapping the drive does.
std::string UnixPath(const std::wstring& path) {
    typedef char*(CDECL * UnixNameFn)(const wchar_t*);
    auto fn = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return std::string();
    char* name = fn(path.c_str());
    if (!name) return std::string();
    std::string unix(name);
    HeapFree(GetProcessHeap(), 0, name);
    return unix;
}

// Starts a Linux program. Wine hands back no handle of such a process: what
// it did is to be seen in what it changed.
bool StartUnix(const wchar_t* program, const std::wstring& arguments) {
    std::wstring command = std::wstring(program) + L" " + arguments;
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
        return false;
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    return true;
}

class DriveLink {
public:
    explicit DriveLink(wchar_t letter) : letter_(letter) {
        const std::wstring prefix = testenv::EnvValue(L"WINEPREFIX");
        if (!prefix.empty()) link_ = prefix + L"/dosdevices/" + std::wstring(1, static_cast<wchar_t>(towlower(letter_))) + L":";
    }
    ~DriveLink() {
        if (!link_.empty()) StartUnix(L"Z:\\bin\\rm", L"-f " + link_);
    }
    bool available() const { return !link_.empty() && !UnixPath(L"C:\\").empty(); }
    // Points the drive at folder and waits until the drive shows it.
    bool PointAt(const std::wstring& folder, const std::wstring& marker) {
        const std::string target = UnixPath(folder);
        if (target.empty() || !StartUnix(L"Z:\\bin\\ln", L"-sfn " + testenv::Widen(target, CP_UTF8) + L" " + link_))
            return false;
        const std::wstring seen = std::wstring(1, letter_) + L":\\" + marker;
        for (int waited = 0; waited < 5000; waited += 10) {
            if (GetFileAttributesW(seen.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
            Sleep(10);
        }
        return false;
    }

private:
    wchar_t letter_;
    std::wstring link_;
};

using KeptPaths = testenv::KeptModeSuite;

std::string Page(const PluginApi& api, const std::wstring& path) {
    HLOCAL image = nullptr;
    int rc = api.GetFileW(path.c_str(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
    return std::to_string(rc) + ":" + (rc == 0 ? TakeLocal(image) : "");
}

std::string Listing(const PluginApi& api, const std::wstring& path) {
    HLOCAL listing = nullptr;
    int rc = api.GetArchiveInfoW(path.c_str(), 0, 0, &listing);
    return std::to_string(rc) + ":" + (rc == 0 ? TakeLocal(listing) : "");
}

TEST_F(KeptPaths, AnotherFileUnderTheSamePathStringShowsItsOwnPage) {
    testenv::ScratchDir dir;
    const std::wstring a = dir / L"a", b = dir / L"b";
    ASSERT_TRUE(CreateDirectoryW(a.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(b.c_str(), nullptr));
    ASSERT_TRUE(WriteTwins(a + L"\\doc.pdf", b + L"\\doc.pdf")) << "no two files with the same change time";
    ASSERT_TRUE(testenv::WriteFileBytes(a + L"\\in-a", "", 0));
    ASSERT_TRUE(testenv::WriteFileBytes(b + L"\\in-b", "", 0));
    wchar_t startFolder[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, startFolder), 0u);

    Reset(0);
    const std::string red = Page(api, a + L"\\doc.pdf"), blue = Page(api, b + L"\\doc.pdf");
    ASSERT_EQ(blue.substr(0, 2), "0:");
    ASSERT_NE(red, blue) << "the two pages must differ";

    DriveLink drive(L'Q');
    enum Way { kCurrentFolder, kDrive, kFolders };
    struct Case {
        const char* name;
        Way way;
        const wchar_t* path;
    } cases[] = {
        {"a relative path, the current folder moved", kCurrentFolder, L"doc.pdf"},
        {"a drive pointed elsewhere", kDrive, L"Q:\\doc.pdf"},
        {"folders that changed places", kFolders, nullptr},
    };
    const std::wstring swapped = dir / L"now";  // names a, then b
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.way == kDrive && !drive.available()) {
            ADD_FAILURE() << "no drive link to make (not under Wine?)";
            continue;
        }
        const std::wstring path = c.path ? std::wstring(c.path) : swapped + L"\\doc.pdf";
        // To the first file, or to the second.
        auto lead = [&](bool toB) {
            switch (c.way) {
            case kCurrentFolder:
                return SetCurrentDirectoryW((toB ? b : a).c_str()) != 0;
            case kDrive:
                return drive.PointAt(toB ? b : a, toB ? L"in-b" : L"in-a");
            case kFolders:
                if (testenv::FileExists(swapped + L"\\in-a")) {
                    if (!MoveFileW(swapped.c_str(), a.c_str())) return false;
                } else if (testenv::FileExists(swapped + L"\\in-b")) {
                    if (!MoveFileW(swapped.c_str(), b.c_str())) return false;
                }
                return MoveFileW((toB ? b : a).c_str(), swapped.c_str()) != 0;
            }
            return false;
        };
        std::string answers[2], before[2];
        for (int fast : {1, 0}) {
            SCOPED_TRACE(fast ? "fast" : "ordinary");
            Reset(fast);
            ASSERT_TRUE(lead(false));
            before[fast] = Listing(api, path) + "|" + Page(api, path);
            ASSERT_TRUE(lead(true));
            if (c.way != kCurrentFolder) Sleep(kNoticedWithinMs);
            answers[fast] = Page(api, path) + "|" + Listing(api, path) + "|" + Page(api, path);
        }
        SetCurrentDirectoryW(startFolder);
        EXPECT_TRUE(answers[0].compare(0, blue.size(), blue) == 0) << "the ordinary mode must show the second file";
        EXPECT_TRUE(before[1] == before[0]);
        EXPECT_TRUE(answers[1] == answers[0]) << "fast mode showed another file's page";
    }
    SetCurrentDirectoryW(startFolder);
    // The folders back under their names, for the scratch folder's removal.
    if (testenv::FileExists(swapped + L"\\in-a")) MoveFileW(swapped.c_str(), a.c_str());
    if (testenv::FileExists(swapped + L"\\in-b")) MoveFileW(swapped.c_str(), b.c_str());
}

}  // namespace
