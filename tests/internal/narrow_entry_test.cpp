// Narrow member records: names in the thread's code page, cut only between
// whole characters when they do not fit their 200-byte fields.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "interface/narrow_entry.h"

using namespace morvane;

namespace {

const std::wstring kKana = L"\u30da\u30fc\u30b8";  // three katakana, two bytes each in Shift-JIS

struct NarrowEntryTest : ::testing::Test {
    // The narrow names follow the thread's locale, which outlives a test, so a test's change is
    // undone here before the next one runs.
    void TearDown() override { SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT)); }

    static ArchiveEntryW Wide(const std::wstring& name) {
        ArchiveEntryW e{};
        strcpy(e.method, "pdf");
        // Every byte set, as wide as the fields are in this build.
        e.position = static_cast<ArchiveSize>(0x0102030405060708ull);
        e.compsize = e.filesize = static_cast<ArchiveSize>(0x1112131415161718ull);
        e.timestamp = -2;
        // The record starts zeroed, so copying at most 199 units leaves a zero after even the
        // longest name.
        wcsncpy(e.filename, name.c_str(), 199);
        return e;
    }
    static ArchiveEntryA Narrow(const ArchiveEntryW& wide) {
        ArchiveEntryA n;
        // memset clears the padding between and after the fields too, which the byte-by-byte
        // comparisons below depend on.
        memset(&n, 0, sizeof n);
        NarrowEntry(wide, &n);
        return n;
    }
    static std::string CodePage(const std::wstring& s, UINT cp) {
        char out[1024];
        int n = WideCharToMultiByte(cp, 0, s.c_str(), static_cast<int>(s.size()), out, sizeof out, nullptr, nullptr);
        return std::string(out, n);
    }
};

TEST_F(NarrowEntryTest, NumbersAndMethodAreTheWideOnes) {
    ArchiveEntryW wide = Wide(L"report000.bmp");
    ArchiveEntryA n = Narrow(wide);
    static_assert(offsetof(ArchiveEntryA, path) == offsetof(ArchiveEntryW, path), "same head");
    // One comparison covers every field before path, and it is valid only because the assertion
    // above proves both records lay them out alike.
    EXPECT_EQ(memcmp(&n, &wide, offsetof(ArchiveEntryA, path)), 0);
    EXPECT_STREQ(n.filename, "report000.bmp");
    EXPECT_STREQ(n.path, "");
    EXPECT_EQ(n.crc, 0u);
    // The padding after crc (4 bytes in a 64-bit build, none in a 32-bit one) stays zero.
    const size_t tail = offsetof(ArchiveEntryA, crc) + sizeof n.crc;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&n) + tail, sizeof n - tail), std::string(sizeof n - tail, '\0'));
}

TEST_F(NarrowEntryTest, LongNamesAreCutBetweenCharacters) {
    ASSERT_TRUE(SetThreadLocale(MAKELCID(0x411, SORT_DEFAULT)));
    std::wstring kana;
    while (kana.size() < 150) kana += kKana;
    // The loop adds three characters at a time, so it stops at exactly 150; the resize keeps that
    // length should kKana ever change.
    kana.resize(150);
    struct Case {
        std::wstring name;
        size_t chars;  // characters kept
    } cases[] = {
        {std::wstring(199, L'a'), 199},
        {kana, 99},                  // 198 bytes: a 100th character would need 200
        {L"a" + kana, 100},          // 'a' and 99 katakana: 199 bytes
        {kana.substr(0, 99) + L"bb", 100},
        {kana.substr(0, 50) + L".bmp", 54},
    };
    // The limit is 199 bytes plus the terminator. For 99 katakana and "bb", 198 bytes and one 'b'
    // make 199, so the second 'b' is dropped and 100 characters stay. Fifty katakana and ".bmp"
    // take 104 bytes and are kept whole.
    for (const Case& c : cases) {
        ArchiveEntryA n = Narrow(Wide(c.name));
        // Building a string from the field reads up to a zero, so one must be found inside the
        // field first.
        ASSERT_NE(memchr(n.filename, 0, sizeof n.filename), nullptr);
        EXPECT_EQ(std::string(n.filename), CodePage(c.name.substr(0, c.chars), 932)) << c.chars;
    }
}

TEST_F(NarrowEntryTest, CharactersTheCodePageLacksAreSubstituted) {
    ASSERT_TRUE(SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT)));
    ArchiveEntryA n = Narrow(Wide(kKana + L"000.bmp"));
    // One question mark stands for each missing character, not for each of its bytes in some other
    // code page.
    EXPECT_STREQ(n.filename, "???000.bmp");
}

TEST_F(NarrowEntryTest, NarrowListingMirrorsTheWideOne) {
    HLOCAL block = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 4 * sizeof(ArchiveEntryW));
    auto* wide = static_cast<ArchiveEntryW*>(block);
    for (int i = 0; i < 3; ++i) {
        wide[i] = Wide(L"doc00" + std::to_wstring(i) + L".bmp");
        // Wide gives every record the same position, so it is replaced to make a swapped or
        // repeated record show.
        wide[i].position = i;
    }
    HLOCAL narrow = NarrowListing(wide);
    ASSERT_NE(narrow, nullptr);
    // The exact size shows that the terminator is allocated along with the three members.
    ASSERT_EQ(LocalSize(narrow), 4 * sizeof(ArchiveEntryA));
    auto* records = static_cast<const ArchiveEntryA*>(narrow);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(memcmp(&records[i], &wide[i], 40), 0) << i;
        EXPECT_EQ(std::string(records[i].filename), "doc00" + std::to_string(i) + ".bmp");
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&records[3]), sizeof(ArchiveEntryA)),
              std::string(sizeof(ArchiveEntryA), '\0'));
    LocalFree(narrow);
    LocalFree(block);
}

}  // namespace
