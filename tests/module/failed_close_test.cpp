// A write that the file system reports only when the file is closed (a network
// share, a quota): the extraction fails and leaves no file.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

// Files whose final path holds this text fail to close, after being closed.
std::wstring g_failingFolder;

BOOL WINAPI CloseReportingDeferredError(HANDLE handle) {
    // The path must be read while the handle is still open, since a closed handle no longer leads
    // to its file.
    wchar_t path[2 * MAX_PATH];
    DWORD n = GetFinalPathNameByHandleW(handle, path, 2 * MAX_PATH, 0);
    // A result of 0 means no path could be had, and one at or above the buffer size means it did
    // not fit. An empty folder name has to be ruled out because wcsstr finds an empty string in
    // every path.
    bool failing = n > 0 && n < 2 * MAX_PATH && !g_failingFolder.empty() && wcsstr(path, g_failingFolder.c_str());
    // The handle is really closed even when failure is reported, so nothing here keeps the file
    // open and blocks its deletion.
    BOOL closed = CloseHandle(handle);
    if (!failing) return closed;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// The module's import of kernel32's CloseHandle, in its import address table.
void** CloseHandleImport(HMODULE module) {
    auto base = reinterpret_cast<const char*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
        if (lstrcmpiA(base + imp->Name, "kernel32.dll") != 0) continue;
        // The loader overwrites the slots with addresses, so names are read from this parallel
        // table: entry i here names the function in slot i.
        auto names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(const_cast<char*>(base) + imp->FirstThunk);
        for (size_t i = 0; names[i].u1.AddressOfData; ++i) {
            // An import by ordinal carries a number instead of the offset of a name.
            if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) continue;
            auto byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), "CloseHandle") == 0)
                return reinterpret_cast<void**>(&slots[i].u1.Function);
        }
    }
    return nullptr;
}

void Patch(void** slot, void* value) {
    DWORD old;
    // The page holding the import table may be read-only, so it is made writable for the store and
    // then given back its old protection.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

TEST(FailedClose, ExtractionFailsAndLeavesNoFile) {
    PluginApi api;
    ASSERT_TRUE(testenv::LoadPrivateModule(api, "[UserSetting]\r\ndpi=20\r\n")) << GetLastError();
    void** slot = CloseHandleImport(api.module);
    ASSERT_NE(slot, nullptr) << "the module does not import CloseHandle from kernel32.dll";
    void* original = *slot;

    testenv::ScratchDir out;
    // Only the last path component is kept, `C:\T\abc` giving `abc`, because the final path comes
    // back with a `\\?\` prefix.
    g_failingFolder = out.path().substr(out.path().rfind(L'\\') + 1);
    const std::wstring three = testenv::Fixture(L"three_pages.pdf");
    Patch(slot, reinterpret_cast<void*>(&CloseReportingDeferredError));
    int rc = api.GetFileW(three.c_str(), 1, const_cast<LPWSTR>(out.path().c_str()), 0, nullptr, 0);
    // Restored before any check, so that the second extraction closes its files normally.
    Patch(slot, original);
    EXPECT_EQ(rc, 9);
    EXPECT_TRUE(testenv::FilesIn(out.path()).empty()) << "the file whose close failed was left";

    // The same extraction with a sound close.
    for (const std::wstring& name : testenv::FilesIn(out.path())) DeleteFileW((out / name).c_str());
    EXPECT_EQ(api.GetFileW(three.c_str(), 1, const_cast<LPWSTR>(out.path().c_str()), 0, nullptr, 0), 0);
    EXPECT_TRUE(testenv::FileExists(out / L"three_pages001.bmp"));
    api.Unload();
}

}  // namespace
