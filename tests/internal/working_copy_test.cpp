// The working copy: name choice, folder, time stamp, clean-up, and two
// operations at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/working_copy.h"
#include "support/test_env.h"

using namespace morvane;

namespace {

using testenv::Narrow;

std::wstring WorkFolder() { return testenv::PrivateTemp() + L"\\morvane"; }

std::wstring CopyName(int number) {
    wchar_t name[32];
    // Two digits are the least, not the most: 5 gives temp05.pdf and 100 gives temp100.pdf.
    wsprintfW(name, L"temp%02d.pdf", number);
    return WorkFolder() + L"\\" + name;
}

// The content of a copy, read alongside the holder's handle.
std::string ReadShared(const std::wstring& path) {
    std::string data;
    // All three kinds of sharing are allowed because Windows refuses an open whose sharing does
    // not cover the access already held by another handle.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // This text matches none of the contents the tests write, so a failed open shows up as a plain
    // mismatch.
    if (f == INVALID_HANDLE_VALUE) return "(cannot be opened)";
    char block[4096];
    DWORD got = 0;
    while (ReadFile(f, block, sizeof block, &got, nullptr) && got > 0) data.append(block, got);
    CloseHandle(f);
    return data;
}

// Opens source and makes its working copy into copy.
bool MakeCopy(WorkingCopy& copy, const std::wstring& source, EngineReads reads = EngineReads::kByPath) {
    SourceFile opened;
    // Make runs only if the source could be opened. The SourceFile ends with this function, so the
    // copy must stand on its own afterwards.
    return opened.Open(source.c_str()) && copy.Make(opened, reads);
}

// Puts a file under a copy's name with no WorkingCopy owning it. The work folder has to exist
// first.
void Leave(int number, const char* content = "left behind") {
    ASSERT_TRUE(testenv::WriteFileBytes(CopyName(number), content, strlen(content)));
}

class WorkingCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetThreadLocale(0x409);
        // The file names depend on what the folder already holds, so each test starts without it.
        testenv::DeleteTree(WorkFolder());
        source_ = sources_ / L"report.pdf";
        // The array includes the terminating zero, and the - 1 keeps that byte out of the file.
        ASSERT_TRUE(testenv::WriteFileBytes(source_, kContent, sizeof kContent - 1));
    }
    // By now the copies local to the test body are gone and have given up their files, so the
    // folder can be deleted.
    void TearDown() override { testenv::DeleteTree(WorkFolder()); }

    static constexpr char kContent[] = "%PDF-1.7 the source document";
    testenv::ScratchDir sources_;
    std::wstring source_;
};

TEST_F(WorkingCopyTest, FirstCopyIsTemp00InANewFolder) {
    for (EngineReads reads : {EngineReads::kByPath, EngineReads::kThroughHandle}) {
        testenv::DeleteTree(WorkFolder());
        // Makes sure the folder is really absent, so that Make has to create it and not merely
        // find it.
        ASSERT_FALSE(testenv::FileExists(WorkFolder()));
        WorkingCopy copy;
        ASSERT_TRUE(MakeCopy(copy, source_, reads));
        EXPECT_EQ(std::wstring(copy.folder()), WorkFolder());
        EXPECT_EQ(std::wstring(copy.path()), CopyName(0));
        EXPECT_EQ(ReadShared(CopyName(0)), kContent);
        EXPECT_EQ(copy.size(), sizeof kContent - 1);
    }
}

TEST_F(WorkingCopyTest, FirstFreeNumberWins) {
    struct Case {
        std::vector<int> leftBehind;
        int expected;
    };
    std::vector<int> all;
    for (int i = 0; i < 100; ++i) all.push_back(i);
    const Case cases[] = {
        {{0, 1, 2, 3, 4}, 5},
        {{1}, 0},
        {{0, 2}, 1},
        {all, 100},  // every name taken: the next number, nothing overwritten
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        testenv::DeleteTree(WorkFolder());
        // Make would create the folder itself, but the files left behind must be there before it
        // chooses a name.
        CreateDirectoryW(WorkFolder().c_str(), nullptr);
        for (int n : c.leftBehind) Leave(n);
        WorkingCopy copy;
        ASSERT_TRUE(MakeCopy(copy, source_));
        EXPECT_EQ(std::wstring(copy.path()), CopyName(c.expected));
        EXPECT_EQ(ReadShared(CopyName(c.expected)), kContent);
        // Reads the older files again, since a name choice that opened and cut one of them would
        // otherwise go unnoticed.
        for (int n : c.leftBehind) EXPECT_EQ(ReadShared(CopyName(n)), "left behind") << n;
    }
}

TEST_F(WorkingCopyTest, AFolderNamedLikeACopyCountsAsTaken) {
    CreateDirectoryW(WorkFolder().c_str(), nullptr);
    // A check that looked for files only would take temp00.pdf as free, although no file can be
    // created where a folder stands.
    ASSERT_TRUE(CreateDirectoryW(CopyName(0).c_str(), nullptr));
    WorkingCopy copy;
    ASSERT_TRUE(MakeCopy(copy, source_));
    EXPECT_EQ(std::wstring(copy.path()), CopyName(1));
}

TEST_F(WorkingCopyTest, NoSourceCreatesNothing) {
    const std::wstring missing = sources_ / L"missing.pdf";
    // The cast gives the list one element type, which a bare nullptr would prevent. The cases are
    // a null path, an empty one, a file that does not exist and a folder.
    for (const wchar_t* source : {static_cast<const wchar_t*>(nullptr), L"", missing.c_str(), sources_.path().c_str()}) {
        SourceFile opened;
        EXPECT_FALSE(opened.Open(source));
        WorkingCopy copy;
        // Make gets the source that failed to open. It must refuse it before creating anything,
        // which the check for the folder below confirms.
        EXPECT_FALSE(copy.Make(opened, EngineReads::kByPath));
        EXPECT_FALSE(copy.made());
        EXPECT_FALSE(testenv::FileExists(WorkFolder()));
    }
}

TEST_F(WorkingCopyTest, SourceNameOutsideTheCodePageIsCopied) {
    // Greek, Cyrillic and CJK letters have no form in code page 1252.
    std::wstring source = sources_ / L"\u03A9\u0436\u6587\u66F8.pdf";
    ASSERT_TRUE(testenv::WriteFileBytes(source, kContent, sizeof kContent - 1));
    WorkingCopy copy;
    ASSERT_TRUE(MakeCopy(copy, source));
    EXPECT_EQ(std::wstring(copy.path()), CopyName(0));
    EXPECT_EQ(ReadShared(CopyName(0)), kContent);
}

TEST_F(WorkingCopyTest, LastWriteTimeIsCarriedOver) {
    FILETIME stamp;
    // The fields are year, month, day of the week, day, then the time. SystemTimeToFileTime
    // ignores the day of the week, so 0 does here.
    SYSTEMTIME when = {2019, 4, 0, 17, 9, 30, 15, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&when, &stamp));
    {
        // This handle shares nothing, so the inner block closes it before the source is opened for
        // copying.
        HANDLE f = CreateFileW(source_.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(SetFileTime(f, nullptr, nullptr, &stamp));
        CloseHandle(f);
    }
    for (EngineReads reads : {EngineReads::kByPath, EngineReads::kThroughHandle}) {
        WorkingCopy copy;
        ASSERT_TRUE(MakeCopy(copy, source_, reads));
        FILETIME written;
        // Asks through the copy's own handle, so the check does not depend on whether the file can
        // be opened a second time.
        ASSERT_TRUE(GetFileTime(copy.handle(), nullptr, nullptr, &written));
        EXPECT_EQ(CompareFileTime(&written, &stamp), 0);
    }
}

// The folder stays for the next copy while the module is loaded, and goes at
// its unload (EndWorkingFiles) when it is empty.
TEST_F(WorkingCopyTest, OwnerDeletesTheCopyAndTheUnloadTheEmptyFolder) {
    for (EngineReads reads : {EngineReads::kByPath, EngineReads::kThroughHandle}) {
        {
            WorkingCopy copy;
            ASSERT_TRUE(MakeCopy(copy, source_, reads));
            EXPECT_TRUE(testenv::FileExists(copy.path()));
        }
        EXPECT_FALSE(testenv::FileExists(CopyName(0)));
        EXPECT_TRUE(testenv::FileExists(WorkFolder()));
        {
            WorkingCopy copy;
            ASSERT_TRUE(MakeCopy(copy, source_, reads));
        }
        EXPECT_TRUE(testenv::FileExists(WorkFolder()));
        EndWorkingFiles();
        EXPECT_FALSE(testenv::FileExists(WorkFolder()));
    }
}

TEST_F(WorkingCopyTest, FolderHoldingOtherCopiesStays) {
    CreateDirectoryW(WorkFolder().c_str(), nullptr);
    Leave(0);
    {
        WorkingCopy copy;
        ASSERT_TRUE(MakeCopy(copy, source_));
        EXPECT_EQ(std::wstring(copy.path()), CopyName(1));
    }
    EndWorkingFiles();
    EXPECT_FALSE(testenv::FileExists(CopyName(1)));
    EXPECT_TRUE(testenv::FileExists(CopyName(0)));
}

TEST_F(WorkingCopyTest, ReadOnlySourceLeavesNoCopyBehind) {
    ASSERT_TRUE(SetFileAttributesW(source_.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        WorkingCopy copy;
        ASSERT_TRUE(MakeCopy(copy, source_));
        DWORD attributes = GetFileAttributesW(copy.path());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY);  // the copy is the module's own file
    }
    EndWorkingFiles();
    EXPECT_FALSE(testenv::FileExists(CopyName(0)));
    EXPECT_FALSE(testenv::FileExists(WorkFolder()));
    SetFileAttributesW(source_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WorkingCopyTest, TwoThreadsNeverGetTheSameName) {
    // Each thread copies its own source many times over and keeps its copies;
    // no name may be handed to both, and each copy holds its own thread's source.
    constexpr int kThreads = 2;
    // Two threads with 45 copies each need 90 names, so a thread always finds a free number below
    // 100 and is not sent past the last one.
    constexpr int kCopiesEach = 45;  // together below the 100 names
    std::wstring sources[kThreads];
    std::vector<WorkingCopy> copies[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        sources[t] = sources_ / (L"source" + std::to_wstring(t) + L".pdf");
        std::string content = "document of thread " + std::to_string(t);
        ASSERT_TRUE(testenv::WriteFileBytes(sources[t], content.data(), content.size()));
    }
    // A manual-reset event stays set, so the one SetEvent releases both threads, and they begin at
    // nearly the same moment.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads are starting. The
        // rest is captured by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            // The locale belongs to a thread, so the one chosen in SetUp does not apply here.
            SetThreadLocale(0x409);
            WaitForSingleObject(go, INFINITE);
            for (int i = 0; i < kCopiesEach; ++i) {
                WorkingCopy copy;
                // A thread adds to its own vector only, so no lock is needed. Moving the copy into
                // it keeps the file in place, and its name taken, until the test ends.
                if (MakeCopy(copy, sources[t])) copies[t].push_back(std::move(copy));
            }
        });
    }
    SetEvent(go);
    // The vectors may be read only after both threads have finished.
    for (auto& thread : threads) thread.join();
    CloseHandle(go);

    std::set<std::wstring> names;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(copies[t].size(), static_cast<size_t>(kCopiesEach));
        std::string content = "document of thread " + std::to_string(t);
        for (const WorkingCopy& copy : copies[t]) {
            // insert reports false for a name already in the set, which would mean that two copies
            // were given the same file.
            EXPECT_TRUE(names.insert(copy.path()).second) << Narrow(copy.path()) << " handed out twice";
            EXPECT_EQ(ReadShared(copy.path()), content) << Narrow(copy.path());
        }
    }
}

}  // namespace

namespace {

// A copy in use refuses deletion and writing by anyone else, however it is
// read; the clean-up takes what nobody holds among the names of copies once it
// was written longer ago than the grace period, and nothing else.
TEST_F(WorkingCopyTest, CleanUpRemovesOnlyCopiesNobodyHolds) {
    CreateDirectoryW(WorkFolder().c_str(), nullptr);
    WorkingCopy byPath;
    WorkingCopy throughHandle;
    ASSERT_TRUE(MakeCopy(byPath, source_));
    ASSERT_TRUE(MakeCopy(throughHandle, source_, EngineReads::kThroughHandle));
    for (const WorkingCopy* held : {&byPath, &throughHandle}) {
        SCOPED_TRACE(Narrow(held->path()));
        EXPECT_FALSE(DeleteFileW(held->path()));
        HANDLE writer = CreateFileW(held->path(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    }
    Leave(5);
    Leave(120);
    Leave(7);
    ASSERT_TRUE(SetFileAttributesW(CopyName(7).c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryW(CopyName(9).c_str(), nullptr));
    struct Row {
        const wchar_t* name;
        bool stays;
    };
    const Row others[] = {{L"notes.txt", true}, {L"temp5.pdf", true}, {L"tempab.pdf", true}, {L"temp08.pdf.bak", true}};
    for (const Row& row : others) ASSERT_TRUE(testenv::WriteFileBytes(WorkFolder() + L"\\" + row.name, "x", 1));

    // Written just now (perhaps by a process about to open it): all stay.
    RemoveLeftoverCopies(WorkFolder().c_str());
    for (int number : {0, 1, 5, 120, 7})
        EXPECT_TRUE(testenv::FileExists(CopyName(number))) << number << " went while it was fresh";
    // Told from later on, which is what the clock will say then: a minute
    // and four seconds (as long as a prompt of an earlier release may have
    // waited already), then a second past the grace period.
    auto told = [](ULONGLONG seconds) {
        FILETIME later;
        GetSystemTimeAsFileTime(&later);
        ULARGE_INTEGER time = {{later.dwLowDateTime, later.dwHighDateTime}};
        time.QuadPart += seconds * 10000000;
        later.dwLowDateTime = time.LowPart;
        later.dwHighDateTime = time.HighPart;
        return later;
    };
    FILETIME later = told(64);
    RemoveLeftoverCopies(WorkFolder().c_str(), nullptr, &later);
    for (int number : {0, 1, 5, 120, 7})
        EXPECT_TRUE(testenv::FileExists(CopyName(number))) << number << " went within its grace period";
    later = told(kLeftoverGraceSeconds + 1);
    RemoveLeftoverCopies(WorkFolder().c_str(), nullptr, &later);

    const Row rows[] = {
        {L"temp00.pdf", true},  {L"temp01.pdf", true},   // held here
        {L"temp05.pdf", false}, {L"temp120.pdf", false}, {L"temp07.pdf", false},  // left behind, one read-only
        {L"temp09.pdf", true},  // a folder
    };
    for (const Row& row : rows) EXPECT_EQ(testenv::FileExists(WorkFolder() + L"\\" + row.name), row.stays) << Narrow(row.name);
    for (const Row& row : others) EXPECT_TRUE(testenv::FileExists(WorkFolder() + L"\\" + row.name)) << Narrow(row.name);
    EXPECT_EQ(ReadShared(byPath.path()), kContent);
    EXPECT_EQ(ReadShared(throughHandle.path()), kContent);
}

}  // namespace
