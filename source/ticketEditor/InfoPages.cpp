/*
 * Builds the HTML and SVG text of the info pages and the destination page. Database texts go
 * through cellText, which decodes and then escapes them, and reach the page as headings or table
 * rows. destinationHtml turns the numbers and profile names of a destination into translated
 * sentences through fillTemplate, then hands the sizes to sizeDiagramSvg, which appends its
 * drawing to the same string. fillTemplate inserts values as they are, so the code that passes a
 * text has to escape it first. No state is kept between calls; the unit and the data folder are
 * read from the preferences each time.
 */
#include "ticketEditor/InfoPages.h"

#include "utils/string/UstringQt.h"

#include "PreflightEngine.h"
#include "Settings/ProblemDescriptionTable.h"
#include "ticketHandling/Destination.h"
#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/DBRecords.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/geom/UUnitsLocalised.h"
#include "utils/string/StringTable.h"
#include "utils/string/TextHelpers.h"

#include <array>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

// The key is the English text itself, so rewording a sentence in this code also changes the key
// that is looked up in the table.
ustring text(const char* key, const char* table) {
    return ustring_load(ustring(key), table);
}

// Replaces every occurrence of from by to.
ustring replaceAll(const ustring& text, const char* from, const char* to) {
    const std::string source(text.c_str(), text.size());
    const std::string needle(from);
    std::string out;
    // Inserted text is not searched again, because the search resumes in the source behind the
    // match. from must not be empty: start would then stay where it is and the loop would not end.
    out.reserve(source.size());
    std::size_t start = 0;
    for (std::size_t at = source.find(needle); at != std::string::npos;
         at = source.find(needle, start)) {
        out.append(source, start, at - start);
        out.append(to);
        start = at + needle.size();
    }
    out.append(source, start, std::string::npos);
    return ustring(out.c_str(), out.size());
}

// Decoded, escaped, line breaks as "<br>": the shown form of a stored text.
ustring cellText(const ustring& value) {
    // Decoding has to come before escaping: "%3Cb%3E" becomes "<b>" and then "&lt;b&gt;". The
    // other way round, the decoded brackets would reach the page as markup. The "<br>" tags go in
    // after the escape, which would otherwise turn them into visible text.
    ustring shown = infoHtmlEscaped(percent_unescape(value));
    // The pair goes first, so that "\r\n" gives one break; replacing "\r" and "\n" singly would
    // give two.
    shown = replaceAll(shown, "\r\n", "<br>");
    shown = replaceAll(shown, "\r", "<br>");
    return replaceAll(shown, "\n", "<br>");
}

bool startsWith(const ustring& text, const char* prefix) {
    const std::size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && std::char_traits<char>::compare(text.c_str(), prefix, n) == 0;
}

// The label cell keeps its text on one line (a narrow view broke
// "Company Name:" in two); the value cell wraps.
QString rowWithCell(const ustring& label, const ustring& cell, bool heading) {
    // Escapes the label but inserts the cell as it is, so the caller must pass finished HTML. An
    // empty label leaves its cell blank and omits the colon.
    ustring row("<tr><td align=\"right\" nowrap>");
    if (!label.empty()) {
        const ustring shown = infoHtmlEscaped(label);
        row += heading ? ustring("<font color=\"#004\"><h2>") + shown + ":</h2></font>"
                       : ustring("<font color=\"#004\"><b>") + shown + ":</b></font>";
    }
    row += "</td><td>";
    row += cell;
    row += "</td></tr>\n";
    return toQString(row);
}

ustring paragraph(const ustring& body) {
    return ustring("<p>") + body + "</p>\n";
}

// A setting's value: its first entry among fault, warn, note and ignore as a
// double (0 when not a number); -1 when the setting or all four are absent.
double settingValue(const umessage& settings, const char* key) {
    std::shared_ptr<umessage> entry;
    if (!settings.get_message_ptr(key, 0, entry) || !entry)
        return -1;
    // The order of the levels decides: an entry with fault 1.3 and warn 1.4 yields 1.3. Since -1
    // stands for absence, a stored -1 can't be told from a missing setting.
    for (const char* level : {"fault", "warn", "note", "ignore"})
        if (entry->find(level) != entry->end())
            return entry->double_or(level, 0, 0.0);
    return -1;
}

// The output profile the check settings choose when they override the
// destination's: element index of "P" of Setting_LocalOutputProfiles (or of
// the engine's default for it); empty when the settings do not override.
ustring localOutputProfile(const UFileSpecCore& dataFolder, const ustring& settingsName,
                           uint64_t index) {
    WMVS profile;
    if (settingsName.empty() ||
        !LocalProfileRepository::getProfileByName(dataFolder, settingsName, profile) ||
        !profile.checks)
        return ustring();
    std::shared_ptr<umessage> override;
    // The override counts when its "note" entry is there and is not 0. A missing entry and a 0
    // both leave the choice to the caller, which then asks the reader for a profile.
    if (!profile.checks->get_message_ptr("Setting_OverrideDestinationProfiles", 0, override) ||
        !override || override->find("note") == override->end() ||
        override->double_or("note", 0, 0.0) == 0)
        return ustring();
    std::shared_ptr<const umessage> locals;
    std::shared_ptr<umessage> own;
    // The profile's own list wins over the engine's default, which is consulted when the profile
    // has no such setting. locals shares ownership, so the chosen list stays alive until the name
    // is read.
    if (profile.checks->get_message_ptr("Setting_LocalOutputProfiles", 0, own) && own) {
        locals = own;
    } else if (const ProblemDescriptionTable* table = GetEngineProblemDescriptions("pdf")) {
        locals = table->find("Setting_LocalOutputProfiles").defaults();
    }
    ustring name;
    if (locals)
        locals->get_string("P", index, name);
    return name;
}

// Position and size are both multiplied, so the scaling is about the origin and the margins of a
// rectangle shrink along with it.
void scale(tsu::Rect2D& r, double k) {
    r.x *= k;
    r.y *= k;
    r.width *= k;
    r.height *= k;
}

// Insets r so that the band between its bottom and the bottom of ref is at
// least 18 pixels, by the same amount on every side.
void keepLowerBand(tsu::Rect2D& r, const tsu::Rect2D& ref) {
    const double gap = ref.y + ref.height - (r.y + r.height);
    if (gap < 18) {
        // With ref ending at 250 and r at 245 the gap is 5, so r moves in by 13 on each side and
        // ends at 232, 18 above ref. This changes the drawing, not the measured lengths in the
        // labels.
        const double d = 18 - gap;
        r.inset(d, d);
    }
}

ustring svgLabel(double cx, double y, const char* key) {
    // The group's translation places the text, which therefore needs no coordinates of its own and
    // is centred on (cx, y).
    return fillTemplate("<g transform=\"translate(%0 %1)\">", {numberText(cx), numberText(y)}) +
           "<text text-anchor=\"middle\" dominant-baseline=\"mathematical\">" +
           infoHtmlEscaped(text(key, "lookup")) + "</text></g>\n";
}

} // namespace

ustring numberText(double value, int precision) {
    std::ostringstream os;
    // The classic locale matters for the drawing: path data separates coordinates by commas, so a
    // decimal comma would split one number into two. With six digits 176.6627 gives "176.663";
    // with precision 2 a PDF level of 1.4 gives "1.4" and 2.0 gives "2".
    os.imbue(std::locale::classic());
    os.precision(precision);
    os << value;
    const std::string s = os.str();
    return ustring(s.c_str(), s.size());
}

ustring fillTemplate(const ustring& templ, std::initializer_list<ustring> values) {
    const std::string t(templ.c_str(), templ.size());
    // The k-th lowest placeholder number present takes value k.
    std::array<int, 10> slot;
    // First pass: mark the digits that occur, then number them in rising order. In "%2 and %5"
    // slot 2 becomes 0 and slot 5 becomes 1. A translation may reorder or repeat placeholders: "%1
    // x %0" shows the second value first.
    slot.fill(-1);
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == '%' && t[i + 1] >= '0' && t[i + 1] <= '9')
            slot[t[i + 1] - '0'] = 0;
    int next = 0;
    for (int& s : slot)
        if (s == 0)
            s = next++;
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '%' && i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9') {
            const int k = slot[t[i + 1] - '0'];
            // A placeholder without a value falls through and is copied as text, as is a "%" with
            // no digit after it. So "%0%" with the value 300 gives "300%".
            if (k >= 0 && k < int(values.size())) {
                const ustring& v = values.begin()[k];
                out.append(v.c_str(), v.size());
                ++i;
                continue;
            }
        }
        out.push_back(t[i]);
    }
    return ustring(out.c_str(), out.size());
}

ustring infoHtmlEscaped(const ustring& text) {
    return ustring(html_escaped(text.view()));
}

QString htmlValue(const ustring& value) {
    if (value.empty())
        return QString();
    const ustring shown = cellText(value);
    if (startsWith(shown, "http://"))
        return toQString(ustring("<a href=\"") + shown + "\">" + shown + "</a>");
    return toQString(shown);
}

QString infoTableRow(const ustring& label, const ustring& value, bool heading) {
    if (value.empty())
        return QString();
    // A heading goes straight to cellText, which makes no links; other values take the route
    // through htmlValue. Both results are already escaped, as rowWithCell expects.
    const ustring cell = heading ? ustring("<h2>") + cellText(value) + "</h2>"
                                 : ustring(htmlValue(value).toUtf8().constData());
    return rowWithCell(label, cell, heading);
}

QString publicationInfoHtml(const DBPublication& p) {
    QString html = QStringLiteral("<center><h2>") + htmlValue(p.name) +
                   QStringLiteral("</h2></center>\n<center><table cellpadding=\"2\">\n");
    // The rows refer to the fields of p instead of copying them, and their order is the order on
    // the page. infoTableRow returns nothing for an empty field, so no row needs a test of its own
    // here.
    const struct {
        const char* key;
        const char* table;
        const ustring& value;
    } rows[] = {
        {"Contact", "metadata", p.contactName},
        {"Phone", "metadata", p.phone},
        {"Fax", "metadata", p.fax},
        {"Email", "metadata", p.emailAddress},
        {"Website", "lookup", p.mainURL},
        {"Deadlines", "lookup", p.deadlinesURL},
        {"Deadline comments", "lookup", p.deadlinesComments},
        {"Rates", "lookup", p.ratesURL},
        {"Rates comments", "lookup", p.ratesComments},
        {"Statistics", "lookup", p.statsURL},
        {"Readership and Circulation comments", "lookup", p.statsComments},
        {"Editorial profile", "lookup", p.comments},
    };
    for (const auto& row : rows)
        html += infoTableRow(text(row.key, row.table), row.value);
    return html + QStringLiteral("</table></center>\n");
}

QString publisherInfoHtml(const DBPublisher& p) {
    // Lower case makes "US" and "us" equal for the label choices below: "us" gives State and Zip,
    // "ca" gives Province and Postcode, and other codes, or none, give State and Postcode.
    const ustring cc = p.countryCode.lower();
    QString html = QStringLiteral("<center><table cellpadding=\"2\">\n");
    html += infoTableRow(text("Company Name", "lookup"),
                         p.companyName.empty() ? p.name : p.companyName, true);
    html += infoTableRow(text("Contact", "metadata"), p.primaryContactName);
    html += infoTableRow(text("Phone", "metadata"), p.phoneNumber);
    html += infoTableRow(text("Fax", "metadata"), p.faxNumber);
    // The address lines, each shown on its own line.
    ustring address;
    // Each line is escaped on its own before its break is added. The result goes directly to
    // rowWithCell, since infoTableRow would escape it a second time and show the breaks as text.
    for (const ustring* street : {&p.street, &p.street2, &p.street3})
        if (!street->empty())
            address += cellText(*street) + "<br/>";
    if (!address.empty())
        html += rowWithCell(text("Address", "lookup"), address, false);
    html += infoTableRow(text("Suburb", "lookup"), p.suburb);
    html += infoTableRow(text(cc == "ca" ? "Province" : "State", "lookup"), p.state);
    html += infoTableRow(text(cc == "us" ? "Zip" : "Postcode", "lookup"), p.zip);
    html += infoTableRow(text("Email", "metadata"), p.emailAddress);
    html += infoTableRow(text("Website", "lookup"), p.mailURL);
    html += infoTableRow(text("Comments", "lookup"), p.comments);
    return html + QStringLiteral("</table></center>\n");
}

QString sectionInfoHtml(const DBSection& s) {
    QString html = QStringLiteral("<center><table cellpadding=\"2\">\n");
    html += infoTableRow(text("Section name", "lookup"), s.name);
    html += infoTableRow(text("Section notes", "lookup"), s.comments);
    html += infoTableRow(text("Comments URL", "lookup"), s.commentsURL);
    return html + QStringLiteral("</table></center>\n");
}

ustring destinationHtml(const BDestination& destination, const std::shared_ptr<TSDBReader>& reader,
                        const ustring& localSettingsName) {
    ustring unitName;
    UFileSpecCore dataFolder;
    {
        // The lock covers just these two reads and ends with the block, before the page is built.
        // sizeDiagramSvg later reads the unit by itself.
        TSPreferences::ReadLock preferences;
        unitName = preferences->value("UserUnits");
        dataFolder = UFileSpecCore(preferences->dataFolder());
    }
    const UUnitsLocalised units(unitName);
    // Escaped here because fillTemplate doesn't escape; the unit text would otherwise enter the
    // sentence raw.
    const auto length = [&units](double points) { return infoHtmlEscaped(units.to_text(points)); };
    const auto sentence = [](const char* key, std::initializer_list<ustring> values) {
        return paragraph(fillTemplate(text(key, "lookup"), values));
    };

    ustring html(
        "<html><head><meta name='viewport' content='width=device-width, "
        "initial-scale=1.0'><style>body {   font-family: -apple-system, BlinkMacSystemFont, "
        "'Segoe UI', Arial, sans-serif;   font-size: 13px;   line-height: 1.6;   margin: 8px;   "
        "padding: 0;   color: #333;   word-wrap: break-word;   overflow-wrap: break-word; } p {   "
        "margin: 0 0 10px 0;   max-width: 100%; } b {   font-weight: 600;   color: #000; } "
        "</style></head><body>\n");

    const umessage empty;
    // Without a message the reads below fall back to their defaults: the style is empty and the
    // sizes are 0, so the page keeps just its frame.
    const umessage& d = destination.message() ? *destination.message() : empty;
    const ustring style = d.string_value("style");
    const std::shared_ptr<DBMechSpec>& spec = destination.mechSpec();
    if (!style.empty() && spec && reader) {
        const bool mono = style == "mono";
        // Black-and-white output uses the grayscale fields and element 1 of the local profiles;
        // other non-empty styles use the process fields and element 0.
        const uint64_t i = mono ? 1 : 0;
        const int type = mono ? spec->grayscaleProfileType : spec->processProfileType;
        ustring name;
        // Type 0 means that the destination names no profile. The check settings then get the
        // first say, and the profile recorded in the specification is used if they give no name.
        // With another type the recorded profile is taken directly. No paragraph appears when both
        // ways end without a name.
        if (type == 0)
            name = localOutputProfile(dataFolder, localSettingsName, i);
        if (name.empty())
            if (auto profile = reader->getColourProfile(mono ? spec->grayscaleProfileID
                                                             : spec->processProfileID))
                name = profile->fileName;
        if (!name.empty()) {
            const ustring bold = ustring("<b>") + infoHtmlEscaped(name) + "</b>";
            html += sentence(type != 0 ? "The destination has specified the profile %0 should be "
                                         "used to prepare images and graphics for output."
                                       : "The destination has not specified a profile. %0 was "
                                         "selected and should be used to prepare images and "
                                         "graphics for output.",
                             {bold});
        }
        if (std::shared_ptr<umessage> settings = reader->getMechSpecSettings(*spec)) {
            std::shared_ptr<umessage> tac;
            if (!mono && settings->get_message_ptr("InkWeightTAC", 0, tac) && tac &&
                tac->find("fault") != tac->end()) {
                // Whole percent in decimal digits; a value that is no number shows 0.
                const double limit = std::trunc(tac->double_or("fault", 0, 0.0));
                std::ostringstream digits;
                digits.imbue(std::locale::classic());
                digits << std::fixed << std::setprecision(0)
                       << (std::isfinite(limit) ? limit : 0.0);
                html += sentence("The maximum inkweight set by this destination is <b>%0%</b>.",
                                 {ustring(digits.str().c_str())});
            }
            const double low = settingValue(*settings, "PDFVersionTooLow");
            const double high = settingValue(*settings, "PDFVersionTooHigh");
            // Four cases: 1.3 and 1.7 give "1.3 to 1.7", two equal limits give the single level,
            // and one limit alone gives "or higher" or "or lower". With neither, the paragraph is
            // left out.
            if (low != -1 && high != -1) {
                if (low != high)
                    html += sentence("The required PDF level for this destination is from <b>%0 "
                                     "to %1</b>.",
                                     {numberText(low, 2), numberText(high, 2)});
                else
                    html += sentence("The required PDF level for this destination is <b>%0</b>.",
                                     {numberText(low, 2)});
            } else if (low != -1) {
                html += sentence("The required PDF level for this destination is <b>%0 or "
                                 "higher</b>.",
                                 {numberText(low, 2)});
            } else if (high != -1) {
                html += sentence("The required PDF level for this destination is <b>%0 or "
                                 "lower</b>.",
                                 {numberText(high, 2)});
            }
        }
    }

    // A size that is not a number is taken as missing.
    const auto finiteOr0 = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const double width = finiteOr0(d.double_or("width", 0, 0.0));
    const double depth = finiteOr0(d.double_or("depth", 0, 0.0));
    // Both sizes must be non-zero, which also protects the divisions by height and width in
    // sizeDiagramSvg.
    if (width != 0 && depth != 0) {
        html += sentence("The suggested document size is %0 x %1 (H x W).",
                         {length(depth), length(width)});
        // The four elements are stored in the order left, top, right, bottom, and typeIndent below
        // uses the same order. The type area and the drawing belong to this block, so with four
        // zero bleeds the page ends after the size sentence.
        const double L = d.double_or("bleed", 0, 0.0), T = d.double_or("bleed", 1, 0.0);
        const double R = d.double_or("bleed", 2, 0.0), B = d.double_or("bleed", 3, 0.0);
        if (L != 0 || T != 0 || R != 0 || B != 0) {
            tsu::Rect2D bleed;
            if (L > 0 || R > 0 || T > 0 || B > 0) {
                // On a 200 by 300 page with 10 on every side this gives (10, 10, 180, 280). When
                // no side is positive, bleed stays unset and isn't drawn.
                bleed = tsu::Rect2D(L, T, width - L - R, depth - T - B);
                // Chooses the shortest sentence that is still exact. Sides 10, 10, 10, 10 need one
                // length; left and right 10 with top and bottom 20 need two; unequal opposite
                // sides need four. The values are passed as left, right, top, bottom to match the
                // sentence, not in their stored order.
                if (L != R || T != B)
                    html += sentence("Your image needs to extend %0 on the left, %1 on the right, "
                                     "%2 at the top and %3 at the bottom beyond the document "
                                     "bounds to allow for bleed.",
                                     {length(L), length(R), length(T), length(B)});
                else if (R != T)
                    html += sentence("Your image needs to extend %0 vertically and %1 "
                                     "horizontally beyond the document bounds to allow for "
                                     "bleed.",
                                     {length(T), length(L)});
                else
                    html += sentence("Your image needs to extend %0 beyond the document bounds to "
                                     "allow for bleed.",
                                     {length(L)});
            }
            const double l = d.double_or("typeIndent", 0, 0.0),
                         t = d.double_or("typeIndent", 1, 0.0);
            const double r = d.double_or("typeIndent", 2, 0.0),
                         b = d.double_or("typeIndent", 3, 0.0);
            tsu::Rect2D safe;
            if (l != 0 || t != 0 || r != 0 || b != 0) {
                safe = tsu::Rect2D(l, t, width - l - r, depth - t - b);
                html += paragraph(text("Any text or important artwork should be inset from the "
                                       "document edge as follow to allow for trimming or placement "
                                       "adjustments at the destination.",
                                       "lookup"));
            }
            sizeDiagramSvg(html, tsu::Rect2D(0, 0, width, depth), bleed, safe);
        }
    }
    html += "</body></html>\n";
    return html;
}

void sizeDiagramSvg(ustring& out, const tsu::Rect2D& P, const tsu::Rect2D& Bl,
                    const tsu::Rect2D& S) {
    UUnitsLocalised units(TSPreferences::read("UserUnits"));
    const auto length = [&units](double points) { return units.to_text(points); };

    // A 595 by 842 page has an aspect of about 0.707 and is drawn about 176.66 by 250, so k is
    // about 0.297. A 500 by 250 page is drawn 250 by 125 with k 0.5.
    const double aspect = P.width / P.height;
    tsu::Rect2D D = aspect > 1 ? tsu::Rect2D(P.x, P.y, 250, 250 / aspect)
                               : tsu::Rect2D(P.x, P.y, 250 * aspect, 250);
    const double k = D.width / P.width;
    const bool hasBleed = !Bl.is_unset();
    const bool hasSafe = !S.is_unset();
    // b and s are scaled copies for drawing. Bl and S keep their points, from which the lengths in
    // the labels are worked out.
    tsu::Rect2D b = Bl;
    if (hasBleed) {
        scale(b, k);
        keepLowerBand(b, D);
    }
    tsu::Rect2D s = S;
    if (hasSafe) {
        scale(s, k);
        // The bleed rectangle has to be final at this point, because the safe area keeps its band
        // from the inset b, not from the original.
        keepLowerBand(s, hasBleed ? b : D);
    }
    // Moved only after the bands are set, since keepLowerBand compares rectangles that share one
    // origin. b and s get the same shift before they are drawn.
    D.translate(5, 5);
    out +=
        fillTemplate("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%0\" "
                     "height=\"%1\">",
                     {numberText(std::fabs(D.width) + 150), numberText(std::fabs(D.height) + 120)});
    // Later SVG elements cover earlier ones, so the order is page, bleed, safe area, from the
    // outside in.
    out += svgRect(D, "#000", "none");
    double hGap = 7, vGap = 7;
    if (hasBleed) {
        b.translate(5, 5);
        out += svgRect(b, "#777", "#DDD");
        // The label sits 9 pixels below the page's top edge, the middle of an 18 pixel band. It
        // belongs to the space between page and bleed rectangle, hence the position taken from D.
        out += svgLabel(D.x + D.width * 0.5, D.y + 9, "Bleed");
        bool horizontal = false, vertical = false;
        // The arrow spans the drawn margin while its text states the real one, so the two need not
        // be to scale once keepLowerBand has widened the margin. A margin of 0 or less gets no
        // arrow.
        if (Bl.x - P.x > 0) {
            out += svgHorizontalDimension(D.x, D.y + D.height + 7, b.x, length(Bl.x - P.x));
            horizontal = true;
        }
        // Right and bottom margins come from the far edges: a page 200 wide with a bleed rectangle
        // from 10 to 190 leaves 10.
        const double right = (P.x + P.width) - (Bl.x + Bl.width);
        if (right > 0) {
            out += svgHorizontalDimension(b.x + b.width, D.y + D.height + 7, D.x + D.width,
                                          length(right));
            horizontal = true;
        }
        if (Bl.y - P.y > 0) {
            out += svgVerticalDimension(D.x + D.width + 7, D.y, b.y, length(Bl.y - P.y));
            vertical = true;
        }
        const double bottom = (P.y + P.height) - (Bl.y + Bl.height);
        if (bottom > 0) {
            out += svgVerticalDimension(D.x + D.width + 7, b.y + b.height, D.y + D.height,
                                        length(bottom));
            vertical = true;
        }
        // The arrows of the safe area then move out past those of the bleed. With b ending 18
        // above the page's bottom, 32 below b is 14 below the page, 7 beyond the bleed's row.
        if (horizontal)
            hGap = 32;
        if (vertical)
            vGap = 32;
    }
    if (hasSafe) {
        s.translate(5, 5);
        out += svgRect(s, "#777", "#BBB");
        // The safe area is measured on the drawing from the rectangle around it, b if there is
        // one, but its texts give the distance from the page edge.
        const tsu::Rect2D& ref = hasBleed ? b : D;
        out += svgLabel(ref.x + ref.width * 0.5, ref.y + 9, "Safe Area");
        if (S.x - P.x > 0)
            out += svgHorizontalDimension(ref.x, ref.y + ref.height + hGap, s.x, length(S.x - P.x));
        const double right = (P.x + P.width) - (S.x + S.width);
        if (right > 0)
            out += svgHorizontalDimension(s.x + s.width, ref.y + ref.height + hGap,
                                          ref.x + ref.width, length(right));
        if (S.y - P.y > 0)
            out += svgVerticalDimension(ref.x + ref.width + vGap, ref.y, s.y, length(S.y - P.y));
        const double bottom = (P.y + P.height) - (S.y + S.height);
        if (bottom > 0)
            out += svgVerticalDimension(ref.x + ref.width + vGap, s.y + s.height,
                                        ref.y + ref.height, length(bottom));
    }
    out += "</svg>\n";
}

ustring svgRect(const tsu::Rect2D& r, const ustring& stroke, const ustring& fill) {
    return fillTemplate("<rect x=\"%0\" y=\"%1\" width=\"%2\" height=\"%3\" stroke=\"%4\" "
                        "stroke-width=\"%5\" fill=\"%6\"/>\n",
                        {numberText(r.x), numberText(r.y), numberText(r.width),
                         numberText(r.height), infoHtmlEscaped(stroke), "1",
                         infoHtmlEscaped(fill)});
}

ustring svgHorizontalDimension(double x1, double y, double x2, const ustring& label) {
    // The text starts 4 left of the middle and 14 below the line, and turns by 50 degrees about
    // that same point, so neighbouring labels can slant past each other. From 5 to 25 at y 262 it
    // starts at (11, 276).
    const double tx = (x1 + x2) * 0.5 - 4, ty = y + 14;
    return fillTemplate("<path d=\"M %0,%1 m 0,-3 l 0,6 m 0,-3 l %2,0 m 0,-3 l 0,6\" "
                        "stroke=\"black\" stroke-width=\"1\"/>",
                        {numberText(x1), numberText(y), numberText(x2 - x1)}) +
           fillTemplate("<text x=\"%0\" y=\"%1\" transform=\"rotate(50 %2,%3)\">%4</text>\n",
                        {numberText(tx), numberText(ty), numberText(tx), numberText(ty),
                         infoHtmlEscaped(label)});
}

ustring svgVerticalDimension(double x, double y1, double y2, const ustring& label) {
    // Relative steps draw a tick of 6 across the start, the line down to y2 and a second tick.
    // Only the length y2 - y1 enters the path, so the end follows from the start.
    return fillTemplate("<path d=\"M %0,%1 m -3,0 l 6,0 m -3,0 l 0,%2 m -3,0 l 6,0\" "
                        "stroke=\"black\" stroke-width=\"1\"/>",
                        {numberText(x), numberText(y1), numberText(y2 - y1)}) +
           fillTemplate(
               "<text x=\"%0\" y=\"%1\">%2</text>\n",
               {numberText(x + 4), numberText((y1 + y2) * 0.5 + 4), infoHtmlEscaped(label)});
}
