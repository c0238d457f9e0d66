// Page selections as typed on the command line: "1-3,7", "5-" (to the end),
// pages counted from 1.
#pragma once
#include <string>
#include <vector>

struct PageRange {
    unsigned first = 1;  // 1-based
    unsigned last = 0;   // 1-based, inclusive; 0 means "to the last page"
};

// Parses text into ranges; on failure gives false and a reason in error.
bool ParsePageRanges(const std::wstring& text, std::vector<PageRange>& ranges, std::wstring& error);

// The 0-based page indexes the ranges select in a document of count pages,
// ascending, each once. A range that starts beyond the last page is an error.
bool SelectPages(const std::vector<PageRange>& ranges, unsigned count, std::vector<unsigned>& pages,
                 std::wstring& error);
