// The command-line host, run as a program: its commands, messages and exit
// statuses, and the files it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "morvane_version.h"
#include "interface/module_file.h"
#include "support/test_env.h"

using namespace morvane;

namespace {

struct HostRun {
    DWORD status = 0xFFFFFFFF;
    std::string out, err;  // UTF-8
};

// Read with full sharing: the child's inherited handles may close a moment
// after it is seen to exit.
std::string Slurp(const std::wstring& path) {
    std::string text;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot read " << testenv::Narrow(path) << ": " << GetLastError();
        return text;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(f);
    return text;
}

// Runs morvane-host.exe with args in folder cwd (default: a scratch folder),
// loading the test program's private copy of the plug-in unless args name one.
HostRun Host(std::vector<std::wstring> args, const std::wstring& cwd = L"", bool defaultPlugin = true) {
    testenv::ScratchDir io;
    std::wstring command = L"\"" + testenv::BinDir() + L"morvane-host.exe\"";
    if (defaultPlugin) args.insert(args.begin(), {L"--plugin", testenv::PrivateModuleCopy()});
    for (const std::wstring& a : args) command += L" \"" + a + L"\"";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE out = CreateFileW((io / L"out").c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW((io / L"err").c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0, nullptr);
    HostRun run;
    const std::wstring folder = cwd.empty() ? io.path() : cwd;
    if (!testenv::RunProgram(command, folder, GetStdHandle(STD_INPUT_HANDLE), out, err, &run.status))
        ADD_FAILURE() << "cannot start the host: " << GetLastError();
    CloseHandle(out);
    CloseHandle(err);
    run.out = Slurp(io / L"out");
    run.err = Slurp(io / L"err");
    return run;
}

std::wstring Fixture(const wchar_t* name) { return testenv::Fixture(name); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The other architecture's PE machine type, and a copy of the file at from
// written to to whose PE header names it.
#ifdef _WIN64
constexpr WORD kOtherMachine = IMAGE_FILE_MACHINE_I386;
#else
constexpr WORD kOtherMachine = IMAGE_FILE_MACHINE_AMD64;
#endif
void CopyAsOtherMachine(const std::wstring& from, const std::wstring& to) {
    std::vector<unsigned char> bytes = testenv::ReadFileBytes(from);
    ASSERT_GT(bytes.size(), 0x100u);
    LONG pe;
    memcpy(&pe, &bytes[0x3C], sizeof pe);
    ASSERT_LT(static_cast<size_t>(pe) + 6, bytes.size());
    memcpy(&bytes[pe + 4], &kOtherMachine, sizeof kOtherMachine);  // IMAGE_FILE_HEADER.Machine
    ASSERT_TRUE(testenv::WriteFileBytes(to, bytes.data(), bytes.size()));
}

// The folder of the other build's module (MORVANE_OTHER_MODULE), with its
// engine beside it; empty when that build is not there.
std::wstring OtherModule() {
    wchar_t other[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"MORVANE_OTHER_MODULE", other, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(other) : std::wstring();
}

class HostCli : public ::testing::Test {
protected:
    static void SetUpTestSuite() { DeleteFileW(testenv::PrivateSettingsPath().c_str()); }  // dpi 300
};

TEST_F(HostCli, HelpExplainsEveryCommandAndOption) {
    HostRun run = Host({L"--help"});
    EXPECT_EQ(run.status, 0u);
    for (const char* word : {"info", "check FILE", "list FILE", "extract FILE [DEST]", "--plugin PATH", "--narrow",
                             "--pages LIST", "--memory", "--replace", "--password TEXT", "--version",
                             "\"Enter password!\"", "exit status", "needs " MORVANE_ENGINE_FILE_NAME,
                             "no prompt comes; with --password", "the host then says which one did"})
        EXPECT_TRUE(Has(run.out, word)) << word;
}

TEST_F(HostCli, CommandLineMistakesExitWithTwo) {
    const std::wstring three = Fixture(L"three_pages.pdf");
    struct Case {
        std::vector<std::wstring> args;
        const char* message;
    } cases[] = {
        {{}, "usage:"},
        {{L"frobnicate"}, "unknown command frobnicate"},
        {{L"--bogus", L"info"}, "unknown option --bogus"},
        {{L"list"}, "list takes one FILE"},
        {{L"list", three, three}, "list takes one FILE"},
        {{L"check"}, "check takes one FILE"},
        {{L"info", L"extra"}, "info takes no arguments"},
        {{L"extract"}, "extract takes FILE"},
        {{L"list", three, L"--memory"}, "go with extract only"},
        {{L"check", three, L"--replace"}, "go with extract only"},
        {{L"list", three, L"--password"}, "--password needs a value"},
        {{L"extract", three, L"--pages"}, "--pages needs a value"},
        {{L"extract", three, L"--pages", L""}, "empty page list"},
        {{L"extract", three, L"--pages", L"0"}, "bad page number"},
        {{L"extract", three, L"--pages", L"x"}, "bad page number"},
        {{L"extract", three, L"--pages", L"1,,2"}, "bad page number"},
        {{L"extract", three, L"--pages", L"3-1"}, "runs backwards"},
        {{L"extract", three, L"--pages", L"1-2x"}, "unexpected"},
        {{L"extract", three, L"--pages", L"4"}, "page 4 is beyond the last page (3)"},
        {{L"extract", three, L"--pages", L"2-9"}, "page 9 is beyond the last page (3)"},
    };
    for (const Case& c : cases) {
        testenv::ScratchDir dest;
        std::vector<std::wstring> args = c.args;
        if (!args.empty() && args[0] == L"extract" && args.size() > 1) args.insert(args.begin() + 2, dest.path());
        HostRun run = Host(args);
        EXPECT_EQ(run.status, 2u) << c.message;
        EXPECT_TRUE(Has(run.err, c.message)) << c.message << "\n" << run.err;
        EXPECT_TRUE(testenv::FilesIn(dest.path()).empty()) << c.message;
    }
}

TEST_F(HostCli, InfoInBothWidths) {
    for (bool narrow : {false, true}) {
        HostRun run = Host(narrow ? std::vector<std::wstring>{L"--narrow", L"info"} : std::vector<std::wstring>{L"info"});
        EXPECT_EQ(run.status, 0u);
        EXPECT_TRUE(Has(run.out, "interface  00AM")) << run.out;
        EXPECT_TRUE(Has(run.out, "morvane by Hesk"));
        EXPECT_TRUE(Has(run.out, "*.pdf"));
        // The file-type name in the interface language; the English one is
        // ASCII, the same in both widths.
        if (!testenv::JapaneseInterface()) {
            EXPECT_TRUE(Has(run.out, "PDF file")) << run.out;
        } else if (!narrow) {
            EXPECT_TRUE(Has(run.out, "PDF\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB")) << run.out;
        }
        EXPECT_TRUE(Has(run.out, "GetFileW")) << run.out;
        EXPECT_FALSE(Has(run.out, "missing")) << run.out;
    }
}

// --version names the host's version; info names the plug-in's, from the
// plug-in file's version resource, and its optional settings entry.
TEST_F(HostCli, VersionsOfTheHostAndThePlugin) {
    const std::string version = MORVANE_VERSION_TEXT, engine = MORVANE_ENGINE_TEXT;
    HostRun run = Host({L"--version"});
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.out, "morvane-host " + version + " (morvane " + version + ", " + engine + ")\r\n") << run.out;

    run = Host({L"info"});
    EXPECT_EQ(run.status, 0u);
    EXPECT_TRUE(Has(run.out, "\nversion    " + version + " (" + engine + ")\r\n")) << run.out;
    EXPECT_TRUE(Has(run.out, " ConfigurationDlg")) << run.out;
    // A plug-in without a version resource says so.
    run = Host({L"--plugin", testenv::BinDir() + kEngineFileName, L"info"}, L"", false);
    EXPECT_FALSE(Has(run.out, "version    " + version)) << run.out;
}

// A plug-in file that is missing, not a DLL, a DLL without the entry points,
// or morvane.sph without the engine beside it (also where an earlier release's
// pdfium.dll is there, which the plug-in does not use). System messages name
// what they are about instead of showing a raw insert (%1).
TEST_F(HostCli, UnusablePluginsAreReported) {
    testenv::ScratchDir dir;
    const std::wstring fake = dir / L"fake.sph";
    ASSERT_TRUE(testenv::WriteFileBytes(fake, "not a module", 12));
    const std::wstring alone = dir / kModuleFileName;
    ASSERT_TRUE(testenv::CopyModuleTo(alone));
    const std::wstring engine = testenv::BinDir() + kEngineFileName;
    testenv::ScratchDir upgraded;
    const std::wstring beside = upgraded / kModuleFileName;
    ASSERT_TRUE(testenv::CopyModuleTo(beside));
    ASSERT_TRUE(testenv::LinkOrCopy(engine, upgraded / L"pdfium.dll"));
    const std::wstring three = Fixture(L"three_pages.pdf");
    struct Case {
        std::vector<std::wstring> args;
        const char* message;
    } cases[] = {
        {{L"--plugin", dir / L"none.sph", L"info"}, "no such plug-in file"},
        {{L"--plugin", fake, L"info"}, "cannot load the plug-in"},
        {{L"--plugin", alone, L"info"}, MORVANE_ENGINE_FILE_NAME " must be in the same folder as the plug-in"},
        {{L"--plugin", beside, L"info"}, MORVANE_ENGINE_FILE_NAME " must be in the same folder as the plug-in"},
        {{L"--plugin", engine, L"info"}, "does not offer GetPluginInfoW"},
        {{L"--plugin", engine, L"--narrow", L"info"}, "does not offer GetPluginInfo"},
        {{L"--plugin", engine, L"check", three}, "does not offer IsSupportedW"},
        {{L"--plugin", engine, L"list", three}, "does not offer GetArchiveInfoW"},
        {{L"--plugin", engine, L"--narrow", L"list", three}, "does not offer GetArchiveInfo"},
        {{L"--plugin", engine, L"extract", three, dir.path()}, "does not offer GetFileW"},
    };
    for (const Case& c : cases) {
        HostRun run = Host(c.args, L"", false);
        EXPECT_EQ(run.status, 1u) << c.message;
        EXPECT_TRUE(Has(run.err, c.message)) << c.message << "\n" << run.err;
        EXPECT_FALSE(Has(run.err, "%1")) << run.err;
    }
}

// A plug-in of the other architecture (the 32-bit morvane.spi in the 64-bit
// host, the 64-bit morvane.sph in the 32-bit one) is named as such, with the
// host that takes it: the module of the other build when it is there
// (MORVANE_OTHER_MODULE), and always a copy of this build's module whose PE
// header names the other machine type.
TEST_F(HostCli, PluginsOfTheOtherArchitectureAreNamedAsSuch) {
#ifdef _WIN64
    const char* expected = "this morvane-host is 64-bit (x64) and takes 64-bit plug-ins (morvane.sph); "
                           "the plug-in is 32-bit (x86): use the 32-bit morvane-host, in the x86 folder";
#else
    const char* expected = "this morvane-host is 32-bit (x86) and takes 32-bit plug-ins (morvane.spi); "
                           "the plug-in is 64-bit (x64): use the 64-bit morvane-host, in the x64 folder";
#endif
    testenv::ScratchDir dir;
    std::vector<std::wstring> plugins = {dir / L"other.sph"};
    ASSERT_NO_FATAL_FAILURE(CopyAsOtherMachine(testenv::BuiltModulePath(), plugins.back()));
    const std::wstring other = OtherModule();
    if (!other.empty()) {
        ASSERT_NE(GetFileAttributesW(other.c_str()), INVALID_FILE_ATTRIBUTES) << "the other build's module is missing";
        plugins.push_back(other);
    }
    for (const std::wstring& plugin : plugins) {
        for (const wchar_t* command : {L"info", L"list"}) {
            HostRun run = Host({L"--plugin", plugin, command, Fixture(L"three_pages.pdf")}, L"", false);
            EXPECT_EQ(run.status, 1u) << testenv::Narrow(plugin);
            EXPECT_TRUE(Has(run.err, "cannot load the plug-in: it is not built for this host")) << run.err;
            EXPECT_TRUE(Has(run.err, expected)) << run.err;
            EXPECT_FALSE(Has(run.err, "pdfium")) << run.err;
        }
    }
}

// This host's plug-in with the other architecture's engine beside it: the
// engine is named as the one to change, not as missing. The other build's own
// engine when it is there, and always a copy of this build's engine whose PE
// header names the other machine type.
TEST_F(HostCli, AnEngineOfTheOtherArchitectureIsNamedAsSuch) {
#ifdef _WIN64
    const char* expected = "cannot load the plug-in: the " MORVANE_ENGINE_FILE_NAME " beside the plug-in is the 32-bit engine: "
                           "the 64-bit plug-in needs the 64-bit one, from the x64 folder";
#else
    const char* expected = "cannot load the plug-in: the " MORVANE_ENGINE_FILE_NAME " beside the plug-in is the 64-bit engine: "
                           "the 32-bit plug-in needs the 32-bit one, from the x86 folder";
#endif
    testenv::ScratchDir patched, real;
    ASSERT_NO_FATAL_FAILURE(CopyAsOtherMachine(testenv::BinDir() + kEngineFileName, patched / kEngineFileName));
    std::vector<const testenv::ScratchDir*> folders = {&patched};
    const std::wstring other = OtherModule();
    if (!other.empty()) {
        const std::wstring engine = other.substr(0, other.find_last_of(L'\\') + 1) + kEngineFileName;
        ASSERT_TRUE(testenv::LinkOrCopy(engine, real / kEngineFileName)) << "the other build's engine is missing";
        folders.push_back(&real);
    }
    for (const testenv::ScratchDir* folder : folders) {
        const std::wstring plugin = *folder / kModuleFileName;
        ASSERT_TRUE(testenv::CopyModuleTo(plugin));
        for (bool narrow : {false, true}) {
            std::vector<std::wstring> args = {L"--plugin", plugin, L"list", Fixture(L"three_pages.pdf")};
            if (narrow) args.insert(args.begin(), L"--narrow");
            HostRun run = Host(args, L"", false);
            EXPECT_EQ(run.status, 1u) << testenv::Narrow(folder->path());
            EXPECT_TRUE(Has(run.err, expected)) << run.err;
            EXPECT_FALSE(Has(run.err, "must be in the same folder")) << run.err;
        }
    }
}

TEST_F(HostCli, CheckAsksBothWaysInBothWidths) {
    struct Case {
        const wchar_t* fixture;
        DWORD status;
        const char* text;
    } cases[] = {
        {L"three_pages.pdf", 0, "supported"},
        {L"not_a_pdf.txt", 1, "not a document this plug-in handles"},
        {L"no_pages.pdf", 1, "not a document this plug-in handles"},
        {L"no_such_file.pdf", 1, "no_such_file.pdf: the file does not exist"},
        {L"", 1, "fixtures: this is a folder, not a file"},
    };
    for (const Case& c : cases) {
        for (bool narrow : {false, true}) {
            std::vector<std::wstring> args = {L"check", *c.fixture ? Fixture(c.fixture) : testenv::BinDir() + L"fixtures"};
            if (narrow) args.insert(args.begin(), L"--narrow");
            HostRun run = Host(args);
            EXPECT_EQ(run.status, c.status) << testenv::Narrow(c.fixture) << " narrow " << narrow;
            EXPECT_TRUE(Has(run.out + run.err, c.text)) << run.out << run.err;
            if (c.status == 0) {
                EXPECT_TRUE(Has(run.out, "buffer form: supported"));
                EXPECT_TRUE(Has(run.out, "handle form: supported"));
            }
        }
    }
}

TEST_F(HostCli, ListShowsNameSizeAndTimeStamp) {
    // A known last-write time: 2024-05-01 12:00:00.75 UTC.
    testenv::ScratchDir dir;
    const std::wstring pdf = dir / L"report.pdf";
    ASSERT_TRUE(CopyFileW(Fixture(L"three_pages.pdf").c_str(), pdf.c_str(), FALSE));
    HANDLE f = CreateFileW(pdf.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    ULARGE_INTEGER t;
    t.QuadPart = 133590384007500000ull;
    FILETIME ft = {t.LowPart, t.HighPart};
    ASSERT_TRUE(SetFileTime(f, nullptr, nullptr, &ft));
    CloseHandle(f);
    for (bool narrow : {false, true}) {
        std::vector<std::wstring> args = {L"list", pdf};
        if (narrow) args.insert(args.begin(), L"--narrow");
        HostRun run = Host(args);
        EXPECT_EQ(run.status, 0u) << run.err;
        for (const char* row : {"report000.bmp      1454166  2024-05-01 12:00:00",
                                "report001.bmp      1454166  2024-05-01 12:00:00",
                                "report002.bmp      1454166  2024-05-01 12:00:00", "3 members"})
            EXPECT_TRUE(Has(run.out, row)) << row << "\n" << run.out;
    }
}

TEST_F(HostCli, ListFailuresNameTheResult) {
    struct Case {
        const wchar_t* fixture;
        const char* message;
    } cases[] = {
        {L"not_a_pdf.txt", "not a document this plug-in handles: the file is not a PDF (it does not begin with %PDF) (result code 2)"},
        {L"no_pages.pdf", "(result code 2)"},
        {L"no_such_file.pdf", "no_such_file.pdf: the file does not exist"},
        {L"", "fixtures: this is a folder, not a file"},
    };
    for (const Case& c : cases) {
        HostRun run = Host({L"list", *c.fixture ? Fixture(c.fixture) : testenv::BinDir() + L"fixtures"});
        EXPECT_EQ(run.status, 1u);
        EXPECT_TRUE(Has(run.err, c.message)) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

// A document the plug-in refuses: the host says what it sees in the file
// itself (nothing in it, no PDF header, or a PDF the engine refused), the same
// way for every command, and no page is mentioned where none is involved.
TEST_F(HostCli, RefusedDocumentsSayWhatTheFileShows) {
    testenv::ScratchDir dir;
    const std::vector<unsigned char> three = testenv::ReadFileBytes(Fixture(L"three_pages.pdf"));
    ASSERT_GT(three.size(), 100u);
    std::vector<unsigned char> damaged(three.size(), 0);
    std::copy(three.begin(), three.begin() + 8, damaged.begin());  // the header alone is left
    ASSERT_TRUE(testenv::WriteFileBytes(dir / L"empty.pdf", "", 0));
    ASSERT_TRUE(testenv::WriteFileBytes(dir / L"cut.pdf", three.data(), three.size() / 2));
    ASSERT_TRUE(testenv::WriteFileBytes(dir / L"damaged.pdf", damaged.data(), damaged.size()));
    const char* const kEngine =
        "not a document this plug-in handles: the PDF engine cannot open the file (it is damaged or cut short), "
        "or it has no pages";
    struct Case {
        std::wstring file;
        const char* message;
    } cases[] = {
        {dir / L"empty.pdf", "not a document this plug-in handles: the file is empty"},
        {Fixture(L"not_a_pdf.txt"), "not a document this plug-in handles: the file is not a PDF (it does not begin with %PDF)"},
        {Fixture(L"after_junk.pdf"), "not a document this plug-in handles: the file is not a PDF"},
        {Fixture(L"lowercase_header.pdf"), "not a document this plug-in handles: the file is not a PDF"},
        {dir / L"cut.pdf", kEngine},
        {dir / L"damaged.pdf", kEngine},
        {Fixture(L"short.pdf"), kEngine},
        {Fixture(L"no_pages.pdf"), kEngine},
    };
    for (const Case& c : cases) {
        for (const wchar_t* command : {L"list", L"check", L"extract"}) {
            testenv::ScratchDir dest;
            std::vector<std::wstring> args = {command, c.file};
            if (args[0] == L"extract") args.push_back(dest.path());
            HostRun run = Host(args);
            const std::string label = testenv::Narrow(std::wstring(command) + L" " + c.file);
            EXPECT_EQ(run.status, 1u) << label;
            EXPECT_TRUE(Has(run.err, testenv::Narrow(c.file, CP_UTF8) + ": " + c.message)) << label << "\n" << run.err;
            EXPECT_FALSE(Has(run.err, "such page")) << label << "\n" << run.err;
            EXPECT_TRUE(testenv::FilesIn(dest.path()).empty()) << label;
        }
    }
}

// Folder output (the plug-in writes) and memory output (the host writes), in
// both widths, give the same files; only the chosen pages are written.
TEST_F(HostCli, ExtractWritesTheChosenPagesTheSameEveryWay) {
    const std::wstring three = Fixture(L"three_pages.pdf");
    testenv::ScratchDir reference;
    ASSERT_EQ(Host({L"extract", three, reference.path()}).status, 0u);
    ASSERT_EQ(testenv::FilesIn(reference.path()),
              (std::vector<std::wstring>{L"three_pages000.bmp", L"three_pages001.bmp", L"three_pages002.bmp"}));
    struct Case {
        std::vector<std::wstring> options;
        std::vector<std::wstring> files;
    } cases[] = {
        {{L"--memory"}, {L"three_pages000.bmp", L"three_pages001.bmp", L"three_pages002.bmp"}},
        {{L"--narrow"}, {L"three_pages000.bmp", L"three_pages001.bmp", L"three_pages002.bmp"}},
        {{L"--narrow", L"--memory"}, {L"three_pages000.bmp", L"three_pages001.bmp", L"three_pages002.bmp"}},
        {{L"--pages", L"1,3"}, {L"three_pages000.bmp", L"three_pages002.bmp"}},
        {{L"--pages", L"2-"}, {L"three_pages001.bmp", L"three_pages002.bmp"}},
        {{L"--pages", L"3,1-1,3", L"--memory"}, {L"three_pages000.bmp", L"three_pages002.bmp"}},
    };
    for (const Case& c : cases) {
        testenv::ScratchDir dest;
        std::vector<std::wstring> args = {L"extract", three, dest.path()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        HostRun run = Host(args);
        EXPECT_EQ(run.status, 0u) << run.err;
        EXPECT_EQ(testenv::FilesIn(dest.path()), c.files);
        for (const std::wstring& name : c.files) {
            EXPECT_EQ(testenv::ReadFileBytes(dest / name), testenv::ReadFileBytes(reference / name))
                << testenv::Narrow(name);
            EXPECT_TRUE(Has(run.out, "wrote " + testenv::Narrow(dest / name, CP_UTF8) + " (1454166 bytes)")) << run.out;
        }
    }
}

TEST_F(HostCli, ExtractDefaultsToTheCurrentFolderAndMakesAMissingOne) {
    const std::wstring one = Fixture(L"one_page.pdf");
    testenv::ScratchDir cwd;
    EXPECT_EQ(Host({L"extract", one}, cwd.path()).status, 0u);
    EXPECT_EQ(testenv::FilesIn(cwd.path()), std::vector<std::wstring>{L"one_page000.bmp"});
    EXPECT_EQ(Host({L"extract", one, L"made\\deeper"}, cwd.path()).status, 0u);
    EXPECT_EQ(testenv::FilesIn(cwd / L"made\\deeper"), std::vector<std::wstring>{L"one_page000.bmp"});
}

// An extraction that writes no page leaves none of the folders the host made
// for DEST behind, by any output; a folder that was there already, or that
// holds a page written, stays.
TEST_F(HostCli, ExtractWritingNoPageRemovesTheFoldersItMade) {
    const std::string noPixels = "[UserSetting]\r\nheight=32767\r\n";  // no Letter page has a picture
    struct Case {
        const char* what;
        const std::string* settings;  // null: dpi 300
        const wchar_t* file;
        const wchar_t* dest;  // in a folder that holds have\\mine.txt
        const wchar_t* gone;  // the outermost folder made, to be gone; null: dest stays
        size_t files;         // in dest afterwards, when it stays
    } cases[] = {
        {"two levels made", &noPixels, L"three_pages.pdf", L"made\\deeper", L"made", 0},
        {"one level made in an existing folder", &noPixels, L"three_pages.pdf", L"have\\new", L"have\\new", 0},
        {"dest there already", &noPixels, L"three_pages.pdf", L"have", nullptr, 1},  // mine.txt
        {"a page written", nullptr, L"pages_unloadable.pdf", L"made\\deeper", nullptr, 1},  // page 1; page 2 is no page
    };
    for (const Case& c : cases) {
        for (const wchar_t* output : {L"", L"--memory", L"--replace"}) {
            SCOPED_TRACE(std::string(c.what) + " " + testenv::Narrow(output));
            DeleteFileW(testenv::PrivateSettingsPath().c_str());
            if (c.settings) {
                ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), c.settings->data(),
                                                    c.settings->size()));
            }
            testenv::ScratchDir cwd;
            ASSERT_TRUE(CreateDirectoryW((cwd / L"have").c_str(), nullptr));
            ASSERT_TRUE(testenv::WriteFileBytes(cwd / L"have\\mine.txt", "mine", 4));
            std::vector<std::wstring> args = {L"extract", Fixture(c.file), c.dest};
            if (output[0]) args.push_back(output);
            HostRun run = Host(args, cwd.path());
            EXPECT_EQ(run.status, 1u) << run.err;
            EXPECT_EQ(testenv::FilesIn(cwd / L"have"), std::vector<std::wstring>{L"mine.txt"});
            if (c.gone) {
                EXPECT_FALSE(testenv::FileExists(cwd / c.gone)) << testenv::Narrow(c.gone) << " left behind";
            } else {
                EXPECT_EQ(testenv::FilesIn(cwd / c.dest).size(), c.files) << run.err;
            }
        }
    }
    DeleteFileW(testenv::PrivateSettingsPath().c_str());
}

// An existing file is never replaced, by either output; the other pages still come.
TEST_F(HostCli, ExistingFilesAreLeftAndReported) {
    const std::wstring three = Fixture(L"three_pages.pdf");
    for (bool memory : {false, true}) {
        testenv::ScratchDir dest;
        ASSERT_TRUE(testenv::WriteFileBytes(dest / L"three_pages001.bmp", "mine", 4));
        std::vector<std::wstring> args = {L"extract", three, dest.path()};
        if (memory) args.push_back(L"--memory");
        HostRun run = Host(args);
        EXPECT_EQ(run.status, 1u);
        EXPECT_TRUE(Has(run.err, "three_pages001.bmp: file already exists")) << run.err;
        EXPECT_TRUE(Has(run.err, "1 of 3 pages not extracted (1 file already exists: give --replace to replace it)"))
            << run.err;
        EXPECT_EQ(testenv::ReadFileBytes(dest / L"three_pages001.bmp"), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
        EXPECT_EQ(testenv::FilesIn(dest.path()).size(), 3u);
    }
}

TEST_F(HostCli, ExtractFailuresNameTheResult) {
    struct Case {
        std::wstring file;
        const char* message;
    } cases[] = {
        {Fixture(L"not_a_pdf.txt"), "not a document this plug-in handles"},
        {Fixture(L"no_such_file.pdf"), "no_such_file.pdf: the file does not exist"},
        {testenv::BinDir() + L"fixtures", "fixtures: this is a folder, not a file"},
    };
    for (const Case& c : cases) {
        testenv::ScratchDir dest;
        HostRun run = Host({L"extract", c.file, dest.path()});
        EXPECT_EQ(run.status, 1u) << c.message;
        EXPECT_TRUE(Has(run.err, c.message)) << run.err;
        EXPECT_TRUE(testenv::FilesIn(dest.path()).empty()) << c.message;
    }
}

// Extracting the same pages again: every page is refused, and the host says
// how to have them replaced.
TEST_F(HostCli, ExtractingAgainPointsToReplace) {
    const std::wstring three = Fixture(L"three_pages.pdf");
    testenv::ScratchDir dest;
    ASSERT_EQ(Host({L"extract", three, dest.path(), L"--pages", L"1-2"}).status, 0u);
    HostRun again = Host({L"extract", three, dest.path(), L"--pages", L"1-2"});
    EXPECT_EQ(again.status, 1u);
    EXPECT_TRUE(Has(again.err, "2 of 2 pages not extracted (2 files already exist: give --replace to replace them)"))
        << again.err;
    EXPECT_EQ(Host({L"extract", three, dest.path(), L"--pages", L"1-2", L"--replace"}).status, 0u);
}

// A DEST that is a file, or lies under one, is named as such; the file stays
// as it was and nothing is written.
TEST_F(HostCli, DestinationThatIsAFileIsNamed) {
    testenv::ScratchDir dir;
    const std::wstring file = dir / L"pages";
    ASSERT_TRUE(testenv::WriteFileBytes(file, "mine", 4));
    struct Case {
        std::wstring dest;
        std::string message;
    } cases[] = {
        {file, testenv::Narrow(file, CP_UTF8) + ": DEST is a file, not a folder"},
        {file + L"\\deeper\\still", testenv::Narrow(file + L"\\deeper\\still", CP_UTF8) + ": DEST cannot be made: " +
                                        testenv::Narrow(file, CP_UTF8) + " is a file, not a folder"},
    };
    for (const Case& c : cases) {
        for (bool memory : {false, true}) {
            std::vector<std::wstring> args = {L"extract", Fixture(L"one_page.pdf"), c.dest};
            if (memory) args.push_back(L"--memory");
            HostRun run = Host(args);
            EXPECT_EQ(run.status, 1u) << c.message;
            EXPECT_TRUE(Has(run.err, c.message)) << c.message << "\n" << run.err;
            EXPECT_EQ(testenv::ReadFileBytes(file), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
            EXPECT_EQ(testenv::FilesIn(dir.path()), std::vector<std::wstring>{L"pages"});
        }
    }
}

// --replace writes the chosen pages over files of the same name and leaves
// every other file alone, by either output, and leaves no folder of its own.
TEST_F(HostCli, ReplaceWritesOverTheChosenPagesOnly) {
    const std::wstring three = Fixture(L"three_pages.pdf");
    testenv::ScratchDir reference;
    ASSERT_EQ(Host({L"extract", three, reference.path(), L"--pages", L"2"}).status, 0u);
    for (bool memory : {false, true}) {
        testenv::ScratchDir dest;
        ASSERT_TRUE(testenv::WriteFileBytes(dest / L"three_pages000.bmp", "old0", 4));
        ASSERT_TRUE(testenv::WriteFileBytes(dest / L"three_pages001.bmp", "old1", 4));
        ASSERT_TRUE(testenv::WriteFileBytes(dest / L"notes.txt", "mine", 4));
        std::vector<std::wstring> args = {L"extract", three, dest.path(), L"--pages", L"2", L"--replace"};
        if (memory) args.push_back(L"--memory");
        HostRun run = Host(args);
        EXPECT_EQ(run.status, 0u) << run.err;
        EXPECT_TRUE(Has(run.out, "wrote " + testenv::Narrow(dest / L"three_pages001.bmp", CP_UTF8))) << run.out;
        EXPECT_EQ(testenv::ReadFileBytes(dest / L"three_pages001.bmp"),
                  testenv::ReadFileBytes(reference / L"three_pages001.bmp"));
        EXPECT_EQ(testenv::ReadFileBytes(dest / L"three_pages000.bmp"), (std::vector<unsigned char>{'o', 'l', 'd', '0'}));
        EXPECT_EQ(testenv::ReadFileBytes(dest / L"notes.txt"), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
        EXPECT_EQ(testenv::FilesIn(dest.path()),
                  (std::vector<std::wstring>{L"notes.txt", L"three_pages000.bmp", L"three_pages001.bmp"}));
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((dest / L".morvane-host-*").c_str(), &found);
        EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "a staging folder was left";
        if (find != INVALID_HANDLE_VALUE) FindClose(find);
    }
}

// A protected document: the host answers the plug-in's prompt with --password;
// without it nobody can answer here (no display, input not a terminal), so the
// host cancels the prompt and says how to give the password. Nothing is left
// in the working folder, and nothing is written.
TEST_F(HostCli, PasswordPromptIsAnsweredOrCancelled) {
    const std::wstring locked = Fixture(L"protected_aes256.pdf");
    struct Case {
        std::vector<std::wstring> args;  // DEST is put after FILE for extract
        DWORD status;
        const char* text;  // in stdout on success, in stderr on failure
        size_t files;
    } cases[] = {
        {{L"list", locked}, 1, "needs a password, and nobody can type it into the prompt here: give it with --password TEXT", 0},
        {{L"extract", locked}, 1, "give it with --password TEXT", 0},
        {{L"list", locked, L"--password", L"wrong"}, 1, "the password given with --password was refused", 0},
        {{L"extract", locked, L"--password", L"wrong", L"--memory"}, 1, "was refused", 0},
        {{L"list", locked, L"--password", L"secret"}, 0, "3 members", 0},
        {{L"--narrow", L"list", locked, L"--password", L"secret"}, 0, "3 members", 0},
        {{L"extract", locked, L"--password", L"secret"}, 0, "protected_aes256002.bmp", 3},
        {{L"extract", locked, L"--password", L"secret", L"--memory"}, 0, "protected_aes256002.bmp", 3},
    };
    for (const Case& c : cases) {
        DeleteFileW(testenv::PrivateSettingsPath().c_str());  // no remembered password
        testenv::ScratchDir dest;
        std::vector<std::wstring> args = c.args;
        auto command = std::find_if(args.begin(), args.end(), [](const std::wstring& a) { return a == L"extract"; });
        if (command != args.end()) args.insert(command + 2, dest.path());
        HostRun run = Host(args);
        const std::string label = testenv::Narrow(args[0] + L" " + args.back());
        EXPECT_EQ(run.status, c.status) << label << "\n" << run.err;
        EXPECT_TRUE(Has(c.status == 0 ? run.out : run.err, c.text)) << label << "\n" << run.out << run.err;
        EXPECT_EQ(testenv::FilesIn(dest.path()).size(), c.files) << label;
        EXPECT_TRUE(testenv::WorkingFiles().empty()) << label;
    }
    DeleteFileW(testenv::PrivateSettingsPath().c_str());
}

// A password given for a document that a remembered password opens is never
// asked for: the host says so, and which remembered one opened it (by its
// key in the settings file, never the password itself), or that the
// document needs none. The remembered ones are typed in by hand here, as a
// user may write them, but for one stored by the prompt.
TEST_F(HostCli, GivenPasswordNotAskedForNamesTheRememberedOneThatOpened) {
    const std::wstring locked = Fixture(L"protected_aes256.pdf");  // password "secret"
    const std::wstring open = Fixture(L"three_pages.pdf");
    const std::string ini = testenv::Narrow(testenv::PrivateSettingsPath(), CP_UTF8);
    const std::string lead = "the password given with --password was not asked for: ";
    struct Case {
        const char* what;
        const char* settings;  // [SystemSetting] lines; "" for no settings file
        std::wstring document;
        const wchar_t* given;
        std::string note;
        bool prompted = false;  // pw stored first by the prompt, as confirmed there, with no pw01
    } cases[] = {
        {"an earlier one, moved to the front", "pw=nope\r\npw01=other\r\npw02=secret\r\n", locked, L"wrong",
         lead + "the password remembered as pw02 (in " + ini + ", now pw01) opened the document"},
        {"the one in front", "pw=nope\r\npw01=secret\r\npw02=other\r\n", locked, L"secret",
         lead + "the document needs none, or the password remembered first (pw01 in " + ini +
             ") opened it, which is the one given"},
        {"the one confirmed last", "", locked, L"secret",
         lead + "the password confirmed last in the prompt (pw in " + ini + ", now pw01) opened the document; it is the one given",
         true},
        {"the one written by hand as pw", "pw=secret\r\n", locked, L"secret",
         lead + "the password written by hand as pw (in " + ini + ", now pw01) opened the document; it is the one given"},
        {"none needed, none remembered", "", open, L"secret", lead + "the document needs no password"},
        {"none needed, some remembered", "pw01=other\r\n", open, L"secret",
         lead + "the document needs none, or the password remembered first (pw01 in " + ini + ") opened it"},
    };
    for (const Case& c : cases) {
        for (bool extract : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (extract ? ", extract" : ", list"));
            DeleteFileW(testenv::PrivateSettingsPath().c_str());
            if (c.settings[0]) {
                const std::string settings = std::string("[SystemSetting]\r\n") + c.settings;
                ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), settings.data(), settings.size()));
            }
            if (c.prompted) {
                ASSERT_EQ(Host({L"list", c.document, L"--password", c.given}).status, 0u);
                ASSERT_TRUE(WritePrivateProfileStringW(L"SystemSetting", L"pw01", nullptr,
                                                       testenv::PrivateSettingsPath().c_str()));
            }
            testenv::ScratchDir dest;
            HostRun run = extract ? Host({L"extract", c.document, dest.path(), L"--password", c.given, L"--pages", L"1"})
                                  : Host({L"list", c.document, L"--password", c.given});
            EXPECT_EQ(run.status, 0u) << run.err;
            EXPECT_TRUE(Has(run.err, c.note)) << run.err;
            // No remembered password is shown; only the one given might be.
            for (const char* secret : {"secret", "other", "nope"}) {
                if (testenv::Narrow(c.given) != secret) {
                    EXPECT_FALSE(Has(run.out + run.err, secret)) << secret;
                }
            }
        }
    }
    DeleteFileW(testenv::PrivateSettingsPath().c_str());
}

// A dpi setting that leaves pages without pixels: the listing warns and
// extraction says so, naming the setting as written.
TEST_F(HostCli, PagesWithoutPixelsNameTheDpiSetting) {
    const std::wstring three = Fixture(L"three_pages.pdf");
    for (const char* dpi : {"0", "abc", "-300", "4294967295"}) {
        const std::string settings = std::string("[UserSetting]\r\ndpi=") + dpi + "\r\n";
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), settings.data(), settings.size()));
        const std::string named = std::string("dpi=") + dpi + " in ";
        HostRun list = Host({L"list", three});
        EXPECT_EQ(list.status, 0u) << dpi;
        EXPECT_TRUE(Has(list.err, "3 of 3 pages have no pixels at the current dpi setting (" + named)) << list.err;
        for (bool memory : {false, true}) {
            testenv::ScratchDir dest;
            std::vector<std::wstring> args = {L"extract", three, dest.path(), L"--pages", L"1"};
            if (memory) args.push_back(L"--memory");
            HostRun run = Host(args);
            EXPECT_EQ(run.status, 1u) << dpi;
            EXPECT_TRUE(Has(run.err, "three_pages000.bmp: the page has no pixels at the current dpi setting (" + named))
                << run.err;
            EXPECT_TRUE(testenv::FilesIn(dest.path()).empty());
        }
    }
    DeleteFileW(testenv::PrivateSettingsPath().c_str());
}

// A size setting (width=, height=) whose page images would pass 2 GB leaves
// pages without pixels as a dpi that large does: the listing warns and
// extraction says so, naming the setting as written, and never blames the
// document.
TEST_F(HostCli, PagesWithoutPixelsNameTheSizeSetting) {
    const std::wstring three = Fixture(L"three_pages.pdf");  // Letter pages
    struct Case {
        const char* lines;
        const char* named;  // the setting as the host names it
        const char* gives;  // its verb: two settings give
    } cases[] = {
        {"height=32767\r\n", "height=32767", " gives "},
        {"width=30000\r\ndpi=300\r\n", "width=30000", " gives "},
        {"width=32767\r\nheight=32767\r\n", "width=32767 and height=32767", " give "},
        {"height=0x7FFF\r\ndpi=0\r\n", "height=0x7FFF", " gives "},  // read as 32767; dpi is not in force
    };
    for (const Case& c : cases) {
        const std::string settings = std::string("[UserSetting]\r\n") + c.lines;
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), settings.data(), settings.size()));
        const std::string named = std::string(c.named) + " in ";
        HostRun list = Host({L"list", three});
        EXPECT_EQ(list.status, 0u) << c.lines;
        EXPECT_TRUE(Has(list.err, "3 of 3 pages have no pixels at the current size setting (" + named)) << list.err;
        EXPECT_TRUE(Has(list.err, std::string(c.named) + c.gives + "these pages no picture")) << list.err;
        EXPECT_FALSE(Has(list.err, "damaged")) << list.err;
        for (bool memory : {false, true}) {
            testenv::ScratchDir dest;
            std::vector<std::wstring> args = {L"extract", three, dest.path(), L"--pages", L"1"};
            if (memory) args.push_back(L"--memory");
            HostRun run = Host(args);
            EXPECT_EQ(run.status, 1u) << c.lines;
            EXPECT_TRUE(Has(run.err, "three_pages000.bmp: the page has no pixels at the current size setting (" + named))
                << run.err;
            EXPECT_TRUE(Has(run.err, std::string(c.named) + c.gives + "this page no picture")) << run.err;
            EXPECT_FALSE(Has(run.err, "damaged")) << run.err;
            EXPECT_TRUE(testenv::FilesIn(dest.path()).empty());
        }
    }
    DeleteFileW(testenv::PrivateSettingsPath().c_str());
}

// A page that the engine cannot read is listed without pixels too; under a
// dpi or size setting that gives pages of usual size and shape pixels, the
// host does not blame the setting but the page. Under a setting that gives
// none, it names that.
TEST_F(HostCli, AnUnreadablePageIsNotBlamedOnTheSetting) {
    const std::wstring doc = Fixture(L"pages_unloadable.pdf");  // page 2 is no page
    const char* const kPage = "no pixels, and not for the dpi setting (";
    const char* const kSetting = "no pixels at the current dpi setting (";
    const char* const kPageFitted = "no pixels, and not for the size setting (";
    const char* const kSettingFitted = "no pixels at the current size setting (";
    struct Case {
        const char* settings;  // nullptr: no settings file
        const char* message;
        const char* usual = nullptr;  // the page of usual size and shape named as getting none
    } cases[] = {
        {nullptr, kPage},
        {"[UserSetting]\r\ndpi=72\r\n", kPage},
        {"[UserSetting]\r\ndpi=2400\r\n", kPage},
        {"[UserSetting]\r\ndpi=0\r\n", kSetting},
        {"[UserSetting]\r\nheight=1080\r\n", kPageFitted},
        {"[UserSetting]\r\ndpi=0\r\nwidth=1920\r\nheight=1080\r\n", kPageFitted},
        {"[UserSetting]\r\nwidth=1\r\n", kPageFitted},
        {"[UserSetting]\r\nheight=20000\r\n", kPageFitted},
        {"[UserSetting]\r\nheight=25000\r\n", kSettingFitted, "a Letter page on its side"},
        {"[UserSetting]\r\nheight=32767\r\n", kSettingFitted, "a Letter page"},
        {"[UserSetting]\r\nheight=40000\r\n", kPage},  // not in force
    };
    for (const Case& c : cases) {
        DeleteFileW(testenv::PrivateSettingsPath().c_str());
        if (c.settings) {
            ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), c.settings, strlen(c.settings)));
        }
        const std::string label = c.settings ? c.settings : "no settings";
        const bool page = c.message == kPage || c.message == kPageFitted;
        HostRun list = Host({L"list", doc});
        EXPECT_EQ(list.status, 0u) << label;
        EXPECT_TRUE(Has(list.err, std::string(" of 2 pages ha")) && Has(list.err, c.message)) << label << "\n" << list.err;
        EXPECT_EQ(Has(list.err, "damaged"), page) << label << "\n" << list.err;
        if (c.usual) {
            EXPECT_TRUE(Has(list.err, std::string("as at that setting the image of ") + c.usual + " would pass 2 GB"))
                << label << "\n" << list.err;
        }
        for (bool memory : {false, true}) {
            testenv::ScratchDir dest;
            std::vector<std::wstring> args = {L"extract", doc, dest.path(), L"--pages", L"2"};
            if (memory) args.push_back(L"--memory");
            HostRun run = Host(args);
            EXPECT_EQ(run.status, 1u) << label;
            EXPECT_TRUE(Has(run.err, std::string("pages_unloadable001.bmp: the page has ") + c.message))
                << label << "\n" << run.err;
            EXPECT_EQ(Has(run.err, "damaged"), page) << label << "\n" << run.err;
            // Words a reader can follow: the setting named, then what it gives.
            EXPECT_FALSE(Has(run.err, "any usual size pixels")) << run.err;
            EXPECT_TRUE(testenv::FilesIn(dest.path()).empty()) << label;
        }
    }
    DeleteFileW(testenv::PrivateSettingsPath().c_str());
}

// Output onto a small file system (mounted by the test set-up) that cannot hold
// a page image: the write fails part-way, and the host says so and leaves no
// cut-short image, whether it writes the file itself or the plug-in does.
TEST_F(HostCli, WriteThatFailsLeavesNoFile) {
    const std::wstring dir = testenv::MountedFolder(L"MORVANE_FULL_DISK");
    if (dir.empty()) GTEST_SKIP() << "no small file system to fill (MORVANE_FULL_DISK)";
    for (bool memory : {true, false}) {
        std::vector<std::wstring> args = {L"extract", Fixture(L"one_page.pdf"), dir};  // a 1.4 MB image
        if (memory) args.push_back(L"--memory");
        HostRun run = Host(args);
        EXPECT_EQ(run.status, 1u);
        EXPECT_TRUE(Has(run.err, "write error")) << run.err;
        EXPECT_FALSE(testenv::FileExists(dir + L"\\one_page000.bmp"));
    }
}

}  // namespace
