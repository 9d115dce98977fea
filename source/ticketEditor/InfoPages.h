// The HTML pages of the destination editor's web view: the info pages of a
// publisher, publication or section (a table of contact data, links and
// comments) and the destination page, a short guide to preparing the ad for
// the current destination (colour profile, ink weight, PDF level, document
// size, bleed and safe area) that ends with an SVG drawing of the document,
// the bleed and the safe area with dimension arrows.
//
// Database and ticket texts come from outside: every one is percent-decoded,
// stripped of NUL bytes and escaped (&, <, >, " and ') before it reaches a
// page, so a stored text can never add markup or script. Only a value that
// starts with "http://" becomes a link.
#pragma once

#include "utils/geom/Rect2D.h"
#include "utils/string/ustring.h"

#include <QString>

#include <memory>

class BDestination;
class TSDBReader;
struct DBPublication;
struct DBPublisher;
struct DBSection;

// The text escaped for the info pages (see html_escaped).
ustring infoHtmlEscaped(const ustring& text);

// A value cell: percent-decoded, escaped, line breaks ("\r\n", "\r", "\n")
// as "<br>"; a value starting with "http://" becomes a link showing the
// address. Empty for an empty value.
QString htmlValue(const ustring& value);

// One row of an info table; empty when the value is empty. A heading row
// shows label and value large and never makes the value a link.
QString infoTableRow(const ustring& label, const ustring& value, bool heading = false);

QString publicationInfoHtml(const DBPublication& publication);
QString publisherInfoHtml(const DBPublisher& publisher);
QString sectionInfoHtml(const DBSection& section);

// The destination page (UTF-8 HTML). The profile, ink-weight and PDF-level
// paragraphs need the reader and the destination's mechanical
// specification; localSettingsName is the ticket's check-settings profile.
// The unit and the data folder are read from the preferences.
ustring destinationHtml(const BDestination& destination, const std::shared_ptr<TSDBReader>& reader,
                        const ustring& localSettingsName);

// Appends the SVG drawing of the page, the bleed rectangle (the trimmed page
// inside the document) and the safe rectangle, all in points; an unset
// rectangle is not drawn. The page is drawn 250 pixels on its longer side,
// 5 pixels from the top left corner.
void sizeDiagramSvg(ustring& out, const tsu::Rect2D& page, const tsu::Rect2D& bleed,
                    const tsu::Rect2D& safe);

// The SVG elements of the drawing; numbers in the stream's default form
// (six significant digits), texts escaped.
ustring svgRect(const tsu::Rect2D& rect, const ustring& stroke, const ustring& fill);
ustring svgHorizontalDimension(double x1, double y, double x2, const ustring& text);
ustring svgVerticalDimension(double x, double y1, double y2, const ustring& text);

// A number as the SVG and the PDF levels show it: the stream's general form
// with the precision (significant digits), the C locale's decimal point.
ustring numberText(double value, int precision = 6);

// The template with its placeholders ("%0" to "%9") filled in one pass: the
// lowest-numbered placeholder takes the first value, the next one the second
// and so on; the values' own text is never scanned for placeholders.
ustring fillTemplate(const ustring& templ, std::initializer_list<ustring> values);
