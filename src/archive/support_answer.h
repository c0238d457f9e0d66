// The support query's answer: the first 8 bytes of the file, from the host's
// handle or its buffer, go with the path to the format probe.
#pragma once

// dw is a file handle when its bits 16 to 31 are zero (read where the host's
// file pointer stands, which is left 8 bytes on), else the host's buffer.
// 1 when the file is taken, 0 when not. Nothing is allocated; the handle and
// the buffer stay the host's.
int SupportAnswer(const wchar_t* path, void* dw);
