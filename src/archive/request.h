// One request of the host, made at the door: the settings as the request
// found them (read once, one view for all its steps), the password prompt it
// hands to the opening of its document, and its one piece of document work,
// which its steps share (one document lock held from the first step that
// needs the document to the request's end, one working copy, one engine load).
#pragma once
#include "documents/document_work.h"
#include "pages/draw_ahead.h"
#include "settings/prompt.h"
#include "settings/settings.h"
#include "settings/settings_snapshot.h"

namespace morvane {

class Request {
public:
    // sourcePath (null: a path the narrow entry points could not widen, which
    // names no file) stays the caller's for the request's life. wantedPage:
    // the page whose image an extraction into memory wants (ExtractionWants),
    // said before anything else is done (draw_ahead.h).
    explicit Request(const wchar_t* sourcePath, uint64_t wantedPage = HostRequestMark::kNoPage)
        : mark_(wantedPage), settings_(CurrentUserSettings()), document_(sourcePath, settings_, &UserPrompt()) {}
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    const wchar_t* sourcePath() const { return document_.sourcePath(); }
    const UserSettings& settings() const { return settings_; }
    DocumentWork& document() { return document_; }

private:
    HostRequestMark mark_;   // first made, last gone: the worker waits for the whole request
    UserSettings settings_;  // before the work, which reads it
    DocumentWork document_;
};

}  // namespace morvane
