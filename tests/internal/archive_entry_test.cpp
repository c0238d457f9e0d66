// The rules every reader of a listing follows: where it ends, how many members
// it has, and which record a lookup key names.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "interface/archive_entry.h"

using namespace morvane;

namespace {

std::vector<ArchiveEntryW> Listing(int members) {
    std::vector<ArchiveEntryW> records(members + 1);
    memset(records.data(), 0, records.size() * sizeof(ArchiveEntryW));
    for (int i = 0; i < members; ++i) {
        memcpy(records[i].method, "pdf", 3);
        records[i].position = static_cast<uint64_t>(i);
        wsprintfW(records[i].filename, L"doc%03d.bmp", i);
    }
    return records;
}

TEST(ArchiveEntry, ListingEndsAtTheFirstRecordWhoseMethodStartsWithZero) {
    std::vector<ArchiveEntryW> records = Listing(3);
    EXPECT_EQ(CountMembers(records.data()), 3u);
    // Only the first byte counts: the rest of a terminator may hold anything.
    records[3].position = 9;
    records[3].method[1] = 'x';
    EXPECT_TRUE(IsTerminator(records[3]));
    EXPECT_EQ(CountMembers(records.data()), 3u);
    records[1].method[0] = '\0';
    EXPECT_EQ(CountMembers(records.data()), 1u);
    EXPECT_EQ(CountMembers(Listing(0).data()), 0u);
}

TEST(ArchiveEntry, NameWinsOverPositionWhenSet) {
    std::vector<ArchiveEntryW> records = Listing(3);
    ArchiveEntryW key = {};
    key.position = 2;
    lstrcpyW(key.filename, L"DOC001.BMP");
    ASSERT_TRUE(FindMember(records.data(), &key));
    EXPECT_EQ(key.position, 1u);
    EXPECT_STREQ(key.filename, L"doc001.bmp");

    // A name that is no member finds nothing, even with a valid position.
    ArchiveEntryW unknown = {};
    unknown.position = 0;
    lstrcpyW(unknown.filename, L"doc009.bmp");
    ArchiveEntryW before = unknown;
    EXPECT_FALSE(FindMember(records.data(), &unknown));
    EXPECT_EQ(memcmp(&before, &unknown, sizeof unknown), 0);

    // Without a name, the position alone decides, whatever follows the empty name.
    ArchiveEntryW byPosition = {};
    byPosition.position = 2;
    byPosition.filename[1] = L'x';
    ASSERT_TRUE(FindMember(records.data(), &byPosition));
    EXPECT_STREQ(byPosition.filename, L"doc002.bmp");
    EXPECT_EQ(memcmp(&byPosition, &records[2], sizeof byPosition), 0);  // the whole record copied
}

// Member names compare as the file system compares names: letter case folded,
// nothing else treated as equal.
TEST(ArchiveEntry, NamesMatchOrdinallyWithoutRegardToCase) {
    struct Case {
        const wchar_t* member;
        const wchar_t* asked;
        bool found;
    } cases[] = {
        {L"stra\u00dfe000.bmp", L"strasse000.bmp", false},
        {L"strasse000.bmp", L"stra\u00dfe000.bmp", false},
        {L"soft\u00adhyphen000.bmp", L"softhyphen000.bmp", false},
        {L"\u00c5sa000.bmp", L"A\u030asa000.bmp", false},
        {L"\u00c5sa000.bmp", L"\u00e5SA000.BMP", true},
        {L"doc000.bmp", L"DOC000.BMP", true},
    };
    for (const Case& c : cases) {
        std::vector<ArchiveEntryW> records = Listing(1);
        lstrcpyW(records[0].filename, c.member);
        ArchiveEntryW key = {};
        lstrcpyW(key.filename, c.asked);
        EXPECT_EQ(FindMember(records.data(), &key), c.found) << testing::PrintToString(std::wstring(c.asked));
    }
}

}  // namespace
