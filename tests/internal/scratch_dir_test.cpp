// The tests' own scratch folders: made fresh under the temporary folder, and a
// temporary folder that cannot be written ends the attempt with a failure
// instead of trying names for ever.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/test_env.h"

namespace {

TEST(ScratchDir, FreshFolderEachTimeRemovedAfterwards) {
    std::wstring first, second;
    {
        testenv::ScratchDir a, b;
        first = a.path();
        second = b.path();
        EXPECT_NE(first, second);
        EXPECT_TRUE(testenv::FilesIn(first).empty());
        ASSERT_TRUE(testenv::WriteFileBytes(a / L"x.bin", "x", 1));
    }
    EXPECT_FALSE(testenv::FileExists(first));
    EXPECT_FALSE(testenv::FileExists(second));
}

TEST(ScratchDir, UnwritableTemporaryFolderIsAFailureNotAHang) {
    testenv::ScratchDir parent;
    const std::wstring missing = parent / L"missing";
    wchar_t tmp[MAX_PATH] = {}, temp[MAX_PATH] = {};
    GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
    GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
    SetEnvironmentVariableW(L"TMP", missing.c_str());
    SetEnvironmentVariableW(L"TEMP", missing.c_str());
    EXPECT_NONFATAL_FAILURE({ testenv::ScratchDir none; }, "cannot make a scratch folder");
    SetEnvironmentVariableW(L"TMP", tmp);
    SetEnvironmentVariableW(L"TEMP", temp);
    EXPECT_FALSE(testenv::FileExists(missing));
}

}  // namespace
