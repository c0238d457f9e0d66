// member_dump MODULE OUT FOLDER...: drives the plug-in at MODULE (by its full
// path, with its engine and settings file beside it) over every file in each
// FOLDER, in name order, and writes to OUT, as UTF-8 text, all a host gets
// back: the support answer, the wide and narrow listings record by record,
// field by field as this build's record layout holds them (a digest of all,
// the first three and the last in full), and for the first
// three members and the last their record looked up by name and their image
// (length and SHA-256).
// The same source is built for both architectures; the two dumps of the same
// folders must be the same text. Password prompts are cancelled.
// Exits 0, or 2 on a bad command line or a plug-in that does not load.
#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/prompt_watcher.h"

namespace {

std::string Utf8(const std::wstring& s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::string Hex(const void* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        unsigned char b = static_cast<const unsigned char*>(data)[i];
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string Sha256(const void* data, size_t size) {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    std::string out = "no-hash";
    if (CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
            BYTE digest[32];
            DWORD length = sizeof digest;
            if (CryptHashData(hash, static_cast<const BYTE*>(data), static_cast<DWORD>(size), 0) &&
                CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0))
                out = Hex(digest, length);
            CryptDestroyHash(hash);
        }
        CryptReleaseContext(provider, 0);
    }
    return out;
}

// The fields of one record, independent of how wide the build stores them.
template <class Entry> std::string Fields(const Entry& e, size_t nameBytes) {
    char numbers[160];
    snprintf(numbers, sizeof numbers, " position=%llu compsize=%llu filesize=%llu timestamp=%lld crc=%lu",
             static_cast<unsigned long long>(e.position), static_cast<unsigned long long>(e.compsize),
             static_cast<unsigned long long>(e.filesize), static_cast<long long>(e.timestamp),
             static_cast<unsigned long>(e.crc));
    std::string tail;
    const size_t end = reinterpret_cast<const char*>(&e.crc) + sizeof e.crc - reinterpret_cast<const char*>(&e);
    for (size_t i = end; i < sizeof e; ++i)
        if (reinterpret_cast<const char*>(&e)[i] != 0) tail = " padding-not-zero";
    return "method=" + Hex(e.method, sizeof e.method) + numbers + " path=" + Hex(e.path, nameBytes) +
           " filename=" + Hex(e.filename, nameBytes) + tail;
}

// The records of a listing, one line each: all of them when there are a few,
// else the first three and the last, and always the count and the SHA-256 of
// all the lines (damaged documents may claim a great many pages).
void Records(size_t count, const std::string& lines, std::string& out) {
    char head[64];
    snprintf(head, sizeof head, "  %llu records sha256=", static_cast<unsigned long long>(count));
    out += head + Sha256(lines.data(), lines.size()) + "\n";
    size_t line = 0;
    for (size_t start = 0; start < lines.size(); ++line) {
        size_t end = lines.find('\n', start) + 1;
        if (line < 3 || line + 1 == count) out += "  " + lines.substr(start, end - start);
        start = end;
    }
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

void Dump(const PluginApi& api, const std::wstring& path, std::string& out) {
    char line[96];
    snprintf(line, sizeof line, "supported=%d\n", api.IsSupportedW(path.c_str(), nullptr));
    out += line;

    HLOCAL wide = nullptr;
    int rc = api.GetArchiveInfoW(path.c_str(), 0, 0, &wide);
    snprintf(line, sizeof line, "wide listing rc=%d\n", rc);
    out += line;
    std::vector<HostEntryW> members;
    if (rc == 0 && wide) {
        const auto* records = static_cast<const HostEntryW*>(wide);
        const size_t capacity = LocalSize(wide) / sizeof(HostEntryW);
        snprintf(line, sizeof line, "records in block=%llu remainder=%llu\n", static_cast<unsigned long long>(capacity),
                 static_cast<unsigned long long>(LocalSize(wide) % sizeof(HostEntryW)));
        out += line;
        std::string all;
        for (size_t i = 0; i < capacity && records[i].method[0]; ++i) {
            members.push_back(records[i]);
            all += Fields(records[i], sizeof records[i].path) + "\n";
        }
        Records(members.size(), all, out);
        LocalFree(wide);
    }

    const std::string narrowPath = [&] {
        char buffer[MAX_PATH * 2] = {};
        WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, buffer, sizeof buffer, nullptr, nullptr);
        return std::string(buffer);
    }();
    HLOCAL narrow = nullptr;
    rc = api.GetArchiveInfo(narrowPath.c_str(), 0, 0, &narrow);
    snprintf(line, sizeof line, "narrow listing rc=%d\n", rc);
    out += line;
    if (rc == 0 && narrow) {
        const auto* records = static_cast<const HostEntryA*>(narrow);
        const size_t capacity = LocalSize(narrow) / sizeof(HostEntryA);
        std::string all;
        size_t count = 0;
        for (; count < capacity && records[count].method[0]; ++count)
            all += Fields(records[count], sizeof records[count].path) + "\n";
        Records(count, all, out);
        LocalFree(narrow);
    }

    // Looked up and extracted: the first three members and the last (damaged
    // documents may claim a great many pages).
    for (size_t i = 0; i < members.size(); ++i) {
        if (i >= 3 && i + 1 != members.size()) continue;
        const HostEntryW& member = members[i];
        HostEntryW info;
        memset(&info, 0x5A, sizeof info);
        rc = api.GetFileInfoW(path.c_str(), 0, member.filename, 0, &info);
        snprintf(line, sizeof line, "member %llu by name rc=%d", static_cast<unsigned long long>(member.position), rc);
        out += line;
        out += rc == 0 ? " " + Fields(info, sizeof info.path) + "\n" : "\n";
        HLOCAL image = nullptr;
        rc = api.GetFileW(path.c_str(), static_cast<LONG_PTR>(member.position), reinterpret_cast<LPWSTR>(&image),
                          0x100, nullptr, 0);
        snprintf(line, sizeof line, "  image rc=%d", rc);
        out += line;
        if (rc == 0 && image) {
            const size_t length = LocalSize(image);
            snprintf(line, sizeof line, " length=%llu sha256=", static_cast<unsigned long long>(length));
            out += line + Sha256(image, length);
            LocalFree(image);
        }
        out += "\n";
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: member_dump MODULE OUT FOLDER...\n");
        return 2;
    }
    PluginApi api;
    if (!api.Load(argv[1]) || !api.IsSupportedW || !api.GetArchiveInfoW || !api.GetArchiveInfo || !api.GetFileInfoW ||
        !api.GetFileW) {
        fprintf(stderr, "member_dump: the plug-in does not load or lacks entry points (error %lu)\n",
                static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    std::string out;
    {
        testenv::PromptWatcher cancelAll(GetCurrentThreadId());
        for (int i = 3; i < argc; ++i) {
            for (const std::wstring& name : FilesIn(argv[i])) {
                out += "== " + Utf8(name) + "\n";
                if (GetEnvironmentVariableW(L"MEMBER_DUMP_TRACE", nullptr, 0)) fprintf(stderr, "%s\n", Utf8(name).c_str());
                Dump(api, std::wstring(argv[i]) + L"\\" + name, out);
            }
        }
    }
    api.Unload();
    HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr) &&
                    written == out.size();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return ok ? 0 : 2;
}
