#include "pdf/source_file.h"

bool SameFile(const FileIdentity& a, const FileIdentity& b) { return a.volume == b.volume && a.index == b.index; }

bool SameState(const FileIdentity& a, const FileIdentity& b) {
    return SameFile(a, b) && a.size == b.size && CompareFileTime(&a.lastWrite, &b.lastWrite) == 0 &&
           a.changeTime == b.changeTime;
}

bool SourceFile::Open(const wchar_t* path) {
    if (!path || !*path) return false;
    file_.reset(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file_.valid()) return false;
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    LARGE_INTEGER size;
    if (!GetFileInformationByHandle(file_.get(), &info) ||
        !GetFileInformationByHandleEx(file_.get(), FileBasicInfo, &basic, sizeof basic) ||
        !GetFileSizeEx(file_.get(), &size) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        file_.reset();
        return false;
    }
    identity_.volume = info.dwVolumeSerialNumber;
    identity_.index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity_.size = static_cast<ULONGLONG>(size.QuadPart);
    identity_.lastWrite = info.ftLastWriteTime;
    identity_.changeTime = basic.ChangeTime.QuadPart;
    return true;
}
