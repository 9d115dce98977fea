// The pages peer readers list for a PDF file: the pages each finds walking
// the page tree, not the root's /Count, which `qpdf --show-npages` and
// `mutool info` print whatever the tree holds. Tests, benchmarks and their
// tools compare page counts with these.
#pragma once

#include <string>
#include <vector>

namespace pdfroundtrip {

// The entries of the "pages" list of `qpdf --json --json-key=pages` (the
// pages qpdf walks; a damaged file that qpdf reads with warnings counts).
// inOptions go before the file (a password, say). -1 when qpdf cannot read
// the file or is not installed.
int QpdfPageCount(const std::string& inPath, const std::vector<std::string>& inOptions = {});

// The "page N = ..." lines of `mutool show FILE pages`: the pages mutool
// finds, up to the first it cannot (mutool reads no further than the
// root's /Count). -1 when mutool cannot read the file or is not installed.
int MutoolPageCount(const std::string& inPath);

// Ghostscript's pdfpagecount for the file, its page tree walked. -1 when
// Ghostscript cannot read the file or is not installed.
int GhostscriptPageCount(const std::string& inPath);

} // namespace pdfroundtrip
