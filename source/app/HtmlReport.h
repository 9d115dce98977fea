// The document's HTML check report: one self-contained HTML 4.01 file with
// the ticket's destinations, the faults, warnings and notes of the latest
// report (with their sub-problems) and the colour spaces, fonts and images
// the check recorded. Icons are inlined: an SVG resource as markup, else a
// PNG resource as a base64 data URL.
//
// Every text from the data and from the string tables is HTML-escaped (and
// ill-formed UTF-8 repaired), and the file declares UTF-8. Nested problem
// lists and colour-space links are followed to a fixed depth only, so a
// hostile report costs no more than its size.
#pragma once

#include "app/AnalysisRecord.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <iosfwd>
#include <map>

// Deepest nesting of "sub" problem lists that is written; deeper lists are
// left out.
constexpr int kMaxProblemListDepth = 8;

// The report the HTML report shows: the fix report when a fix ran, else the
// check report.
const umessage& htmlReportSource(const umessage& checkReport, const umessage& fixReport);

// The name filter of the file dialog a report is saved through.
inline constexpr char kHtmlReportFilter[] = "(*.html)";

// Writes the report to the path with its extension replaced by "html". The
// file is written under a temporary name beside it and takes its name only
// when complete, so a failed write leaves an earlier file of that name as it
// was. False, with a sentence naming the path, when it cannot be written.
// ticket may be null (a document without ticket).
bool writeHtmlReport(const UFileSpecCore& target, const umessage* ticket,
                     const umessage& checkReport, const umessage& fixReport,
                     const ustring& documentName, ustring& error);

// The same report written to a stream.
void writeHtmlReport(std::ostream& out, const umessage* ticket, const umessage& report,
                     const ustring& documentName);

// The problem list in field of message as a list with severity icons (HTML
// texts); elements of another severity are left out with their "sub" lists.
void writeProblemList(std::ostream& out, const umessage& message, const ustring& field,
                      const ustring& faultIcon, const ustring& warningIcon,
                      const ustring& noteIcon);

// ---- icons ------------------------------------------------------------------

// The HTML of an 18 x 18 icon of the key with the (unescaped) alternative
// text as its title.
ustring reportIconHtml(const ustring& key, const ustring& alternativeText);

// Icons of one report: each resource is read and prepared once.
class ReportIcons {
  public:
    ustring html(const ustring& key, const ustring& alternativeText);

  private:
    struct Prepared {
        bool svg = false;
        ustring tag;  // the <svg ...> start tag with size and style, or the base64 PNG
        ustring rest; // the SVG after its start tag
    };
    const Prepared& prepared(const ustring& key);
    std::map<ustring, Prepared> mIcons;
};

ustring colourSpaceIconKey(const umessage& structure, const AnalysisColourSpace& space);
ustring fontTypeIconKey(const ustring& type);

// A resource file's text, or its bytes in base64; empty when it cannot be
// read.
ustring readResourceText(const ustring& name);
ustring readResourceBase64(const ustring& name);

// ---- text -------------------------------------------------------------------

// The text as HTML character data or attribute value: well-formed UTF-8 with
// & < > " ' escaped and control bytes other than tab and line ends made
// spaces.
ustring htmlEscaped(const ustring& text);
