// The host's command line: a command, its operands and the options.
#pragma once
#include <string>
#include <vector>

struct Options {
    std::wstring plugin;                 // empty: the module of this host's architecture beside it
    bool narrow = false;                 // use the narrow-character entry points
    bool memory = false;                 // extract: image handed back in memory
    bool pagesGiven = false;
    std::wstring pages;                  // extract: "1-3,7"
    bool replace = false;                // extract: replace files of the same name
    bool passwordGiven = false;
    std::wstring password;               // answers the plug-in's password prompt
    bool help = false;
    bool version = false;                // --version: the host's version
    std::wstring command;
    std::vector<std::wstring> operands;  // after the command
};

// Gives false with a reason when the command line cannot be read.
bool ParseOptions(int argc, wchar_t** argv, Options& options, std::wstring& error);

// The full --help text.
const wchar_t* UsageText();
