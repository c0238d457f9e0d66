// Opening a working copy: no password, then the remembered one, then the
// earlier passwords that opened a document, then (where allowed) the password
// the user types into the prompt the caller hands over. A password that opens
// it is kept.
#pragma once
#include "engine/document_lock.h"
#include "engine/pdfium.h"
#include "settings/settings.h"

namespace morvane {

// copyPath is the path of a working copy. prompt, when given, asks the user
// once the passwords the module has do not open it (null: nobody is asked).
// Returns a document that the caller
// closes, or null; when null and the prompt was not shown, FPDF_GetLastError
// still tells the reason of the last load. lock, when given, is the caller's
// hold of the document lock: it is let go while the prompt waits for the user.
// documentName, when given, is the path of the document the copy was made
// from: the prompt names it.
FPDF_DOCUMENT OpenDocument(const wchar_t* copyPath, const PasswordPrompt* prompt, DocumentLockHold* lock = nullptr,
                           const wchar_t* documentName = nullptr);

// The same, for a copy that the engine reads through access (the record may
// go once this returns; what it reads from must stay until the document is closed).
FPDF_DOCUMENT OpenDocumentFrom(FPDF_FILEACCESS* access, const PasswordPrompt* prompt, DocumentLockHold* lock,
                               const wchar_t* documentName);

}  // namespace morvane
