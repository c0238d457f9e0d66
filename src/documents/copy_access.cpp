#include "documents/copy_access.h"

#include "files/native_file.h"

namespace morvane {

namespace {

// A read that carries its offset (ReadAt): under Wine a ReadFile with an
// OVERLAPPED offset costs a request to the server, about 80 us, where this
// costs a microsecond.
int ReadBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size) {
    DWORD got = 0;
    return ReadAt(static_cast<HANDLE>(param), buffer, size, position, &got) && got == size ? 1 : 0;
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

}  // namespace morvane
