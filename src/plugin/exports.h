// The module's exported functions: the archive plug-in interface ("00AM").
// Every archive and extraction entry returns a result code (result_codes.h).
#pragma once
#include <windows.h>

#include "interface/archive_entry.h"

extern "C" {

// Progress callback of the interface; this module never calls it.
typedef int(WINAPI* SusieProgressCallback)(int nNum, int nDenom, LONG_PTR lData);

int WINAPI GetPluginInfo(int infono, LPSTR buf, int buflen);
int WINAPI GetPluginInfoW(int infono, LPWSTR buf, int buflen);

int WINAPI IsSupported(LPCSTR filename, void* dw);
int WINAPI IsSupportedW(LPCWSTR filename, void* dw);

int WINAPI GetArchiveInfo(LPCSTR buf, LONG_PTR len, unsigned int flag, HLOCAL* lphInf);
int WINAPI GetArchiveInfoW(LPCWSTR buf, LONG_PTR len, unsigned int flag, HLOCAL* lphInf);

int WINAPI GetFileInfo(LPCSTR buf, LONG_PTR len, LPCSTR filename, unsigned int flag, morvane::ArchiveEntryA* lpInfo);
int WINAPI GetFileInfoW(LPCWSTR buf, LONG_PTR len, LPCWSTR filename, unsigned int flag, morvane::ArchiveEntryW* lpInfo);

int WINAPI GetFile(LPCSTR src, LONG_PTR len, LPSTR dest, unsigned int flag,
                   SusieProgressCallback prgressCallback, LONG_PTR lData);
int WINAPI GetFileW(LPCWSTR src, LONG_PTR len, LPWSTR dest, unsigned int flag,
                    SusieProgressCallback prgressCallback, LONG_PTR lData);

// Settings entry: fnc 0 the about box, 1 the settings dialog, modal over
// parent; 0 once closed, -1 for any other fnc.
int WINAPI ConfigurationDlg(HWND parent, int fnc);

}  // extern "C"
