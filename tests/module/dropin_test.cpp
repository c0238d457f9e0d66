// Installing by dropping the two files into a plug-in folder: a host program in
// another folder, without the engine and with neither folder on PATH, loads
// morvane.sph by its full path and gets the engine from beside it, whatever
// search order it loads with. Without the engine beside it the load fails,
// though the engine be beside the host, or beside the plug-in under its common
// name (pdfium.dll, as an earlier release put it there).
#include <gtest/gtest.h>

#include <string>

#include "support/test_env.h"
#include "interface/module_file.h"

using namespace morvane;

namespace {

// Start runs the copied host program once and returns its exit status together with what it wrote.
// The fixture lays out three sibling folders under one scratch root: module with engine, module
// alone, and host. Both tests walk kModes, pointing the same host at the module in one of those
// folders, and check the exit status and the first characters of the output.
struct ChildRun {
    // Differs from the 0 and 3 the tests expect, so a status that was never filled in fails either
    // check.
    DWORD status = 0xFFFFFFFF;
    std::string out;
};

// Runs program with args in folder cwd, PATH holding the system folders only.
ChildRun Start(const std::wstring& program, const std::wstring& args, const std::wstring& cwd) {
    testenv::ScratchDir io;
    const std::wstring outPath = io / L"out";
    // TRUE makes the handle inheritable; without it the child could not write to the file through
    // it.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    wchar_t system[MAX_PATH] = {}, windows[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::vector<wchar_t> oldPath(32768);
    // A result of 0 means PATH was unset or empty; the restore below then passes null, which
    // removes the variable.
    DWORD had = GetEnvironmentVariableW(L"PATH", oldPath.data(), static_cast<DWORD>(oldPath.size()));
    SetEnvironmentVariableW(L"PATH", (std::wstring(system) + L";" + windows).c_str());

    std::wstring command = L"\"" + program + L"\" " + args;
    ChildRun run;
    if (!testenv::RunProgram(command, cwd, nullptr, out, out, &run.status))
        ADD_FAILURE() << "cannot start " << testenv::Narrow(program) << ": " << GetLastError();
    SetEnvironmentVariableW(L"PATH", had ? oldPath.data() : nullptr);
    // The handle does not share delete access, so while it stays open the output file cannot be
    // deleted.
    CloseHandle(out);
    std::vector<unsigned char> bytes = testenv::ReadFileBytes(outPath);
    run.out.assign(bytes.begin(), bytes.end());
    return run;
}

class DropIn : public ::testing::Test {
protected:
    void SetUp() override {
        plugins = root.path() + L"\\plugins";
        alone = root.path() + L"\\alone";
        viewer = root.path() + L"\\viewer";
        for (const std::wstring* dir : {&plugins, &alone, &viewer}) ASSERT_TRUE(CreateDirectoryW(dir->c_str(), nullptr));
        const std::wstring bin = testenv::BinDir();
        ASSERT_FALSE(testenv::PutModuleInto(plugins).empty());
        ASSERT_TRUE(testenv::CopyModuleTo(alone + std::wstring(L"\\") + kModuleFileName));
        host = viewer + L"\\plain_host.exe";
        ASSERT_TRUE(CopyFileW((bin + L"plain_host.exe").c_str(), host.c_str(), FALSE));
        ASSERT_FALSE(testenv::FileExists(viewer + L"\\" + kEngineFileName));
        ASSERT_FALSE(testenv::FileExists(viewer + L"\\pdfium.dll"));
    }
    testenv::ScratchDir root;
    std::wstring plugins, alone, viewer, host;
};

const wchar_t* const kModes[] = {L"plain", L"altered", L"safe", L"nocwd"};

TEST_F(DropIn, LoadsWithTheEngineBesideItInEveryLoadMode) {
    const std::wstring pdf = testenv::Fixture(L"three_pages.pdf");
    for (const wchar_t* mode : kModes) {
        ChildRun run = Start(host, std::wstring(mode) + L" \"" + plugins + L"\\" + kModuleFileName + L"\" \"" + pdf + L"\"", viewer);
        EXPECT_EQ(run.status, 0u) << testenv::Narrow(mode) << ": " << run.out;
        // Only the first nine characters count, and substr(0, 9) on empty output gives an empty
        // string, not an exception.
        EXPECT_EQ(run.out.substr(0, 9), "3 members") << testenv::Narrow(mode) << ": " << run.out;
    }
}

TEST_F(DropIn, FailsToLoadWithoutTheEngineBesideIt) {
    const std::wstring pdf = testenv::Fixture(L"three_pages.pdf");
    const std::wstring engine = testenv::BinDir() + kEngineFileName;
    ASSERT_TRUE(testenv::LinkOrCopy(engine, alone + L"\\pdfium.dll"));
    ASSERT_TRUE(testenv::LinkOrCopy(engine, viewer + L"\\" + kEngineFileName));
    for (const wchar_t* mode : kModes) {
        ChildRun run = Start(host, std::wstring(mode) + L" \"" + alone + L"\\" + kModuleFileName + L"\" \"" + pdf + L"\"", viewer);
        EXPECT_EQ(run.status, 3u) << testenv::Narrow(mode) << ": " << run.out;
        EXPECT_EQ(run.out.substr(0, 10), "load error") << testenv::Narrow(mode) << ": " << run.out;
    }
}

}  // namespace
