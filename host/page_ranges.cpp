/*
 * Turns a typed page list into page indexes in two steps, since the syntax can be checked before
 * the page count is known. ParsePageRanges yields 1-based ranges, with a last page of 0 for an
 * open end; SelectPages checks them against the count and gives 0-based indexes. Both leave their
 * output untouched on failure.
 */
#include "page_ranges.h"

namespace {

// Reads a page number at text[at...]; 1 to 1,000,000,000.
bool ReadNumber(const std::wstring& text, size_t& at, unsigned& value) {
    size_t start = at;
    unsigned long long v = 0;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
        v = v * 10 + static_cast<unsigned>(text[at] - L'0');
        // Checking after each digit keeps v small enough for the next multiplication and for
        // unsigned: 1000000000 passes, 1000000001 fails.
        if (v > 1000000000ull) return false;
        ++at;
    }
    // Refuses a missing number and zero; leading zeros are accepted, so "007" is 7.
    if (at == start || v == 0) return false;
    value = static_cast<unsigned>(v);
    return true;
}

}  // namespace

bool ParsePageRanges(const std::wstring& text, std::vector<PageRange>& ranges, std::wstring& error) {
    std::vector<PageRange> parsed;
    size_t at = 0;
    if (text.empty()) {
        error = L"empty page list";
        return false;
    }
    for (;;) {
        size_t itemStart = at;
        PageRange range;
        if (!ReadNumber(text, at, range.first)) {
            error = L"bad page number at \"" + text.substr(itemStart) + L"\" (pages count from 1)";
            return false;
        }
        range.last = range.first;
        if (at < text.size() && text[at] == L'-') {
            ++at;
            // An open range may also stand before a comma: "5-,8" gives 5 to the end, then page 8.
            if (at == text.size() || text[at] == L',') {
                range.last = 0;
            } else if (!ReadNumber(text, at, range.last)) {
                error = L"bad page range \"" + text.substr(itemStart) + L"\"";
                return false;
            } else if (range.last < range.first) {
                error = L"page range \"" + text.substr(itemStart, at - itemStart) + L"\" runs backwards";
                return false;
            }
        }
        parsed.push_back(range);
        if (at == text.size()) break;
        if (text[at] != L',') {
            error = L"unexpected \"" + text.substr(at) + L"\" in page list";
            return false;
        }
        // Another number must follow the comma, so "1," fails on the next pass.
        ++at;
    }
    ranges.swap(parsed);
    return true;
}

bool SelectPages(const std::vector<PageRange>& ranges, unsigned count, std::vector<unsigned>& pages,
                 std::wstring& error) {
    // One flag per page merges overlaps and sorts: "5-,2" in a document of 6 pages gives the
    // indexes 1, 4 and 5.
    std::vector<bool> chosen(count, false);
    for (const PageRange& r : ranges) {
        // Applies to open ranges too, and makes each range fail when count is 0. With the check on
        // last, it keeps p - 1 inside chosen.
        if (r.first > count) {
            error = L"page " + std::to_wstring(r.first) + L" is beyond the last page (" +
                    std::to_wstring(count) + L")";
            return false;
        }
        if (r.last > count) {
            error = L"page " + std::to_wstring(r.last) + L" is beyond the last page (" +
                    std::to_wstring(count) + L")";
            return false;
        }
        unsigned last = r.last == 0 ? count : r.last;
        for (unsigned p = r.first; p <= last; ++p) chosen[p - 1] = true;
    }
    pages.clear();
    for (unsigned i = 0; i < count; ++i)
        if (chosen[i]) pages.push_back(i);
    return true;
}
