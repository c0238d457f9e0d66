// The listing cache on its own: what is found again, under which key, and what
// an eviction or a clear removes.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "cache/listing_cache.h"

using namespace morvane;

namespace {

// A listing of n members, zero-filled as the page listing makes them; tag
// marks the listing's records so copies can be told apart.
ArchiveEntryW* MakeListing(int n, uint64_t tag = 0) {
    auto* records = static_cast<ArchiveEntryW*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, (n + 1) * sizeof(ArchiveEntryW)));
    for (int i = 0; i < n; ++i) {
        strcpy(records[i].method, "pdf");
        records[i].position = i;
        records[i].filesize = records[i].compsize = 1000 + i + tag * 100;
        swprintf(records[i].filename, 200, L"Report%03d.bmp", i);
    }
    return records;
}

std::wstring PathNo(int i) { return L"C:\\docs\\file" + std::to_wstring(i) + L".pdf"; }

bool Cached(ListingCache& cache, const std::wstring& path) {
    HLOCAL copy = nullptr;
    CacheLookup rc = cache.FindListing(path.c_str(), &copy);
    if (copy) LocalFree(copy);
    return rc == CacheLookup::kHit;
}

ArchiveEntryW ByPosition(uint64_t position) {
    ArchiveEntryW key{};
    key.position = position;
    return key;
}

ArchiveEntryW ByName(const wchar_t* name) {
    ArchiveEntryW key{};
    key.position = 99;  // ignored when a name is given
    wcscpy(key.filename, name);
    return key;
}

TEST(ListingCache, EmptyCacheFindsNothing) {
    ListingCache cache;
    EXPECT_FALSE(Cached(cache, PathNo(0)));
    ArchiveEntryW key = ByPosition(0);
    EXPECT_EQ(cache.FindEntry(PathNo(0).c_str(), &key), CacheLookup::kNotCached);
    EXPECT_FALSE(Cached(cache, L""));
}

TEST(ListingCache, SeventeenthInsertionEvictsTheFirst) {
    ListingCache cache;
    for (int i = 0; i < 17; ++i) cache.Insert(PathNo(i).c_str(), ListingBlock(MakeListing(1)));
    EXPECT_FALSE(Cached(cache, PathNo(0)));
    for (int i = 1; i < 17; ++i) EXPECT_TRUE(Cached(cache, PathNo(i))) << i;
    // And on around the ring: each further insertion evicts the oldest.
    cache.Insert(PathNo(17).c_str(), ListingBlock(MakeListing(1)));
    EXPECT_FALSE(Cached(cache, PathNo(1)));
    for (int i = 2; i < 18; ++i) EXPECT_TRUE(Cached(cache, PathNo(i))) << i;
}

TEST(ListingCache, KeysAreThePathAsGivenWithoutRegardToCase) {
    ListingCache cache;
    cache.Insert(L"C:\\Docs\\Report.pdf", ListingBlock(MakeListing(2)));
    struct Case {
        const wchar_t* path;
        bool hit;
    } cases[] = {
        {L"C:\\Docs\\Report.pdf", true},
        {L"c:\\docs\\report.PDF", true},
        {L"C:/Docs/Report.pdf", false},        // the same file, other separators
        {L"Docs\\Report.pdf", false},          // relative
        {L"C:\\Docs\\.\\Report.pdf", false},
        {L"C:\\DOCS~1\\REPORT.PDF", false},    // a short name
        {L"C:\\Docs\\Report.pdf ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Cached(cache, c.path), c.hit) << testing::PrintToString(std::wstring(c.path));
}

// Keys compare as the file system compares names: code unit by code unit with
// letter case folded, never by linguistic equivalence.
TEST(ListingCache, DifferentFilesNeverShareASlot) {
    struct Case {
        const wchar_t* cached;
        const wchar_t* asked;
        bool hit;
    } cases[] = {
        {L"C:\\stra\u00dfe.pdf", L"C:\\strasse.pdf", false},          // sharp s and "ss"
        {L"C:\\strasse.pdf", L"C:\\stra\u00dfe.pdf", false},
        {L"C:\\soft\u00adhyphen.pdf", L"C:\\softhyphen.pdf", false},  // a soft hyphen is a character
        {L"C:\\\u00c5ngstr\u00f6m.pdf", L"C:\\A\u030angstr\u00f6m.pdf", false},  // composed and decomposed
        {L"C:\\\u00c4rger.pdf", L"C:\\\u00e4RGER.pdf", true},          // letter case beyond ASCII
        {L"C:\\\u0391\u03b8\u03ae\u03bd\u03b1.pdf", L"C:\\\u03b1\u0398\u0389\u039d\u0391.PDF", true},
    };
    for (const Case& c : cases) {
        ListingCache cache;
        cache.Insert(c.cached, ListingBlock(MakeListing(1)));
        EXPECT_EQ(Cached(cache, c.asked), c.hit) << testing::PrintToString(std::wstring(c.asked));
    }
}

TEST(ListingCache, ClearEmptiesEverySlotAndStartsTheRingAgain) {
    ListingCache cache;
    for (int i = 0; i < 5; ++i) cache.Insert(PathNo(i).c_str(), ListingBlock(MakeListing(1)));
    cache.Clear();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(Cached(cache, PathNo(i))) << i;

    // Sixteen insertions after the clear all fit; the seventeenth evicts the
    // first of them, as it would in a new cache.
    for (int i = 100; i < 116; ++i) cache.Insert(PathNo(i).c_str(), ListingBlock(MakeListing(1)));
    for (int i = 100; i < 116; ++i) EXPECT_TRUE(Cached(cache, PathNo(i))) << i;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(Cached(cache, PathNo(i))) << i;
    cache.Insert(PathNo(116).c_str(), ListingBlock(MakeListing(1)));
    EXPECT_FALSE(Cached(cache, PathNo(100)));
    EXPECT_TRUE(Cached(cache, PathNo(101)));
    cache.Clear();
    cache.Clear();  // clearing an empty cache is harmless
    EXPECT_FALSE(Cached(cache, PathNo(116)));
}

TEST(ListingCache, WholeListingCopyIsAByteCopyWithTheTerminator) {
    ListingCache cache;
    ArchiveEntryW* listing = MakeListing(3, 7);
    const SIZE_T size = LocalSize(listing);
    ASSERT_EQ(size, 4 * sizeof(ArchiveEntryW));
    std::string bytes(reinterpret_cast<const char*>(listing), size);
    cache.Insert(L"C:\\a.pdf", ListingBlock(listing));

    HLOCAL first = nullptr, second = nullptr;
    ASSERT_EQ(cache.FindListing(L"C:\\a.pdf", &first), CacheLookup::kHit);
    ASSERT_EQ(cache.FindListing(L"C:\\A.PDF", &second), CacheLookup::kHit);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, static_cast<HLOCAL>(listing)) << "the cache handed out its own block";
    EXPECT_NE(first, second);
    EXPECT_EQ(LocalSize(first), size);
    EXPECT_EQ(std::string(static_cast<const char*>(first), LocalSize(first)), bytes);
    // The host's copy is its own: changing and freeing it leaves the cache intact.
    memset(first, 0xEE, size);
    LocalFree(first);
    EXPECT_EQ(std::string(static_cast<const char*>(second), LocalSize(second)), bytes);
    LocalFree(second);
    HLOCAL third = nullptr;
    ASSERT_EQ(cache.FindListing(L"C:\\a.pdf", &third), CacheLookup::kHit);
    EXPECT_EQ(std::string(static_cast<const char*>(third), LocalSize(third)), bytes);
    LocalFree(third);
}

TEST(ListingCache, MemberLookupByNameOrPosition) {
    ListingCache cache;
    cache.Insert(L"C:\\five.pdf", ListingBlock(MakeListing(5)));

    ArchiveEntryW key = ByPosition(3);
    ASSERT_EQ(cache.FindEntry(L"C:\\five.pdf", &key), CacheLookup::kHit);
    EXPECT_EQ(key.position, 3u);
    EXPECT_STREQ(key.filename, L"Report003.bmp");
    EXPECT_STREQ(key.method, "pdf");
    EXPECT_EQ(key.filesize, 1003u);

    key = ByName(L"REPORT001.BMP");
    ASSERT_EQ(cache.FindEntry(L"C:\\five.pdf", &key), CacheLookup::kHit);
    EXPECT_EQ(key.position, 1u);
    EXPECT_STREQ(key.filename, L"Report001.bmp") << "the member's own spelling";

    // Cached, but no such member: 2, and the key is left as it was.
    for (ArchiveEntryW missing : {ByName(L"Report005.bmp"), ByName(L"Report00.bmp"), ByPosition(5),
                                  ByPosition(~0ull)}) {
        ArchiveEntryW before = missing;
        EXPECT_EQ(cache.FindEntry(L"C:\\five.pdf", &missing), CacheLookup::kWithoutMember);
        EXPECT_EQ(memcmp(&before, &missing, sizeof missing), 0);
    }
}

TEST(ListingCache, ListingWithoutMembersFindsNoMember) {
    ListingCache cache;
    cache.Insert(L"C:\\none.pdf", ListingBlock(MakeListing(0)));
    ArchiveEntryW key = ByPosition(0);
    EXPECT_EQ(cache.FindEntry(L"C:\\none.pdf", &key), CacheLookup::kWithoutMember);
}

TEST(ListingCache, NewerListingOfTheSamePathIsFoundFirst) {
    ListingCache cache;
    cache.Insert(L"C:\\same.pdf", ListingBlock(MakeListing(1, 1)));
    cache.Insert(L"C:\\other.pdf", ListingBlock(MakeListing(1, 2)));
    cache.Insert(L"C:\\same.pdf", ListingBlock(MakeListing(1, 3)));
    ArchiveEntryW key = ByPosition(0);
    ASSERT_EQ(cache.FindEntry(L"C:\\same.pdf", &key), CacheLookup::kHit);
    EXPECT_EQ(key.filesize, 1300u);
}

TEST(ListingCache, PathsTooLongForASlotAreNotCached) {
    ListingCache cache;
    cache.Insert(PathNo(1).c_str(), ListingBlock(MakeListing(1)));
    for (size_t length : {259u, 260u, 1000u}) {
        std::wstring path = L"C:\\" + std::wstring(length - 3, L'x');
        cache.Insert(path.c_str(), ListingBlock(MakeListing(1)));
        EXPECT_EQ(Cached(cache, path), length < MAX_PATH) << length;
        // A longer path never matches the shorter one it begins with.
        EXPECT_FALSE(Cached(cache, path + L"y")) << length;
    }
    EXPECT_TRUE(Cached(cache, PathNo(1)));
}

}  // namespace
