// Fast mode with large documents: what the engine holds for the documents it
// keeps open (the pages' data it has read stays with the document) must leave
// the host room. A reader goes through several documents of large image
// pages, every page drawn, in a host that keeps half of its address space for
// itself (as a viewer does for the images it shows): the host lives and every
// page is drawn. In a 64-bit process the same reading stands for the same
// behaviour where the address space is not what runs short.
//
// The documents are written for each run with their image data left as holes
// in the file (zeros, black pages): they take no room on the disk and no time
// to make; only the module's copies of them are written out.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include <psapi.h>

#include "host/plugin_api.h"
#include "support/module_import.h"
#include "support/process_memory.h"
#include "support/test_env.h"

namespace {

constexpr int kDocuments = 6;
constexpr int kPages = 8;
constexpr int kImageSide = 2560;  // raw RGB, 19.7 MB a page, 157 MB a document

// A PDF of pages, each covered by its own raw RGB image; the image bytes are
// not written (the file has a hole there). False when it cannot be written.
bool WriteImageDocument(const std::wstring& path, int pages, int side, int seed) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<ULONGLONG> offsets(1);  // object 0
    ULONGLONG at = 0;
    bool ok = true;
    auto put = [&](const std::string& text) {
        DWORD done = 0;
        ok = ok && WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) && done == text.size();
        at += text.size();
    };
    auto skip = [&](ULONGLONG bytes) {
        at += bytes;
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(at);
        ok = ok && SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
    };
    auto object = [&](const std::string& body) {
        offsets.push_back(at);
        put(std::to_string(offsets.size() - 1) + " 0 obj\n" + body + "\nendobj\n");
    };
    const ULONGLONG imageBytes = 3ull * side * side;
    put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(3 + 3 * p) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int p = 0; p < pages; ++p) {
        const int page = 3 + 3 * p;
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
               " 0 R /Resources << /XObject << /Im1 " + std::to_string(page + 2) + " 0 R >> >> >>");
        const std::string content = "% " + std::to_string(seed) + "\nq 612 0 0 792 0 0 cm /Im1 Do Q\n";
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
        offsets.push_back(at);
        put(std::to_string(page + 2) + " 0 obj\n<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) +
            " /Height " + std::to_string(side) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
            std::to_string(imageBytes) + " >>\nstream\n");
        skip(imageBytes);
        put("\nendstream\nendobj\n");
    }
    const ULONGLONG xref = at;
    std::string table = "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
    for (size_t i = 1; i < offsets.size(); ++i) {
        char line[24];
        snprintf(line, sizeof line, "%010llu 00000 n \n", offsets[i]);
        table += line;
    }
    put(table + "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n");
    return CloseHandle(file) && ok;
}

// The host's own share: in a process whose address space is small enough to
// run short (a 32-bit one), half of it is reserved for the host's own use for
// the life of this object.
class HostShare {
public:
    HostShare() {
        MEMORYSTATUSEX status = {};
        status.dwLength = sizeof status;
        GlobalMemoryStatusEx(&status);
        if (status.ullTotalVirtual > (4ull << 30)) return;
        constexpr SIZE_T kBlock = 16 << 20;
        for (ULONGLONG kept = 0; kept < status.ullTotalVirtual / 2; kept += kBlock) {
            void* block = VirtualAlloc(nullptr, kBlock, MEM_RESERVE, PAGE_NOACCESS);
            if (!block) break;
            blocks_.push_back(block);
        }
    }
    ~HostShare() {
        for (void* block : blocks_) VirtualFree(block, 0, MEM_RELEASE);
    }
    HostShare(const HostShare&) = delete;
    HostShare& operator=(const HostShare&) = delete;
    size_t bytes() const { return blocks_.size() * (16 << 20); }

private:
    std::vector<void*> blocks_;
};

TEST(KeptMemory, EveryPageOfManyLargeDocumentsIsDrawnAndTheHostLives) {
    testenv::ScratchDir dir;
    std::vector<std::wstring> documents;
    for (int d = 0; d < kDocuments; ++d) {
        documents.push_back(dir / (L"book" + std::to_wstring(d) + L".pdf"));
        ASSERT_TRUE(WriteImageDocument(documents.back(), kPages, kImageSide, d));
    }
    HostShare host;
    printf("the host keeps %zu MB of its address space for itself\n", host.bytes() >> 20);
    PluginApi api;
    ASSERT_TRUE(testenv::LoadPrivateModule(api, "[UserSetting]\r\ndpi=30\r\nfast=1\r\n"));

    const size_t start = testenv::CommittedPrivateBytes();
    for (int d = 0; d < kDocuments; ++d) {
        SCOPED_TRACE(testenv::Narrow(documents[d]));
        const size_t before = testenv::CommittedPrivateBytes();
        HLOCAL listing = nullptr;
        ASSERT_EQ(api.GetArchiveInfoW(documents[d].c_str(), 0, 0, &listing), 0);
        LocalFree(listing);
        for (int p = 0; p < kPages; ++p) {
            HLOCAL image = nullptr;
            ASSERT_EQ(api.GetFileW(documents[d].c_str(), p, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0), 0)
                << "page " << p;
            LocalFree(image);
        }
        const size_t after = testenv::CommittedPrivateBytes();
        printf("document %d: %+lld MB committed, %lld MB above the start\n", d,
               (static_cast<long long>(after) - static_cast<long long>(before)) >> 20,
               (static_cast<long long>(after) - static_cast<long long>(start)) >> 20);
    }

    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), "[UserSetting]\r\nfast=0\r\n", 23));
    HLOCAL listing = nullptr;  // an ordinary request closes what fast mode kept
    if (api.GetArchiveInfoW(testenv::Fixture(L"one_page.pdf").c_str(), 0, 0, &listing) == 0) LocalFree(listing);
    printf("all closed: %lld MB above the start\n",
           (static_cast<long long>(testenv::CommittedPrivateBytes()) - static_cast<long long>(start)) >> 20);
    api.Unload();
    EXPECT_TRUE(testenv::WorkingFiles().empty());
}

// What the engine holds for a kept document is measured by reading the
// process's commit charge before and after the engine's work: twice a request,
// a tenth of a millisecond under Wine. A page the document has drawn before at
// the same scale and annots costs it nothing more, and a page drawn ahead is
// handed over without the engine: neither is measured. Anything else is. The
// module's import of K32GetProcessMemoryInfo is pointed at a stand-in that
// counts the calls made on the host's thread.
std::atomic<DWORD> g_hostThread{0};
std::atomic<int> g_reads{0};
void* g_realRead = nullptr;

BOOL WINAPI CountedRead(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size) {
    if (GetCurrentThreadId() == g_hostThread) ++g_reads;
    return reinterpret_cast<BOOL(WINAPI*)(HANDLE, PROCESS_MEMORY_COUNTERS*, DWORD)>(g_realRead)(process, counters,
                                                                                                   size);
}

TEST(KeptMemory, APageIsMeasuredUnlessItsCostIsKnown) {
    testenv::ScratchDir dir;
    const std::wstring document = dir / L"\u9801 \u00fc\u20ac \u2603.pdf";  // no ANSI code page holds it
    const std::vector<unsigned char> bytes = testenv::ReadFileBytes(testenv::Fixture(L"three_pages.pdf"));
    ASSERT_TRUE(testenv::WriteFileBytes(document, bytes.data(), bytes.size()));
    PluginApi api;
    ASSERT_TRUE(testenv::LoadPrivateModule(api, ""));
    testenv::ImportStandIn stand(api.module, L"kernel32.dll", "K32GetProcessMemoryInfo",
                                 reinterpret_cast<void*>(&CountedRead));
    ASSERT_TRUE(stand.valid());
    g_realRead = stand.original();
    g_hostThread = GetCurrentThreadId();

    struct Step {
        const char* what;
        unsigned dpi;
        int annots;
        int ahead;
        int page;
        bool measured;
    };
    static const Step kSteps[] = {
        {"a page not drawn yet", 30, 0, 0, 0, true},
        {"the same page again", 30, 0, 0, 0, false},
        {"another page", 30, 0, 0, 1, true},
        {"the first page once more", 30, 0, 0, 0, false},
        {"another dpi", 40, 0, 0, 0, true},
        {"that dpi again", 40, 0, 0, 0, false},
        {"a page drawn only at the dpi before", 40, 0, 0, 1, true},
        {"with annots", 40, 1, 0, 0, true},
        {"with annots again", 40, 1, 0, 0, false},
        {"rewritten: a document opened anew", 40, 1, 0, 0, true},
        {"drawing ahead: a page drawn before", 40, 1, 1, 0, false},
        {"drawing ahead: the page drawn ahead handed over", 40, 1, 1, 1, false},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.what);
        const std::string settings = "[UserSetting]\r\nfast=1\r\ndpi=" + std::to_string(step.dpi) +
                                     "\r\nannots=" + std::to_string(step.annots) + "\r\nahead=" +
                                     std::to_string(step.ahead) + "\r\n";
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), settings.data(), settings.size()));
        if (std::string(step.what).rfind("rewritten", 0) == 0) {
            ASSERT_TRUE(testenv::WriteFileBytes(document, bytes.data(), bytes.size()));
        }
        Sleep(step.ahead ? 300 : 0);  // the worker's page drawn by now
        g_reads = 0;
        HLOCAL image = nullptr;
        ASSERT_EQ(api.GetFileW(document.c_str(), step.page, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0), 0);
        LocalFree(image);
        if (step.measured) {
            EXPECT_GE(g_reads.load(), 1);
        } else {
            EXPECT_EQ(g_reads.load(), 0);
        }
    }

    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), "[UserSetting]\r\nfast=0\r\n", 23));
    HLOCAL listing = nullptr;  // an ordinary request closes what fast mode kept
    if (api.GetArchiveInfoW(testenv::Fixture(L"one_page.pdf").c_str(), 0, 0, &listing) == 0) LocalFree(listing);
    g_hostThread = 0;
}

}  // namespace
