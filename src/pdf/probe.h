// Format probe: does the module take this file?
#pragma once

// The four bytes "%PDF" at header: the first test of the probe.
bool HasPdfHeader(const unsigned char* header);

// header: the first bytes of the file (callers pass 8; the first 4 are looked at).
// Returns 1 when the file is taken, 0 when not. Never shows the password prompt.
int ProbeDocument(const wchar_t* path, const unsigned char* header);
