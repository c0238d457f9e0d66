// extract: members written as files, by the plug-in into the destination
// folder, or handed back in memory and written here.
#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

#include "commands.h"
#include "console.h"
#include "members.h"
#include "page_ranges.h"
#include "paths.h"
#include "plugin_settings.h"
#include "result_messages.h"

namespace {

int WINAPI ProgressCallback(int, int, LONG_PTR) { return 0; }  // never cancels

// RunExtract compares the problem text with this one to count files already there, so WriteImage
// and the check before extraction must both give it unchanged.
const wchar_t* const kAlreadyExists = L"file already exists";

// The BMP length the image's own header states (bfSize), or 0.
uint32_t StatedLength(const unsigned char* head, size_t available) {
    // Six bytes are needed: the two letters and the four length bytes after them.
    if (available < 6 || head[0] != 'B' || head[1] != 'M') return 0;
    uint32_t length;
    // Copied because head + 2 need not be aligned for a 32-bit read. The bytes are little-endian:
    // 36 10 00 00 gives 0x1036, a length of 4150.
    memcpy(&length, head + 2, 4);
    return length;
}

// What stays the same from one extraction call to the next. The two ANSI strings are filled only
// for --narrow. With --replace, dest is changed to the staging folder, and ansiDest has to be
// converted again with it. api is a reference, so the table must outlive the job.
struct Job {
    const PluginApi& api;
    bool narrow;
    std::wstring source;
    std::string ansiSource;
    std::wstring dest;
    std::string ansiDest;
};

// Runs the extraction call; memory output gives the image's block in image.
int Extract(const Job& job, const Member& m, bool memory, HLOCAL* image) {
    const LONG_PTR position = static_cast<LONG_PTR>(m.position);
    if (job.narrow) {
        // In memory mode the destination argument carries no path but the address of the caller's
        // HLOCAL, cast to a string pointer, and the flag 0x100 goes with it. In file mode it is
        // the folder, and image is not used.
        LPSTR dest = memory ? reinterpret_cast<LPSTR>(image) : const_cast<LPSTR>(job.ansiDest.c_str());
        return job.api.GetFile(job.ansiSource.c_str(), position, dest, memory ? 0x100 : 0, ProgressCallback, 0);
    }
    LPWSTR dest = memory ? reinterpret_cast<LPWSTR>(image) : const_cast<LPWSTR>(job.dest.c_str());
    return job.api.GetFileW(job.source.c_str(), position, dest, memory ? 0x100 : 0, ProgressCallback, 0);
}

// Writes the handed-back image into a new file. Gives "" or the reason.
std::wstring WriteImage(HLOCAL image, const std::wstring& target, uint32_t& written) {
    // LocalSize may give more than was asked for when the block was allocated, so it serves only
    // as an upper bound; the header's length decides what is written. A header of 4150 in a block
    // of 4160 writes 4150 bytes, while in a block of 4096 it is refused.
    const size_t blockSize = LocalSize(image);
    const unsigned char* bytes = static_cast<const unsigned char*>(LocalLock(image));
    uint32_t length = bytes ? StatedLength(bytes, blockSize) : 0;
    if (length == 0 || length > blockSize) {
        if (bytes) LocalUnlock(image);
        return L"the image handed back is not a whole BMP image";
    }
    // CREATE_NEW makes a file that appeared after RunExtract's own check fail here instead of
    // being overwritten.
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Read before LocalUnlock, which may set the thread's last error itself.
        DWORD error = GetLastError();
        LocalUnlock(image);
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? kAlreadyExists
                                                                            : L"cannot create the file: " + SystemMessage(error);
    }
    uint32_t done = 0;
    DWORD error = 0;
    while (done < length) {
        DWORD n = 0;
        if (!WriteFile(file, bytes + done, length - done, &n, nullptr)) {
            error = GetLastError();
            break;
        }
        // A write that succeeds with no bytes would repeat this loop forever, so it is reported as
        // a full disk.
        if (n == 0) {
            error = ERROR_DISK_FULL;
            break;
        }
        done += n;
    }
    LocalUnlock(image);
    // The file was opened without sharing, so it has to be closed before DeleteFileW can remove
    // it. An error in closing counts only when no write failed earlier, which keeps the first
    // cause in the message.
    if (!CloseHandle(file) && error == 0) error = GetLastError();
    if (error != 0) {
        DeleteFileW(target.c_str());  // no half-written image left behind
        return L"file write error: " + SystemMessage(error);
    }
    written = length;
    return std::wstring();
}

// After the plug-in wrote a file: it must hold the whole image its header states.
std::wstring VerifyWritten(const std::wstring& target, uint32_t& size) {
    HANDLE file = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return L"the plug-in reported success but wrote no file";
    unsigned char head[6] = {};
    DWORD got = 0;
    LARGE_INTEGER actual = {};
    // A file shorter than six bytes still reads successfully; got then tells StatedLength that
    // there is too little, and the result is the "not a BMP" message.
    bool ok = ReadFile(file, head, sizeof head, &got, nullptr) && GetFileSizeEx(file, &actual);
    CloseHandle(file);
    uint32_t stated = ok ? StatedLength(head, got) : 0;
    if (stated == 0) return L"the file written is not a BMP image";
    // The lengths must be equal: a file longer than its header states fails just as a cut-off one
    // does.
    if (static_cast<uint64_t>(actual.QuadPart) != stated)
        return out::Format(L"file write error: the file holds %llu of the image's %lu bytes",
                           static_cast<unsigned long long>(actual.QuadPart), static_cast<unsigned long>(stated));
    size = stated;
    return std::wstring();
}

// Why a page could not be had from the plug-in: the prompt, the size the
// settings give it or the result code.
std::wstring PageFailure(int code, const Member& m, const Options& options, const PromptWatch& prompts,
                         int promptsBefore) {
    // The causes are tried from the most specific to the least. A count above promptsBefore means
    // a prompt came up during this very call, so it is named before the page's size or the result
    // code is looked at.
    if (prompts.shown() > promptsBefore) return CallFailure(code, prompts, promptsBefore);
    if (m.filesize <= kBmpHeadersLength) return NoPixelsMessage(options.plugin);
    // The document was listed, so a refusal now is this page's.
    if (code == 2)
        return L"the plug-in cannot deliver this page: its engine could not draw it, or the document changed "
               L"since it was listed (result code 2)";
    std::wstring message = CallFailure(code, prompts, promptsBefore);
    // Result code 4 keeps its usual message and gets the advice about the scale added to it.
    if (code == 4) message += L"; a smaller scale makes smaller images (" + ScaleSettingText(options.plugin) + L")";
    return message;
}

// With --replace the pages are written into a fresh folder inside DEST first
// and then moved over files of the same name, so the plug-in still only ever
// creates new files and a page that fails leaves the old file as it was.
class Staging {
public:
    explicit Staging(const std::wstring& dest) {
        // Being inside DEST, the folder is on the same volume, which the later MoveFileExW needs
        // because it is not given leave to copy. The process number keeps hosts running side by
        // side apart.
        path_ = JoinPath(dest, out::Format(L".morvane-host-%lu", static_cast<unsigned long>(GetCurrentProcessId())));
        // An existing folder of that name counts as a failure too. The empty path tells the caller
        // so, and keeps the destructor from clearing out a folder that this object did not make.
        if (!CreateDirectoryW(path_.c_str(), nullptr)) path_.clear();
    }
    ~Staging() {
        if (path_.empty()) return;
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW(JoinPath(path_, L"*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                // Only files directly in the folder are deleted, which also passes over the "."
                // and ".." entries. If a subfolder were there, RemoveDirectoryW would fail and the
                // staging folder would stay.
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW(JoinPath(path_, found.cFileName).c_str());
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        RemoveDirectoryW(path_.c_str());
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

// The folders the host made for DEST, removed again, deepest first, when
// no page was written into them; one that holds anything stays.
class MadeFolders {
public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders() {
        if (keep_) return;
        for (auto at = made_.rbegin(); at != made_.rend(); ++at)
            if (!RemoveDirectoryW(at->c_str())) break;  // not empty: neither are those above it
    }
    // The folders recorded in made_ are removed by the destructor even when a later step of
    // RunExtract returns early, unless Keep was called.
    bool Make(const std::wstring& dest) { return MakeFolders(dest, &made_); }
    void Keep() { keep_ = true; }

private:
    std::vector<std::wstring> made_;
    bool keep_ = false;
};

}  // namespace

// Arguments, paths, the entry point, the listing and the page choice are all settled before a
// folder is made, so a request refused on those grounds leaves nothing on the disk. After that a
// failing page does not stop the run: the others are still tried, and one failure is enough for
// kExitFailed.
int RunExtract(const PluginApi& api, const Options& options, const PromptWatch& prompts) {
    if (options.operands.empty() || options.operands.size() > 2) {
        out::Error(L"extract takes FILE and an optional DEST folder (see --help)");
        return kExitUsage;
    }
    // Only the form of the ranges can be checked here; whether the pages exist is known after the
    // listing, in SelectPages.
    std::vector<PageRange> ranges;
    if (options.pagesGiven) {
        std::wstring error;
        if (!ParsePageRanges(options.pages, ranges, error)) {
            out::Error(L"--pages: " + error);
            return kExitUsage;
        }
    }
    Job job{api, options.narrow, FullPath(options.operands[0]), std::string(),
            FullPath(options.operands.size() > 1 ? options.operands[1] : L"."), std::string()};
    if (!SourceUsable(job.source)) return kExitFailed;
    // Kept apart because job.dest may be turned to the staging folder, while messages and final
    // targets still need the real destination.
    const std::wstring dest = job.dest;
    const std::wstring blocking = FileInTheWay(dest);
    if (!blocking.empty()) {
        out::Error(blocking == dest ? dest + L": DEST is a file, not a folder"
                                    : dest + L": DEST cannot be made: " + blocking + L" is a file, not a folder");
        return kExitFailed;
    }
    if (options.narrow ? !api.GetFile : !api.GetFileW) {
        out::Error(std::wstring(L"the plug-in does not offer ") + (options.narrow ? L"GetFile" : L"GetFileW"));
        return kExitFailed;
    }
    if (options.narrow && (!ToAnsi(job.source, job.ansiSource) || !ToAnsi(job.dest, job.ansiDest))) {
        out::Error(L"the paths cannot be written in the ANSI code page; try without --narrow");
        return kExitFailed;
    }

    std::vector<Member> members;
    int status = FetchMembers(api, options.narrow, job.source, members, prompts);
    if (status != kExitOk) return status;
    // Indexes into members, counted from 0.
    std::vector<unsigned> chosen;
    if (options.pagesGiven) {
        std::wstring error;
        if (!SelectPages(ranges, static_cast<unsigned>(members.size()), chosen, error)) {
            out::Error(L"--pages: " + error);
            return kExitUsage;
        }
    } else {
        for (unsigned i = 0; i < members.size(); ++i) chosen.push_back(i);
    }
    MadeFolders made;  // let go after the staging folder inside it
    if (!made.Make(dest)) {
        out::Error(dest + L": cannot make the destination folder: " + SystemMessage(GetLastError(), dest));
        return kExitFailed;
    }
    // Declared after made, so destroyed before it. In the other order DEST would still hold the
    // staging folder, and a DEST made by this run could not be removed.
    std::unique_ptr<Staging> staging;
    if (options.replace) {
        staging.reset(new Staging(dest));
        if (staging->path().empty()) {
            out::Error(dest + L": cannot make a folder there to replace files from: " +
                       SystemMessage(GetLastError(), dest));
            return kExitFailed;
        }
        // From here on the extraction calls and WriteImage put their files into the staging
        // folder.
        job.dest = staging->path();
        if (options.narrow && !ToAnsi(job.dest, job.ansiDest)) {
            out::Error(L"the paths cannot be written in the ANSI code page; try without --narrow");
            return kExitFailed;
        }
    }

    int failures = 0;
    int existing = 0;  // of them, pages whose file was there already
    out::Progress progress;
    for (size_t k = 0; k < chosen.size(); ++k) {
        const Member& m = members[chosen[k]];
        progress.Show(out::Format(L"page %llu of %llu", static_cast<unsigned long long>(k + 1),
                                  static_cast<unsigned long long>(chosen.size())));
        const std::wstring target = JoinPath(dest, m.name);
        const std::wstring written = JoinPath(job.dest, m.name);  // the target, or its staged copy
        std::wstring problem;
        uint32_t size = 0;
        const int promptsBefore = prompts.shown();
        // With --replace an existing file is no obstacle, but a folder is, since MoveFileExW
        // cannot replace one. Without it an existing file ends this page before the plug-in is
        // called.
        if (options.replace ? IsFolder(target) : FileExists(target)) {
            problem = options.replace ? L"a folder of that name is in the way" : kAlreadyExists;
        } else if (options.memory) {
            HLOCAL image = nullptr;
            int code = Extract(job, m, true, &image);
            if (code != 0) {
                problem = PageFailure(code, m, options, prompts, promptsBefore);
            } else if (!image) {
                problem = L"the plug-in reported success but handed back no image";
            } else {
                problem = WriteImage(image, written, size);
            }
            // The block is the host's to free, whether the call failed, the image was refused or
            // it was written.
            if (image) LocalFree(image);
        } else {
            int code = Extract(job, m, false, nullptr);
            problem = code != 0 ? PageFailure(code, m, options, prompts, promptsBefore) : VerifyWritten(written, size);
        }
        // Reached with an empty problem only after the staged file proved whole, so the old file
        // is replaced by nothing less than a complete image.
        if (problem.empty() && options.replace &&
            !MoveFileExW(written.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            problem = L"cannot replace the file: " + SystemMessage(GetLastError(), target);
            DeleteFileW(written.c_str());
        }
        // The progress line is taken away before the result is printed, so that the two do not run
        // together on a terminal.
        progress.Clear();
        if (problem.empty()) {
            // One page written is enough to keep the folders, even if the other pages fail.
            made.Keep();
            out::Line(stdout, out::Format(L"wrote %ls (%lu bytes)", target.c_str(), static_cast<unsigned long>(size)));
        } else {
            out::Error(target + L": " + problem);
            ++failures;
            if (problem == kAlreadyExists) ++existing;
        }
    }
    if (failures) {
        // With ten pages chosen, three failed and two of those because of existing files, this
        // reads "3 of 10 pages not extracted", followed by the note on 2 files.
        std::wstring summary = out::Format(L"%d of %llu pages not extracted", failures,
                                           static_cast<unsigned long long>(chosen.size()));
        if (existing == 1) summary += L" (1 file already exists: give --replace to replace it)";
        if (existing > 1) summary += out::Format(L" (%d files already exist: give --replace to replace them)", existing);
        out::Error(summary);
        return kExitFailed;
    }
    return kExitOk;
}
