#include "pdf/open_document.h"

#include <windows.h>

#include <cstring>

#include "pdf/engine.h"
#include "pdf/engine_text.h"
#include "settings/prompt.h"
#include "settings/settings.h"

namespace {

// The copy as the engine reads it: by its UTF-8 path, or through a callback;
// and the name of the document it was made from, for the prompt.
struct EngineSource {
    const char* path;
    FPDF_FILEACCESS* access;
    const wchar_t* documentName;
};

FPDF_DOCUMENT Load(const EngineSource& source, const char* password) {
    return source.access ? FPDF_LoadCustomDocument(source.access, password) : FPDF_LoadDocument(source.path, password);
}

// Passwords are kept in the thread's ANSI code page; the engine reads UTF-8
// (and Latin-1 for older documents). The UTF-8 form goes first; when the engine
// refuses it as a wrong password and the code-page bytes differ, those bytes
// are tried too: older documents were protected with them.
FPDF_DOCUMENT LoadWithPassword(const EngineSource& source, const char* password) {
    EnginePassword utf8;
    if (EnginePasswordFrom(password, utf8)) {
        if (FPDF_DOCUMENT document = Load(source, utf8.text)) return document;
        if (FPDF_GetLastError() != FPDF_ERR_PASSWORD || strcmp(utf8.text, password) == 0) return nullptr;
    }
    return Load(source, password);
}

FPDF_DOCUMENT Open(const EngineSource& source, int promptAllowed, DocumentLockHold* lock) {
    StartEngine();
    if (FPDF_DOCUMENT document = Load(source, nullptr)) return document;
    if (FPDF_GetLastError() != FPDF_ERR_PASSWORD) return nullptr;

    Password remembered;
    ReadRememberedPassword(remembered);
    if (FPDF_DOCUMENT document = LoadWithPassword(source, remembered.text)) return document;
    if (FPDF_GetLastError() != FPDF_ERR_PASSWORD || !promptAllowed) return nullptr;

    // The prompt stores what was confirmed and also hands it back here, so the
    // last load tries the typed text even when the settings file is read-only.
    // Other threads may work on documents while the user types.
    Password typed;
    bool confirmed;
    {
        DocumentLockHold::Pause pause(lock);
        confirmed = AskForPassword(typed, source.documentName);
    }
    if (!confirmed) return nullptr;
    return LoadWithPassword(source, typed.text);
}

}  // namespace

FPDF_DOCUMENT OpenDocument(const wchar_t* copyPath, int promptAllowed, DocumentLockHold* lock,
                           const wchar_t* documentName) {
    if (!copyPath) return nullptr;
    char path[kEnginePathCapacity];
    if (!EnginePath(copyPath, path)) return nullptr;
    return Open({path, nullptr, documentName}, promptAllowed, lock);
}

FPDF_DOCUMENT OpenDocumentFrom(FPDF_FILEACCESS* access, int promptAllowed, DocumentLockHold* lock,
                               const wchar_t* documentName) {
    return Open({nullptr, access, documentName}, promptAllowed, lock);
}
