// Page rendering into a complete 24-bit top-down BMP image.
#pragma once
#include <windows.h>
#include <cstdint>

// On 0 *image holds the image in fixed local memory (its length is the block
// size and its bfSize); the caller frees it with LocalFree. On 2 or 4 *image is
// left as it was and nothing is left allocated.
int RenderPageImage(const wchar_t* sourcePath, uint64_t pageIndex, HLOCAL* image);
