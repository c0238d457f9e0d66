// Member records of the archive plug-in interface, read by hosts by byte offset,
// and the rules every reader of a listing follows.
//
// A listing is one block of fixed local memory: the member records in page
// order, then a terminator record whose first byte is zero. Readers find the
// end by that byte, never by the block size.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ArchiveEntryW {
    char method[8];           // "pdf"
    uint64_t position;        // page index from 0; the key of an extraction
    uint64_t compsize;        // same as filesize
    uint64_t filesize;        // size of the member's BMP image
    int64_t timestamp;        // seconds since 1970-01-01 UTC
    wchar_t path[200];        // empty
    wchar_t filename[200];    // member name, e.g. report000.bmp
    uint32_t crc;             // 0
    uint8_t reserved[4];      // zero
};

struct ArchiveEntryA {
    char method[8];
    uint64_t position;
    uint64_t compsize;
    uint64_t filesize;
    int64_t timestamp;
    char path[200];           // thread ANSI code page
    char filename[200];
    uint32_t crc;
    uint8_t reserved[4];
};
#pragma pack(pop)

static_assert(sizeof(wchar_t) == 2, "UTF-16 names");
static_assert(sizeof(ArchiveEntryW) == 848, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, method) == 0, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, position) == 8, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, compsize) == 16, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, filesize) == 24, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, timestamp) == 32, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, path) == 40, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, filename) == 440, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, crc) == 840, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, reserved) == 844, "ArchiveEntryW layout");

static_assert(sizeof(ArchiveEntryA) == 448, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, method) == 0, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, position) == 8, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, compsize) == 16, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, filesize) == 24, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, timestamp) == 32, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, path) == 40, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, filename) == 240, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, crc) == 440, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, reserved) == 444, "ArchiveEntryA layout");

// End test: a record ends a listing when the first byte of its method is zero.
inline bool IsTerminator(const ArchiveEntryW& e) { return e.method[0] == '\0'; }

// Number of member records before the terminator.
size_t CountMembers(const ArchiveEntryW* listing);

// Names (paths and member names) compare as the file system compares them:
// code unit by code unit with letter case folded (CompareStringOrdinal), never
// linguistically, so "stra\u00dfe" and "strasse" are two names.
bool SameName(const wchar_t* a, const wchar_t* b);

// Matching: by filename (SameName) when the key's filename is not empty,
// otherwise by exact position.
bool MatchesKey(const ArchiveEntryW& record, const ArchiveEntryW& key);

// Member search: copies the first matching record over *key (all 848 bytes) and
// returns true; returns false and leaves *key as it was when none matches.
bool FindMember(const ArchiveEntryW* listing, ArchiveEntryW* key);

// A byte copy of a whole listing (the size of its block) in new fixed local
// memory that belongs to the caller; null when there is no memory for it.
HLOCAL CopyListing(const ArchiveEntryW* listing);
