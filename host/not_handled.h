// Why a plug-in did not take a document, as far as the host can see it in the
// file itself: an empty file; for a plug-in of PDF files, a file without a PDF
// header, or one that begins like a PDF and that its engine still refused.
#pragma once
#include <string>

#include "plugin_api.h"

// True when one of the plug-in's file patterns is *.pdf.
bool PluginTakesPdf(const PluginApi& api);

// "not a document this plug-in handles", and why where the file shows it
// (": the file is empty", ...).
std::wstring NotHandledMessage(const std::wstring& path, bool pdfPlugin);
