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

namespace morvane {

// The record layout follows the host's pointer width. In a 64-bit process the
// three sizes and the time stamp are 64-bit and the record ends in 4 bytes of
// padding (848 and 448 bytes); in a 32-bit process they are 32-bit (ULONG_PTR,
// the time stamp a 32-bit time_t) and the record ends at crc (828 and 428).
#ifdef _WIN64
typedef uint64_t ArchiveSize;      // position, compsize, filesize
typedef int64_t ArchiveTime;       // seconds since 1970-01-01 UTC
#define MORVANE_ARCHIVE_PADDING 4
#else
typedef uint32_t ArchiveSize;
typedef int32_t ArchiveTime;
#define MORVANE_ARCHIVE_PADDING 0
#endif

#pragma pack(push, 1)
struct ArchiveEntryW {
    char method[8];           // "pdf"
    ArchiveSize position;     // page index from 0; the key of an extraction
    ArchiveSize compsize;     // same as filesize
    ArchiveSize filesize;     // size of the member's BMP image
    ArchiveTime timestamp;    // seconds since 1970-01-01 UTC
    wchar_t path[200];        // empty
    wchar_t filename[200];    // member name, e.g. report000.bmp
    uint32_t crc;             // 0
#if MORVANE_ARCHIVE_PADDING
    uint8_t reserved[MORVANE_ARCHIVE_PADDING];  // zero
#endif
};

struct ArchiveEntryA {
    char method[8];
    ArchiveSize position;
    ArchiveSize compsize;
    ArchiveSize filesize;
    ArchiveTime timestamp;
    char path[200];           // thread ANSI code page
    char filename[200];
    uint32_t crc;
#if MORVANE_ARCHIVE_PADDING
    uint8_t reserved[MORVANE_ARCHIVE_PADDING];
#endif
};
#pragma pack(pop)

static_assert(sizeof(wchar_t) == 2, "UTF-16 names");
static_assert(sizeof(ArchiveSize) == sizeof(ULONG_PTR), "sizes are pointer-wide");
static_assert(offsetof(ArchiveEntryW, method) == 0, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryA, method) == 0, "ArchiveEntryA layout");
#ifdef _WIN64
static_assert(sizeof(ArchiveEntryW) == 848, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, position) == 8, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, compsize) == 16, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, filesize) == 24, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, timestamp) == 32, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, path) == 40, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, filename) == 440, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, crc) == 840, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, reserved) == 844, "ArchiveEntryW layout");

static_assert(sizeof(ArchiveEntryA) == 448, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, position) == 8, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, compsize) == 16, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, filesize) == 24, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, timestamp) == 32, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, path) == 40, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, filename) == 240, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, crc) == 440, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, reserved) == 444, "ArchiveEntryA layout");
#else
static_assert(sizeof(ArchiveEntryW) == 828, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, position) == 8, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, compsize) == 12, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, filesize) == 16, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, timestamp) == 20, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, path) == 24, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, filename) == 424, "ArchiveEntryW layout");
static_assert(offsetof(ArchiveEntryW, crc) == 824, "ArchiveEntryW layout");

static_assert(sizeof(ArchiveEntryA) == 428, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, position) == 8, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, compsize) == 12, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, filesize) == 16, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, timestamp) == 20, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, path) == 24, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, filename) == 224, "ArchiveEntryA layout");
static_assert(offsetof(ArchiveEntryA, crc) == 424, "ArchiveEntryA layout");
#endif

// End test: a record ends a listing when the first byte of its method is zero.
inline bool IsTerminator(const ArchiveEntryW& e) { return e.method[0] == '\0'; }

// Number of member records before the terminator.
size_t CountMembers(const ArchiveEntryW* listing);

// Matching: by filename (SameName, names.h) when the key's filename is not empty,
// otherwise by exact position.
bool MatchesKey(const ArchiveEntryW& record, const ArchiveEntryW& key);

// Member search: copies the first matching record over *key (all its bytes) and
// returns true; returns false and leaves *key as it was when none matches.
bool FindMember(const ArchiveEntryW* listing, ArchiveEntryW* key);

// A byte copy of a whole listing (the size of its block) in new fixed local
// memory that belongs to the caller; null when there is no memory for it.
HLOCAL CopyListing(const ArchiveEntryW* listing);

}  // namespace morvane
