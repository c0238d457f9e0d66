/*
 * Calls the plug-in's listing entry point and converts the block of fixed-size records it returns
 * into Member values. FetchMembers picks the narrow or wide call, reports failures itself, and
 * hands a successful block to ReadRecords with a small function that decodes the name field. The
 * block is freed here once the records are copied, so Members do not depend on plug-in memory.
 * CallFailure weighs prompts against result codes, and FormatTimestamp does the calendar
 * arithmetic for display.
 */
#include "members.h"

#include <windows.h>

#include <cstring>

#include "console.h"
#include "not_handled.h"
#include "paths.h"
#include "result_messages.h"

namespace {

// Reads records up to the terminator (first byte of method zero), never past
// the block the plug-in handed out.
template <class Entry, class Name>
void ReadRecords(HLOCAL block, std::vector<Member>& members, Name name) {
    // The division drops a partial record at the end of the block, so the loop stays inside it
    // even when no terminator follows.
    const size_t capacity = LocalSize(block) / sizeof(Entry);
    const Entry* entries = static_cast<const Entry*>(LocalLock(block));
    if (!entries) return;
    for (size_t i = 0; i < capacity && entries[i].method[0] != '\0'; ++i) {
        Entry e;
        memcpy(&e, &entries[i], sizeof e);
        Member m;
        m.position = e.position;
        m.filesize = e.filesize;
        m.timestamp = e.timestamp;
        name(e, m);
        members.push_back(m);
    }
    LocalUnlock(block);
}

}  // namespace

// With narrow set, a name such as "GetFileW" becomes "GetFile". The text lives in one buffer per
// thread, so the pointer holds only until the next call on that thread.
const wchar_t* EntryName(bool narrow, const wchar_t* wideName) {
    static thread_local std::wstring name;
    name = wideName;
    if (narrow && !name.empty() && name.back() == L'W') name.pop_back();
    return name.c_str();
}

// A prompt shown during the call explains the failure better than the code does: with 2 before and
// 3 now, the prompt's message wins.
std::wstring CallFailure(int code, const PromptWatch& prompts, int promptsBefore) {
    if (prompts.shown() > promptsBefore) return PromptFailure(prompts.mode());
    return ResultMessage(code) + L" (result code " + std::to_wstring(code) + L")";
}

int FetchMembers(const PluginApi& api, bool narrow, const std::wstring& path, std::vector<Member>& members,
                 const PromptWatch& prompts) {
    members.clear();
    // Taken before the call, so that prompts from earlier calls are not blamed for this one.
    const int promptsBefore = prompts.shown();
    HLOCAL block = nullptr;
    int code;
    if (narrow) {
        std::string ansi;
        if (!api.GetArchiveInfo) {
            out::Error(L"the plug-in does not offer GetArchiveInfo");
            return 1;
        }
        if (!ToAnsi(path, ansi)) {
            out::Error(path + L": the path cannot be written in the ANSI code page; try without --narrow");
            return 1;
        }
        code = api.GetArchiveInfo(ansi.c_str(), 0, 0, &block);
    } else {
        if (!api.GetArchiveInfoW) {
            out::Error(L"the plug-in does not offer GetArchiveInfoW");
            return 1;
        }
        code = api.GetArchiveInfoW(path.c_str(), 0, 0, &block);
    }
    if (code != 0) {
        if (block) LocalFree(block);  // a plug-in should leave none; never leak one
        // A document refused (2) without a prompt: the file may show why.
        const bool refused = code == 2 && prompts.shown() == promptsBefore;
        out::Error(path + L": " +
                   (refused ? NotHandledMessage(path, PluginTakesPdf(api)) + L" (result code 2)"
                            : CallFailure(code, prompts, promptsBefore)));
        return 1;
    }
    if (!block) {
        out::Error(path + L": the plug-in reported success but handed out no listing");
        return 1;
    }
    if (narrow) {
        // The extra zeroed element ends a name that fills its whole field without a terminator.
        ReadRecords<HostEntryA>(block, members, [](const HostEntryA& e, Member& m) {
            char name[sizeof e.filename + 1] = {};
            memcpy(name, e.filename, sizeof e.filename);
            m.ansiName = name;
            m.name = FromAnsi(name);
        });
    } else {
        ReadRecords<HostEntryW>(block, members, [](const HostEntryW& e, Member& m) {
            wchar_t name[sizeof e.filename / sizeof(wchar_t) + 1] = {};
            memcpy(name, e.filename, sizeof e.filename);
            m.name = name;
        });
    }
    LocalFree(block);
    return 0;
}

std::wstring FormatTimestamp(int64_t seconds) {
    // Days since 1970 and the civil date they fall on (proleptic Gregorian).
    int64_t days = seconds / 86400;
    // Division truncates towards zero, so times before 1970 need a correction: -1 gives day 0 and
    // rest -1, which become day -1 and 86399, that is 1969-12-31 23:59:59.
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts days from 1 March of year 0, which puts the leap day at the end of a year. For
    // 2024-05-01, days is 19844 and z 739312; era is 5, doe 8827, yoe 24, doy 61 and mp 2, giving
    // day 1, month 5, year 2024.
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year.
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return out::Format(L"%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(year),
                       static_cast<long long>(month), static_cast<long long>(day),
                       static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                       static_cast<long long>(rest % 60));
}
