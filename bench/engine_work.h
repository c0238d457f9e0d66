// The engine's own work for what the plug-in is asked, done here directly with
// the same calls and the same pixel-size rule, as the baselines the plug-in is
// measured against.
#pragma once
#include <windows.h>

#include <string>

#include "engine/pdfium.h"
#include "win/handles.h"

// A document opened once and kept open, read by the engine through a file
// handle of our own (FPDF_LoadCustomDocument), each read a ReadFile that
// carries its offset: the callback engine. The engine holds the address of
// the access record until the document is closed, so this owner does not move.
class CallbackDocument {
public:
    CallbackDocument() = default;
    CallbackDocument(const CallbackDocument&) = delete;
    CallbackDocument& operator=(const CallbackDocument&) = delete;

    bool Open(const std::wstring& path);  // false: the file or the document cannot be opened
    FPDF_DOCUMENT get() const { return document_.get(); }
    int pages() const { return pages_; }

private:
    static int ReadBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size);
    // Declared in acquisition order: the document is closed before the file.
    morvane::win::UniqueFile file_;
    FPDF_FILEACCESS access_ = {};
    morvane::ScopedDocument document_;
    int pages_ = 0;
};

// A document opened once by its path (FPDF_LoadDocument, the engine reading
// the file itself) and kept open: the engine at its own speed.
class PathDocument {
public:
    bool Open(const std::wstring& path);
    FPDF_DOCUMENT get() const { return document_.get(); }
    int pages() const { return pages_; }

private:
    morvane::ScopedDocument document_;
    int pages_ = 0;
};

// Page index of document as a complete BMP image in fixed local memory, the
// engine rendering straight into the image's pixel rows: load the page, measure
// it, allocate the image, lay a BGR bitmap over its rows (stride = the BMP
// stride), fill it white, render, close the page. False leaves image empty.
bool RenderIntoImage(FPDF_DOCUMENT document, int index, unsigned dpi, morvane::win::UniqueLocal& image);

// Page index rendered into an engine bitmap of its own and copied into a BMP
// image, the document opened from path (UTF-8) for this page alone and closed
// again: the engine's share of one extraction when nothing is kept open.
bool RenderWithOpen(const std::string& utf8Path, int index, unsigned dpi, morvane::win::UniqueLocal& image);

// Page index of the document opened by its path for this page alone: open,
// RenderIntoImage, close. The engine's first page of a document.
bool RenderFirstByPath(const std::string& utf8Path, int index, unsigned dpi, morvane::win::UniqueLocal& image);

// The engine's share of a listing with nothing kept open: open, count, then
// load, measure and close every page. The page count, or -1.
int WalkLoadingPages(const std::string& utf8Path);

// The size walk: every page's size without loading it, through the pixel-size
// rule. The page count.
int WalkSizes(FPDF_DOCUMENT document, unsigned dpi);

// Rendering alone: every page of a document opened once, into engine bitmaps
// (with pages given, pages 0 ... pages - 1).
void RenderAllPages(FPDF_DOCUMENT document, unsigned dpi, int pages = -1);

// The same as a viewer draws a page, through the document's form-fill
// environment (made by the caller, after the document): the page known to the
// environment while it is loaded, rendered with FPDF_ANNOT and the form
// fields drawn over it (FPDF_FFLDraw). Pages 0 ... pages - 1.
void RenderAllPagesAnnotated(FPDF_DOCUMENT document, FPDF_FORMHANDLE form, unsigned dpi, int pages);
// Page index as RenderIntoImage gives it, drawn that way.
bool RenderAnnotatedIntoImage(FPDF_DOCUMENT document, FPDF_FORMHANDLE form, int index, unsigned dpi,
                              morvane::win::UniqueLocal& image);
// A form-fill environment of document that asks nothing of this program
// (version 1, no callbacks), or null.
FPDF_FORMHANDLE StartPlainFormFill(FPDF_DOCUMENT document);

// One copy of the file into the temporary folder and its deletion, timed
// together, in seconds; negative when the copy fails. copyAlone, when given,
// receives the time of the copy without the deletion.
double TimeFileCopy(const std::wstring& path, double* copyAlone = nullptr);

std::string Utf8(const std::wstring& text);

// file described (its name and size, DescribeFile) and opened by path into
// byPath; false, with a line on stderr saying why, when it is not there or
// the engine does not open it.
bool OpenForBench(const std::wstring& file, std::string& name, double& megabytes, PathDocument& byPath);
