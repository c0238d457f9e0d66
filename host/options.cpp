/*
 * Turns the command line into an Options record in one pass and holds the help text. Parsing
 * checks only the form: whether an option is known and whether its value is there. main then
 * checks the command's name and which options go with it, so a new option needs a branch here, a
 * line in the help text and, if it suits one command only, a check in main.
 */
#include "options.h"

#include <cwchar>

#include "machine.h"
#include "interface/module_file.h"

using namespace morvane;

// The scan starts at 1 because argv[0] is the program. It stops at the first mistake, with the
// options read so far already stored, so options is of use only when the result is true. An option
// given twice keeps its last value.
bool ParseOptions(int argc, wchar_t** argv, Options& options, std::wstring& error) {
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        // A lone "-" is too short to be an option and counts as an argument. After "--" this test
        // fails for the rest of the line, so "extract -- -a.pdf" gives the operand "-a.pdf".
        if (!optionsEnd && arg.size() > 1 && arg[0] == L'-') {
            // Holds i by reference: taking a value moves the loop past it, so it is not read again
            // as an option or operand. The next argument is taken whatever it looks like; "--pages
            // --memory" makes "--memory" the page list and leaves memory false.
            auto value = [&](std::wstring& into) {
                if (i + 1 >= argc) {
                    error = arg + L" needs a value";
                    return false;
                }
                into = argv[++i];
                return true;
            };
            if (arg == L"--") {
                // The marker itself is not stored; a second "--" is an ordinary argument.
                optionsEnd = true;
            } else if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
                // Parsing goes on after this, so an unknown option later on the line still ends in
                // an error instead of the help text.
                options.help = true;
            } else if (arg == L"--version") {
                options.version = true;
            } else if (arg == L"--plugin") {
                if (!value(options.plugin)) return false;
            } else if (arg == L"--narrow") {
                options.narrow = true;
            } else if (arg == L"--memory") {
                options.memory = true;
            } else if (arg == L"--replace") {
                options.replace = true;
            } else if (arg == L"--password") {
                if (!value(options.password)) return false;
                // Kept apart from the text because an empty password is still an answer: main
                // chooses the prompt mode by this flag, not by whether password is empty.
                options.passwordGiven = true;
            } else if (arg == L"--pages") {
                if (!value(options.pages)) return false;
                // Lets main refuse --pages with another command even when the list is empty. The
                // list is stored as typed and not parsed here.
                options.pagesGiven = true;
            } else {
                error = L"unknown option " + arg + L" (see --help)";
                return false;
            }
        } else if (options.command.empty()) {
            // The first argument that is no option becomes the command, wherever it stands:
            // "--narrow list a.pdf" and "list --narrow a.pdf" give the same result.
            options.command = arg;
        } else {
            options.operands.push_back(arg);
        }
    }
    // A line without a command passes too; main answers it with the usage text on stderr and
    // kExitUsage.
    return true;
}

const wchar_t* UsageText() {
    // The compiler joins the pieces into one wide literal, so the macros among them must be string
    // literals; a narrow one such as MORVANE_HOST_BITS becomes wide beside an L"" piece.
    return L"usage: morvane-host [options] COMMAND [ARGS]\n"
           L"\n"
           L"A command-line host for " MORVANE_HOST_BITS " archive plug-ins (interface \"00AM\"), such as\n"
           L"" MORVANE_MODULE_FILE_NAME ", which shows a PDF as an archive of one BMP image per page.\n"
           L"\n"
           L"commands:\n"
           L"  info                 the plug-in's four information texts and the entry\n"
           L"                       points it offers\n"
           L"  check FILE           ask the plug-in whether it handles FILE, in both forms\n"
           L"                       hosts use: with an open file handle and with a buffer\n"
           L"                       of the file's first 2048 bytes\n"
           L"  list FILE            the members of FILE: name, size in bytes, time stamp\n"
           L"  extract FILE [DEST]  write members of FILE as files into the folder DEST\n"
           L"                       (default: the current folder; made if missing, and\n"
           L"                       removed again when no page is written into it).\n"
           L"                       Existing files are left alone (see --replace).\n"
           L"\n"
           L"options:\n"
           L"  --plugin PATH        the plug-in to load (default: " MORVANE_MODULE_FILE_NAME " beside this\n"
           L"                       program), by its absolute path as viewers do;\n"
           L"                       " MORVANE_MODULE_FILE_NAME " needs " MORVANE_ENGINE_FILE_NAME " in the same folder\n"
           L"  --narrow             go through the narrow-character entry points (paths in\n"
           L"                       the ANSI code page) instead of the wide ones\n"
           L"  --pages LIST         extract: only these pages, counted from 1, e.g. 1-3,7\n"
           L"                       or 5- for page 5 to the end\n"
           L"  --memory             extract: have the plug-in hand each image back in memory\n"
           L"                       and write it here, instead of having the plug-in write\n"
           L"                       the file\n"
           L"  --replace            extract: replace files of the same name in DEST (only\n"
           L"                       the pages written; other files are left alone)\n"
           L"  --password TEXT      answer the plug-in's password prompt with TEXT; the\n"
           L"                       plug-in remembers it in its morvane.ini, as it does a\n"
           L"                       typed password\n"
           L"  --version            the host's version (info shows the plug-in's)\n"
           L"  --help               this text\n"
           L"\n"
           L"Options may come before or after the command and its arguments; after --,\n"
           L"everything is an argument.\n"
           L"\n"
           L"A document that needs a password makes the plug-in show its prompt,\n"
           L"\"Enter password!\". With --password the host answers it. Without, the prompt\n"
           L"waits for you when you can answer it (a display, and input from a terminal);\n"
           L"otherwise the host cancels it after 3 seconds and says so. When a password\n"
           L"the plug-in remembers opens the document, no prompt comes; with --password\n"
           L"the host then says which one did (pw, pw01 ... in morvane.ini), never the\n"
           L"password itself.\n"
           L"\n"
           L"While extracting, a progress line (page N of M) is shown on stderr when stderr\n"
           L"is a terminal.\n"
           L"\n"
           L"exit status: 0 success (check: the file is handled); 1 the plug-in refused or\n"
           L"failed (the message says why: not a document this plug-in handles, file read\n"
           L"error, file already exists, ...), FILE does not exist, or the plug-in cannot be\n"
           L"loaded; 2 a mistake on the command line.\n";
}
