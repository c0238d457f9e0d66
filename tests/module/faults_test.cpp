// What goes wrong around the module: destination folders that are missing,
// read-only or already hold the file; a source deleted, replaced or locked
// between listing and extraction; an unusable temporary folder; settings files
// that cannot be read or hold junk. Each gives its designed code, and nothing of
// the user's is lost or overwritten.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

class Faults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DeleteFileW(testenv::PrivateSettingsPath().c_str());
        ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str())) << GetLastError();
        ASSERT_TRUE(api.GetArchiveInfoW && api.GetFileW && api.IsSupportedW);
    }
    static void TearDownTestSuite() { api.Unload(); }
    void SetUp() override {
        source = scratch / L"doc.pdf";
        ASSERT_TRUE(CopyFileW(testenv::Fixture(L"three_pages.pdf").c_str(), source.c_str(), FALSE));
    }
    void TearDown() override {
        DeleteFileW(testenv::PrivateSettingsPath().c_str());
        EXPECT_TRUE(testenv::FilesIn(testenv::PrivateTemp() + L"\\morvane").empty()) << "working copy left behind";
    }
    int List(const std::wstring& path) {
        HLOCAL h = nullptr;
        int rc = api.GetArchiveInfoW(path.c_str(), 0, 0, &h);
        if (h) LocalFree(h);
        return rc;
    }
    int ToMemory(const std::wstring& path, LONG_PTR page) {
        HLOCAL image = nullptr;
        int rc = api.GetFileW(path.c_str(), page, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
        if (image) LocalFree(image);
        return rc;
    }
    int ToFolder(const std::wstring& path, LONG_PTR page, const std::wstring& folder) {
        return api.GetFileW(path.c_str(), page, const_cast<LPWSTR>(folder.c_str()), 0, nullptr, 0);
    }
    static PluginApi api;
    testenv::ScratchDir scratch;
    std::wstring source;
};
PluginApi Faults::api;

TEST_F(Faults, DestinationFolderMissingOrHoldingTheFile) {
    // A folder that is not there is made for the page.
    EXPECT_EQ(ToFolder(source, 0, scratch / L"no-such-folder"), 0);
    EXPECT_TRUE(testenv::FileExists(scratch / L"no-such-folder\\doc000.bmp"));

    testenv::ScratchDir out;
    const char mine[] = "the user's own file";
    ASSERT_TRUE(testenv::WriteFileBytes(out / L"doc001.bmp", mine, sizeof mine));
    EXPECT_EQ(ToFolder(source, 1, out.path()), 9);
    std::vector<unsigned char> kept = testenv::ReadFileBytes(out / L"doc001.bmp");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), std::string(mine, sizeof mine)) << "existing file changed";
    EXPECT_EQ(ToFolder(source, 0, out.path()), 0) << "other members still go in";
}

TEST_F(Faults, ReadOnlyDestinationFolder) {
    // Under Wine as root the read-only attribute stops nothing; a file system
    // mounted read-only by the test set-up does.
    std::wstring folder = testenv::MountedFolder(L"MORVANE_READONLY_DIR");
    if (folder.empty()) GTEST_SKIP() << "no read-only file system mounted (MORVANE_READONLY_DIR)";
    EXPECT_EQ(ToFolder(source, 0, folder), 9);
    EXPECT_TRUE(testenv::FilesIn(folder).empty());
    // Nor can a folder be made there.
    EXPECT_EQ(ToFolder(source, 0, folder + L"\\new\\deeper"), 9);
    EXPECT_EQ(GetFileAttributesW((folder + L"\\new").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Faults, SourceDeletedOrReplacedAfterListing) {
    ASSERT_EQ(List(source), 0);
    ASSERT_TRUE(DeleteFileW(source.c_str()));
    EXPECT_EQ(ToMemory(source, 0), 2) << "the listing is cached, the page cannot be made";
    EXPECT_EQ(List(source), 6);

    // Replaced by a one-page document: the cached listing still names three
    // members, the file has one page.
    ASSERT_TRUE(CopyFileW(testenv::Fixture(L"three_pages.pdf").c_str(), source.c_str(), FALSE));
    ASSERT_EQ(List(source), 0);
    ASSERT_TRUE(CopyFileW(testenv::Fixture(L"one_page.pdf").c_str(), source.c_str(), FALSE));
    EXPECT_EQ(ToMemory(source, 0), 0);
    EXPECT_EQ(ToMemory(source, 2), 2);
    testenv::ScratchDir out;
    EXPECT_EQ(ToFolder(source, 2, out.path()), 2);
    EXPECT_TRUE(testenv::FilesIn(out.path()).empty());
    // Replaced by something that is no document at all.
    ASSERT_TRUE(CopyFileW(testenv::Fixture(L"not_a_pdf.txt").c_str(), source.c_str(), FALSE));
    EXPECT_EQ(ToMemory(source, 0), 2);
}

TEST_F(Faults, SourceLockedByAnotherWriter) {
    ASSERT_EQ(List(source), 0);
    // Opened for writing without sharing, as an editor saving it would.
    HANDLE lock = CreateFileW(source.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ToMemory(source, 0), 2);
    EXPECT_EQ(List(source), 6);
    std::vector<unsigned char> head(2048, 0);
    memcpy(head.data(), "%PDF-1.7", 8);
    EXPECT_EQ(api.IsSupportedW(source.c_str(), head.data()), 1) << "the header alone decides";
    CloseHandle(lock);
    EXPECT_EQ(List(source), 0);
}

class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::wstring& path) {
        GetEnvironmentVariableW(L"TMP", tmp_, MAX_PATH);
        GetEnvironmentVariableW(L"TEMP", temp_, MAX_PATH);
        SetEnvironmentVariableW(L"TMP", path.c_str());
        SetEnvironmentVariableW(L"TEMP", path.c_str());
    }
    ~TemporaryFolder() {
        SetEnvironmentVariableW(L"TMP", tmp_);
        SetEnvironmentVariableW(L"TEMP", temp_);
    }

private:
    wchar_t tmp_[MAX_PATH] = {};
    wchar_t temp_[MAX_PATH] = {};
};

TEST_F(Faults, UnusableTemporaryFolder) {
    std::vector<std::wstring> unusable = {scratch / L"missing\\deeper"};
    std::wstring readOnly = testenv::MountedFolder(L"MORVANE_READONLY_DIR");
    if (!readOnly.empty()) unusable.push_back(readOnly);
    testenv::ScratchDir out;  // made while the temporary folder still works
    for (const std::wstring& temp : unusable) {
        TemporaryFolder moved(temp);
        std::vector<unsigned char> head = testenv::ReadFileBytes(source);
        EXPECT_EQ(api.IsSupportedW(source.c_str(), head.data()), 1) << "the header alone decides";
        EXPECT_EQ(List(source), 6) << "no working copy can be made";
        EXPECT_EQ(ToMemory(source, 0), 6);
        EXPECT_EQ(ToFolder(source, 0, out.path()), 6);
        EXPECT_TRUE(testenv::FilesIn(out.path()).empty());
        EXPECT_FALSE(testenv::FileExists(scratch / L"missing"));
    }
    EXPECT_EQ(List(source), 0) << "works again once the folder is usable";
}

TEST_F(Faults, SettingsThatCannotBeReadOrHoldJunk) {
    auto firstSize = [&] {
        HLOCAL h = nullptr;
        EXPECT_EQ(api.GetArchiveInfoW(source.c_str(), 0, 0, &h), 0);
        uint64_t size = h ? static_cast<const HostEntryW*>(h)->filesize : 0;
        if (h) LocalFree(h);
        return size;
    };
    const uint64_t atDpi300 = 54 + 1836ull * 792;  // 612 x 792 points
    EXPECT_EQ(firstSize(), atDpi300);

    // Binary junk: no section or key is found, so the defaults hold.
    std::vector<unsigned char> junk(4096);
    uint32_t x = 12345;
    for (auto& b : junk) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), junk.data(), junk.size()));
    EXPECT_EQ(firstSize(), atDpi300);

    // Junk after a real scale still leaves the scale readable.
    std::string ini = "[UserSetting]\r\ndpi=150\r\n";
    ini.append(reinterpret_cast<const char*>(junk.data()), 512);
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ini.data(), ini.size()));
    EXPECT_EQ(firstSize(), 54 + 920ull * 396);

    // A settings file held open without sharing reads as no file.
    HANDLE held = CreateFileW(testenv::PrivateSettingsPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(firstSize(), atDpi300);
    EXPECT_EQ(ToMemory(source, 0), 0);
    CloseHandle(held);
}

}  // namespace
