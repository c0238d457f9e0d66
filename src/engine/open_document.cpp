#include "engine/open_document.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "engine/engine.h"
#include "engine/engine_text.h"
#include "settings/settings.h"

namespace morvane {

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

// The engine reads passwords as UTF-8 (and Latin-1 for older documents). The
// UTF-8 form goes first; when the engine refuses it as a wrong password and
// the bytes of the thread's ANSI code page differ, those bytes are tried too:
// older documents were protected with them. Both forms are made before the
// first load: nothing may come between a load and the reading of its error.
FPDF_DOCUMENT LoadWithPassword(const EngineSource& source, const wchar_t* password) {
    EnginePassword utf8, bytes;
    const bool inUtf8 = EnginePasswordFrom(password, utf8);
    const bool inBytes = CodePagePasswordFrom(password, bytes) && !(inUtf8 && strcmp(utf8.text, bytes.text) == 0);
    if (inUtf8) {
        if (FPDF_DOCUMENT document = Load(source, utf8.text)) return document;
        if (FPDF_GetLastError() != FPDF_ERR_PASSWORD) return nullptr;
    }
    return inBytes ? Load(source, bytes.text) : nullptr;
}

// A password that opened a document goes to the front of the kept ones.
FPDF_DOCUMENT Opened(FPDF_DOCUMENT document, const Password& password) {
    KeepOpeningPassword(password.text);
    return document;
}

FPDF_DOCUMENT Open(const EngineSource& source, const PasswordPrompt* prompt, DocumentLockHold* lock) {
    StartEngine();
    if (FPDF_DOCUMENT document = Load(source, nullptr)) return document;
    if (FPDF_GetLastError() != FPDF_ERR_PASSWORD) return nullptr;

    // The password confirmed last, then the earlier ones that opened a
    // document, each unprotected only when its turn comes. The engine keeps
    // its error in the thread's last error, where the probe looks for it after
    // a failed opening: only a load or the reading of its error may follow a load.
    unsigned seenPrompts = prompt ? prompt->confirmedSoFar() : 0;
    Password remembered;
    ReadRememberedPassword(remembered);
    KeptPasswords kept;
    kept.Read();
    if (FPDF_DOCUMENT document = LoadWithPassword(source, remembered.text)) return Opened(document, remembered);
    if (FPDF_GetLastError() != FPDF_ERR_PASSWORD) return nullptr;
    bool lastWasLoad = true;
    for (int i = 0; i < kept.count(); ++i) {
        Password password;
        kept.Get(i, password);
        lastWasLoad = false;
        if (!password.text[0] || wcscmp(password.text, remembered.text) == 0) continue;  // none, or tried already
        if (FPDF_DOCUMENT document = LoadWithPassword(source, password.text)) return Opened(document, password);
        if (FPDF_GetLastError() != FPDF_ERR_PASSWORD) return nullptr;
        lastWasLoad = true;
    }
    if (!prompt) {
        // Passwords passed over after the last load: that load is made again,
        // so that its error is the last one once more.
        if (!lastWasLoad) {
            if (FPDF_DOCUMENT document = LoadWithPassword(source, remembered.text)) FPDF_CloseDocument(document);
        }
        return nullptr;
    }

    // The prompt stores what was confirmed and also hands it back here, so the
    // last load tries the typed text even when the settings file is read-only.
    // Other threads may work on documents while the user types. What another
    // request's prompt confirmed meanwhile (the same document asked for twice
    // at once) is tried first; the prompt comes when that does not open it.
    for (;;) {
        Password typed;
        PromptAnswer answer;
        {
            DocumentLockHold::Pause pause(lock);
            answer = prompt->ask(typed, source.documentName, &seenPrompts);
        }
        if (answer == PromptAnswer::kCancelled) return nullptr;
        if (FPDF_DOCUMENT document = LoadWithPassword(source, typed.text)) return Opened(document, typed);
        if (answer == PromptAnswer::kConfirmed || FPDF_GetLastError() != FPDF_ERR_PASSWORD) return nullptr;
    }
}

}  // namespace

FPDF_DOCUMENT OpenDocument(const wchar_t* copyPath, const PasswordPrompt* prompt, DocumentLockHold* lock,
                           const wchar_t* documentName) {
    if (!copyPath) return nullptr;
    char path[kEnginePathCapacity];
    if (!EnginePath(copyPath, path)) return nullptr;
    return Open({path, nullptr, documentName}, prompt, lock);
}

FPDF_DOCUMENT OpenDocumentFrom(FPDF_FILEACCESS* access, const PasswordPrompt* prompt, DocumentLockHold* lock,
                               const wchar_t* documentName) {
    return Open({nullptr, access, documentName}, prompt, lock);
}

}  // namespace morvane
