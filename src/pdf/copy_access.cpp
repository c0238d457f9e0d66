#include "pdf/copy_access.h"

namespace {

int ReadBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size) {
    OVERLAPPED at = {};
    at.Offset = position;
    DWORD got = 0;
    return ReadFile(static_cast<HANDLE>(param), buffer, size, &got, &at) && got == size ? 1 : 0;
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
