// Paths and text conversions the host needs around the plug-in calls.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

std::wstring FullPath(const std::wstring& path);  // as given if it cannot be made absolute
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
bool FileExists(const std::wstring& path);        // a file or folder of that name
bool IsFolder(const std::wstring& path);
// Makes the folder and any missing parents; true when it exists afterwards.
// made, when given, receives each folder this call created, parents first.
bool MakeFolders(const std::wstring& path, std::vector<std::wstring>* made = nullptr);
// The path itself or the nearest of its parents that exists as a file, not a
// folder, so that the folder path cannot be made; "" when there is none.
std::wstring FileInTheWay(const std::wstring& path);

// Narrow text in the calling thread's ANSI code page, as the narrow entry points
// take it; false when some character has no form there.
bool ToAnsi(const std::wstring& text, std::string& ansi);
std::wstring FromAnsi(const char* ansi);

// The system's text for an error code, without the trailing line break; an
// insert of the text (%1, ...) names subject, or "the file" without one.
std::wstring SystemMessage(DWORD error, const std::wstring& subject = std::wstring());

// Why path cannot be handed to the plug-in as a document ("" when it can):
// it does not exist, or it is a folder.
std::wstring SourceProblem(const std::wstring& path);
