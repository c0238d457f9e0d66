// Support query: the answer is the request room's (support_answer.h).
#include "archive/support_answer.h"
#include "interface/narrow_text.h"
#include "plugin/exports.h"

using namespace morvane;

// Nothing is allocated; the handle and the buffer stay the host's.
extern "C" int WINAPI IsSupportedW(LPCWSTR filename, void* dw) {
    Request request(filename);
    return SupportAnswer(request, dw);
}

// As IsSupportedW. A path whose wide form needs more than 260 characters names
// no file the module can work on: 0.
extern "C" int WINAPI IsSupported(LPCSTR filename, void* dw) {
    wchar_t path[kWideArgumentCapacity];
    if (!WidenArgument(filename, path)) return 0;
    return IsSupportedW(path, dw);
}
