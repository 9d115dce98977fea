// Small PDF files made in the analysis tests.
#pragma once

#include "../support/numbered_pdf.h"

namespace analysetest {
using testpdf::BuildPdf;
using testpdf::StreamObject;
} // namespace analysetest
