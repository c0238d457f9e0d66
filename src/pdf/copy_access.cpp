#include "pdf/copy_access.h"

namespace {

// A seek and a plain read: under Wine a read that carries its offset costs
// about 80 us, thirty times a seek and a read. The engine reads only under the
// document lock, so nothing moves the file pointer between the two.
int ReadBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size) {
    HANDLE copy = static_cast<HANDLE>(param);
    LARGE_INTEGER at;
    at.QuadPart = position;
    DWORD got = 0;
    if (!SetFilePointerEx(copy, at, nullptr, FILE_BEGIN)) return 0;
    return ReadFile(copy, buffer, size, &got, nullptr) && got == size ? 1 : 0;
}

}  // namespace

bool FitsFileAccess(ULONGLONG size) { return size <= 0xFFFFFFFFull; }

FPDF_FILEACCESS CopyFileAccess(const WorkingCopy& copy) {
    FPDF_FILEACCESS access = {};
    access.m_FileLen = static_cast<unsigned long>(copy.size());
    access.m_GetBlock = ReadBlock;
    access.m_Param = copy.handle();
    return access;
}
