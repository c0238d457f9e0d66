// The working copy: name choice, folder, time stamp, clean-up, and two
// operations at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pdf/working_copy.h"
#include "support/test_env.h"

namespace {

using testenv::Narrow;

std::wstring WorkFolder() { return testenv::PrivateTemp() + L"\\morvane"; }

std::wstring CopyName(int number) {
    wchar_t name[32];
    wsprintfW(name, L"temp%02d.pdf", number);
    return WorkFolder() + L"\\" + name;
}

void Leave(int number, const char* content = "left behind") {
    ASSERT_TRUE(testenv::WriteFileBytes(CopyName(number), content, strlen(content)));
}

class WorkingCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetThreadLocale(0x409);
        testenv::DeleteTree(WorkFolder());
        source_ = sources_ / L"report.pdf";
        ASSERT_TRUE(testenv::WriteFileBytes(source_, kContent, sizeof kContent - 1));
    }
    void TearDown() override { testenv::DeleteTree(WorkFolder()); }

    static constexpr char kContent[] = "%PDF-1.7 the source document";
    testenv::ScratchDir sources_;
    std::wstring source_;
    wchar_t folder_[kPathCapacity] = {};
    wchar_t copy_[kPathCapacity] = {};
};

TEST_F(WorkingCopyTest, FirstCopyIsTemp00InANewFolder) {
    ASSERT_FALSE(testenv::FileExists(WorkFolder()));
    ASSERT_EQ(MakeWorkingCopy(source_.c_str(), folder_, copy_), 1);
    EXPECT_EQ(std::wstring(folder_), WorkFolder());
    EXPECT_EQ(std::wstring(copy_), CopyName(0));
    auto bytes = testenv::ReadFileBytes(CopyName(0));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kContent);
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
        {all, 99},  // every name taken: the last one is overwritten
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        testenv::DeleteTree(WorkFolder());
        CreateDirectoryW(WorkFolder().c_str(), nullptr);
        for (int n : c.leftBehind) Leave(n);
        ASSERT_EQ(MakeWorkingCopy(source_.c_str(), folder_, copy_), 1);
        EXPECT_EQ(std::wstring(copy_), CopyName(c.expected));
        auto bytes = testenv::ReadFileBytes(CopyName(c.expected));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kContent);
        for (int n : c.leftBehind) {
            if (n == c.expected) continue;
            bytes = testenv::ReadFileBytes(CopyName(n));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "left behind") << n;
        }
    }
}

TEST_F(WorkingCopyTest, AFolderNamedLikeACopyCountsAsTaken) {
    CreateDirectoryW(WorkFolder().c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryW(CopyName(0).c_str(), nullptr));
    ASSERT_EQ(MakeWorkingCopy(source_.c_str(), folder_, copy_), 1);
    EXPECT_EQ(std::wstring(copy_), CopyName(1));
}

TEST_F(WorkingCopyTest, NullOrEmptySourceCreatesNothing) {
    for (const wchar_t* source : {static_cast<const wchar_t*>(nullptr), L""}) {
        wmemset(folder_, L'F', kPathCapacity);
        wmemset(copy_, L'C', kPathCapacity);
        EXPECT_EQ(MakeWorkingCopy(source, folder_, copy_), 0);
        EXPECT_FALSE(testenv::FileExists(WorkFolder()));
        for (wchar_t c : folder_) ASSERT_EQ(c, L'F');
        for (wchar_t c : copy_) ASSERT_EQ(c, L'C');
    }
}

TEST_F(WorkingCopyTest, MissingSourceGivesZero) {
    std::wstring missing = sources_ / L"missing.pdf";
    EXPECT_EQ(MakeWorkingCopy(missing.c_str(), folder_, copy_), 0);
    EXPECT_FALSE(testenv::FileExists(CopyName(0)));
}

TEST_F(WorkingCopyTest, SourceNameOutsideTheCodePageIsCopied) {
    // Greek, Cyrillic and CJK letters have no form in code page 1252.
    std::wstring source = sources_ / L"\u03A9\u0436\u6587\u66F8.pdf";
    ASSERT_TRUE(testenv::WriteFileBytes(source, kContent, sizeof kContent - 1));
    ASSERT_EQ(MakeWorkingCopy(source.c_str(), folder_, copy_), 1);
    EXPECT_EQ(std::wstring(copy_), CopyName(0));
    auto bytes = testenv::ReadFileBytes(CopyName(0));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kContent);
}

TEST_F(WorkingCopyTest, LastWriteTimeIsCarriedOver) {
    FILETIME stamp;
    SYSTEMTIME when = {2019, 4, 0, 17, 9, 30, 15, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&when, &stamp));
    {
        HANDLE f = CreateFileW(source_.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(SetFileTime(f, nullptr, nullptr, &stamp));
        CloseHandle(f);
    }
    ASSERT_EQ(MakeWorkingCopy(source_.c_str(), folder_, copy_), 1);
    WIN32_FILE_ATTRIBUTE_DATA info;
    ASSERT_TRUE(GetFileAttributesExW(copy_, GetFileExInfoStandard, &info));
    EXPECT_EQ(CompareFileTime(&info.ftLastWriteTime, &stamp), 0);
}

TEST_F(WorkingCopyTest, OwnerDeletesTheCopyAndOnRequestTheEmptyFolder) {
    {
        WorkingCopy copy;
        ASSERT_TRUE(copy.Make(source_.c_str()));
        EXPECT_TRUE(testenv::FileExists(copy.path()));
    }
    EXPECT_FALSE(testenv::FileExists(CopyName(0)));
    EXPECT_TRUE(testenv::FileExists(WorkFolder()));
    {
        WorkingCopy copy;
        ASSERT_TRUE(copy.Make(source_.c_str()));
        copy.RemoveFolderOnExit();
    }
    EXPECT_FALSE(testenv::FileExists(WorkFolder()));
}

TEST_F(WorkingCopyTest, FolderHoldingOtherCopiesStays) {
    CreateDirectoryW(WorkFolder().c_str(), nullptr);
    Leave(0);
    {
        WorkingCopy copy;
        ASSERT_TRUE(copy.Make(source_.c_str()));
        EXPECT_EQ(std::wstring(copy.path()), CopyName(1));
        copy.RemoveFolderOnExit();
    }
    EXPECT_FALSE(testenv::FileExists(CopyName(1)));
    EXPECT_TRUE(testenv::FileExists(CopyName(0)));
}

TEST_F(WorkingCopyTest, ReadOnlySourceLeavesNoCopyBehind) {
    ASSERT_TRUE(SetFileAttributesW(source_.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        WorkingCopy copy;
        ASSERT_TRUE(copy.Make(source_.c_str()));
        DWORD attributes = GetFileAttributesW(copy.path());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);  // carried over from the source
        copy.RemoveFolderOnExit();
    }
    EXPECT_FALSE(testenv::FileExists(CopyName(0)));
    EXPECT_FALSE(testenv::FileExists(WorkFolder()));
    SetFileAttributesW(source_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WorkingCopyTest, TwoThreadsNeverGetTheSameName) {
    // Each thread copies its own source many times over and keeps its copies;
    // no name may be handed to both, and each copy holds its own thread's source.
    constexpr int kThreads = 2;
    constexpr int kCopiesEach = 45;  // together below the 100 names
    std::wstring sources[kThreads];
    std::vector<std::wstring> copies[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        sources[t] = sources_ / (L"source" + std::to_wstring(t) + L".pdf");
        std::string content = "document of thread " + std::to_string(t);
        ASSERT_TRUE(testenv::WriteFileBytes(sources[t], content.data(), content.size()));
    }
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            SetThreadLocale(0x409);
            WaitForSingleObject(go, INFINITE);
            for (int i = 0; i < kCopiesEach; ++i) {
                wchar_t folder[kPathCapacity], copy[kPathCapacity];
                if (MakeWorkingCopy(sources[t].c_str(), folder, copy) == 1) copies[t].push_back(copy);
            }
        });
    }
    SetEvent(go);
    for (auto& thread : threads) thread.join();
    CloseHandle(go);

    std::set<std::wstring> names;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(copies[t].size(), static_cast<size_t>(kCopiesEach));
        std::string content = "document of thread " + std::to_string(t);
        for (const std::wstring& copy : copies[t]) {
            EXPECT_TRUE(names.insert(copy).second) << Narrow(copy) << " handed out twice";
            auto bytes = testenv::ReadFileBytes(copy);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content) << Narrow(copy);
        }
    }
}

}  // namespace
