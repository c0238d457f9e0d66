/*
 * Makes one host call through the plug-in's function table and packs its return code and the data
 * it gave into a MixedOutcome that can be compared byte for byte. MixedCall picks the entry point
 * by op, and Bytes and MemberName serve its cases. No state is kept between calls.
 */
#include "support/mixed_calls.h"

#include <cwchar>
#include <vector>

#include "support/test_env.h"

namespace testenv {

namespace {

// Pads to at least three digits: stem "a" and page 7 give "a007.bmp", page 1000 gives "a1000.bmp".
std::wstring MemberName(const MixedDoc& doc, int page) {
    wchar_t index[16];
    swprintf(index, 16, L"%03d", page);
    return doc.stem + index + L".bmp";
}

// Takes ownership: the block is freed here, so the caller must not use it again. Null gives an
// empty string.
std::string Bytes(HLOCAL block) {
    if (!block) return std::string();
    std::string bytes(static_cast<const char*>(block), LocalSize(block));
    LocalFree(block);
    return bytes;
}

}  // namespace

MixedOutcome MixedCall(const PluginApi& api, const MixedDoc& doc, MixedOp op, int page, const std::wstring& folder) {
    MixedOutcome out;
    switch (op) {
    case kSupportHandle: {
        HANDLE f = CreateFileW(doc.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        out.rc = api.IsSupportedW(doc.path.c_str(), f);
        CloseHandle(f);
        break;
    }
    case kSupportBuffer:
    case kSupportNarrow: {
        std::vector<unsigned char> head = ReadFileBytes(doc.path);
        // Cuts a longer file and pads a shorter one with zeros, so the plug-in can read 2048 bytes
        // in either case.
        head.resize(2048, 0);
        out.rc = op == kSupportBuffer ? api.IsSupportedW(doc.path.c_str(), head.data())
                                      : api.IsSupported(Narrow(doc.path).c_str(), head.data());
        break;
    }
    case kList:
    case kListNarrow: {
        HLOCAL h = nullptr;
        out.rc = op == kList ? api.GetArchiveInfoW(doc.path.c_str(), 0, 0, &h)
                             : api.GetArchiveInfo(Narrow(doc.path).c_str(), 0, 0, &h);
        out.bytes = Bytes(h);
        break;
    }
    case kRecord: {
        // Zeroed first because the whole record is compared, including padding and fields the call
        // leaves alone.
        HostEntryW info{};
        out.rc = api.GetFileInfoW(doc.path.c_str(), 0, MemberName(doc, page).c_str(), 0, &info);
        out.bytes.assign(reinterpret_cast<const char*>(&info), sizeof info);
        break;
    }
    case kToMemory: {
        HLOCAL image = nullptr;
        out.rc = api.GetFileW(doc.path.c_str(), page, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
        out.bytes = Bytes(image);
        break;
    }
    case kToFolder: {
        out.rc = api.GetFileW(doc.path.c_str(), page, const_cast<LPWSTR>(folder.c_str()), 0, nullptr, 0);
        std::wstring written = folder + L"\\" + MemberName(doc, page);
        std::vector<unsigned char> bytes = ReadFileBytes(written);
        out.bytes.assign(bytes.begin(), bytes.end());
        // Removed so that a later call cannot read back this call's file as its own.
        DeleteFileW(written.c_str());
        break;
    }
    default:
        break;
    }
    return out;
}

}  // namespace testenv
