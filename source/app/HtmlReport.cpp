/*
 * Builds a document's check report as one HTML page and puts it on disk. The file version picks
 * the report to show, lets the stream version write the page into a temporary neighbour and
 * renames that over the target. The page runs through destinations, problems and, when the report
 * holds a structure record, its colour spaces, fonts and images. Texts stay raw until they are put
 * into a line, where they are escaped once; icons are finished HTML and go in as they are. Write
 * errors are not checked line by line: the stream keeps its failed state and the file version
 * tests it at the end.
 */
#include "app/HtmlReport.h"

#include "app/ColourSpaceName.h"

#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "utils/string/TextHelpers.h"
#include "utils/string/Utf8Text.h"
#include "utils/system/ProblemText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <system_error>

using namespace umessage_details;

namespace {

// Takes the table first, the reverse of ustring_load. The loaded text is escaped here, so the
// result goes into the page as it is and must not pass through htmlEscaped again.
ustring tr(const char* table, const char* text) {
    return htmlEscaped(ustring_load(text, table));
}

void writeLine(std::ostream& out, const ustring& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out << '\n';
}

// Element 1 of a destination's name array: its display name.
ustring displayName(const umessage& destination, const char* field) {
    // A missing name stays empty and the caller still writes its commas: publisher "A" and section
    // "C" without a publication give "A, , C".
    ustring name;
    if (destination.contains(field, type_string, 1))
        destination.get_string(field, 1, name);
    return htmlEscaped(name);
}

// A null ticket, a missing field and an empty list all end in the same "No destination" paragraph,
// so the list below is opened only when there is an element 0 of message type.
void writeDestinations(std::ostream& out, const umessage* ticket) {
    writeLine(out, "<h4>" + tr("TSDocument", "Publisher, publication, section:") + "</h4>");
    uint64_t count = 0;
    if (!ticket || !ticket->value_count("destinations", count) || count == 0 ||
        !ticket->contains("destinations", type_message, 0)) {
        writeLine(out, "<p>" + tr("TSDocument", "No destination specified.") + "</p><br/>");
        return;
    }
    writeLine(out, "<ol>");
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> destination;
        if (!ticket->get_message_ptr("destinations", i, destination) || !destination)
            continue;
        writeLine(out, "<li>" + displayName(*destination, "publisher") + ", " +
                           displayName(*destination, "publication") + ", " +
                           displayName(*destination, "section") + "</li>");
    }
    writeLine(out, "</ol>");
}

// The three icons are ready-made HTML. of() answers a pointer into this object, valid as long as
// it lives, or null when "sev" is missing or is none of the three known words.
struct SeverityIcons {
    ustring fault, warning, note;

    const ustring* of(const umessage& element) const {
        ustring severity;
        if (!element.contains("sev", type_string, 0) || !element.get_string("sev", 0, severity))
            return nullptr;
        if (severity == "fault")
            return &fault;
        if (severity == "warn")
            return &warning;
        if (severity == "note")
            return &note;
        return nullptr;
    }
};

// Recursion on "sub" stops at kMaxProblemListDepth; each element is written
// at most once, so the work is bounded by the report's size.
void writeProblems(std::ostream& out, const umessage& message, const ustring& field,
                   const SeverityIcons& icons, int depth) {
    // The list is opened before the field is looked at and closed after the loop, so a missing or
    // empty field still gives a balanced, empty list.
    writeLine(out, "<ul style=\"list-style-type:none\">");
    uint64_t count = 0;
    if (message.contains(field, type_message, 0))
        message.value_count(field, count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> element;
        if (!message.get_message_ptr(field, i, element) || !element)
            continue;
        const ustring* icon = icons.of(*element);
        if (!icon)
            continue;
        writeLine(out,
                  "<li>" + *icon + " " + htmlEscaped(problem_translated_text(*element)) + "</li>");
        if (element->contains("sub", type_message, 0)) {
            // The top list has depth 0, so lists at depths 0 to 7 are written, eight levels. A
            // "sub" list found at depth 7 fails 7 + 1 < 8 and is logged instead; its parent
            // element has been written by then.
            if (depth + 1 < kMaxProblemListDepth)
                writeProblems(out, *element, "sub", icons, depth + 1);
            else
                TS_LOG_WARN("writeProblemList")
                    << "problem list nested deeper than " << kMaxProblemListDepth << " levels cut";
        }
    }
    writeLine(out, "</ul>");
}

// Every record of one of the structure's lists, as handles.
template <class Handle, class Visit>
void forEachRecord(const umessage& structure, const char* list, Visit visit) {
    // A missing list counts as empty, and records that cannot be fetched are passed over. The
    // shared pointer moves into the handle, which exists for the length of the visit call.
    uint64_t count = 0;
    if (!structure.contains(list, type_message, 0) || !structure.value_count(list, count))
        return;
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> record;
        if (structure.get_message_ptr(list, i, record) && record)
            visit(Handle(std::move(record)));
    }
}

// Longest colour-space name written: every image line repeats the name of
// its space, so a name as long as the record allows would make the page grow
// with images times name length.
constexpr ustring::size_type kMaxColourSpaceNameBytes = 240;

// The text cut at a character boundary to at most maxBytes, "…" marking a cut.
ustring shortened(const ustring& text, ustring::size_type maxBytes) {
    // The limit applies to the kept text, and the three bytes of the mark come on top. With a
    // limit of 240, a two-byte character starting at byte 239 would end at 241, so the cut falls
    // at 239 and the result has 242 bytes.
    if (text.size() <= maxBytes)
        return text;
    ustring::size_type end = 0;
    while (end < text.size()) {
        const Utf8Sequence next = utf8_sequence_at(text.view().substr(end));
        if (end + next.length > maxBytes)
            break;
        end += next.length;
    }
    return text.substr(0, end) + "\u2026";
}

// The name of each colour space, made once: many images may name one space.
class ColourSpaceNames {
  public:
    // Keeps a reference, so the structure must outlive this object. Entries are keyed by the
    // address of the record, not by its content: two records with equal names get an entry each.
    explicit ColourSpaceNames(const umessage& structure) : mStructure(structure) {}
    const ustring& of(const AnalysisColourSpace& space) {
        // The returned reference points into the map and stays valid while further names are
        // added, because inserting into a std::map does not move its elements.
        auto found = mNames.find(space.record());
        if (found == mNames.end())
            found = mNames
                        .emplace(space.record(), shortened(colourSpaceName(mStructure, space),
                                                           kMaxColourSpaceNameBytes))
                        .first;
        return found->second;
    }

  private:
    const umessage& mStructure;
    std::map<const umessage*, ustring> mNames;
};

void writeColourSpaces(std::ostream& out, const umessage& structure, ReportIcons& icons,
                       ColourSpaceNames& names) {
    writeLine(out, "<h5>" + tr("TSDocument", "Colour Spaces:") + "</h5>");
    writeLine(out, "<ol>");
    forEachRecord<AnalysisColourSpace>(
        structure, "colourspaces", [&](const AnalysisColourSpace& space) {
            // Spaces that are recorded but not used get no line.
            if (!space.used())
                return;
            // The full name is wanted here, without the cut that image lines get: a space has one
            // line of its own in this list, while an image line repeats the name for each image in
            // that space.
            const ustring name = colourSpaceName(structure, space);
            writeLine(out, "<li>" + icons.html(colourSpaceIconKey(structure, space), name) + " " +
                               htmlEscaped(name) + "</li>");
        });
    writeLine(out, "</ol>");
}

// Fonts are gathered from the text items of the pages, not from a font list, so a font that no
// text item refers to does not appear. The map both removes duplicates and gives the order of the
// lines.
void writeFonts(std::ostream& out, const umessage& structure, ReportIcons& icons) {
    writeLine(out, "<h5>" + tr("TSDocument", "Fonts:") + "</h5>");
    // Printer name -> icon key, in byte order; the first type seen wins.
    std::map<ustring, ustring> fonts;
    forEachRecord<AnalysisPageItem>(structure, "pageItems", [&](const AnalysisPageItem& item) {
        if (!item.isText())
            return;
        const AnalysisFont font = item.font(structure);
        const ustring name = font.printerName();
        // The lookup before the insertion saves working out an icon key for a name already listed.
        // Fonts without a printer name are left out, as there would be nothing to show.
        if (!font.empty() && !name.empty() && fonts.find(name) == fonts.end())
            fonts.emplace(name, fontTypeIconKey(font.type()));
    });
    writeLine(out, "<ol>");
    for (const auto& [name, key] : fonts)
        writeLine(out, "<li>" + icons.html(key, name) + " " + htmlEscaped(name) + "</li>");
    writeLine(out, "</ol>");
}

void writeImages(std::ostream& out, const umessage& structure, ReportIcons& icons,
                 ColourSpaceNames& names) {
    writeLine(out, "<h5>" + tr("TSDocument", "Images:") + "</h5>");
    writeLine(out, "<ol>");
    // All image lines carry the same icon, so its HTML is made once before the loop.
    const ustring icon = icons.html("page", ustring_load("Image", "PDFInspector"));
    forEachRecord<AnalysisPageItem>(structure, "pageItems", [&](const AnalysisPageItem& item) {
        if (!item.isImage())
            return;
        // The line is put together from raw parts (item name, space name, resolution text) and
        // escaped as a whole when it is written. Escaping a part here would escape it twice.
        ustring text = item.displayName();
        const AnalysisColourSpace space = item.colourSpace(structure);
        if (!space.empty())
            text += ". " + names.of(space);
        // An image without any resolution gets no resolution text rather
        // than the reader's "missing" value.
        const int dpi = std::min(item.horizontalResolution(), item.verticalResolution());
        if (dpi != AnalysisPageItem::kNoResolution)
            text += ". " + ustring_load("%0 DPI", "PDFInspector").arg_int(dpi);
        writeLine(out, "<li>" + icon + " " + htmlEscaped(text) + "</li>");
    });
    writeLine(out, "</ol>");
}

} // namespace

// Repair comes before escaping: text that is not well-formed UTF-8 is first converted, because the
// page declares UTF-8 and the escaping should work on whole characters.
ustring htmlEscaped(const ustring& text) {
    const ustring source = is_well_formed_utf8(text.view()) ? text : utf8_or_latin1(text.view());
    return ustring(html_escaped(source.view()));
}

// Answers a reference to one of its arguments, so the caller must keep both reports alive while
// using the result. An empty fix report means that no fix ran.
const umessage& htmlReportSource(const umessage& checkReport, const umessage& fixReport) {
    return fixReport.empty() ? checkReport : fixReport;
}

// The icon texts are HTML and are written without escaping, so a caller must escape any data
// inside them. Depth counting starts at 0 here.
void writeProblemList(std::ostream& out, const umessage& message, const ustring& field,
                      const ustring& faultIcon, const ustring& warningIcon,
                      const ustring& noteIcon) {
    writeProblems(out, message, field, SeverityIcons{faultIcon, warningIcon, noteIcon}, 0);
}

// Reports no failure itself; a caller that needs to know tests the stream afterwards. The order of
// the calls below is the order of the sections on the page.
void writeHtmlReport(std::ostream& out, const umessage* ticket, const umessage& report,
                     const ustring& documentName) {
    writeLine(out, "<!doctype html public \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                   "\"http://www.w3.org/TR/html4/loose.dtd\">");
    writeLine(out, "<html><head>");
    writeLine(out, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    writeLine(out, "<title>" + htmlEscaped(documentName) + "</title>");
    writeLine(out, "</head><body>");
    writeDestinations(out, ticket);
    writeLine(out, "<hr/>");

    writeLine(out, "<h4>" + tr("TSDocument", "Faults, Warnings & Notes:") + "</h4>");
    ReportIcons icons;
    // The titles are loaded with ustring_load rather than tr, since an icon's alternative text is
    // handed over unescaped.
    const SeverityIcons severityIcons{icons.html("fault", ustring_load("Fault", "ProfileEditor")),
                                      icons.html("warn", ustring_load("Warn", "ProfileEditor")),
                                      icons.html("note", ustring_load("Note", "ProfileEditor"))};
    writeProblems(out, report, "problems", severityIcons, 0);
    writeLine(out, "<hr/>");

    // Without a structure record the page ends after the problems, with no heading for the
    // details. The shared pointer keeps the record alive for names, which holds a reference to it.
    std::shared_ptr<umessage> structure;
    if (report.contains("structure", type_message, 0) &&
        report.get_message_ptr("structure", 0, structure) && structure) {
        writeLine(out, "<h4>" + tr("TSDocument", "Content Details:") + "</h4>");
        ColourSpaceNames names(*structure);
        writeColourSpaces(out, *structure, icons, names);
        writeFonts(out, *structure, icons);
        writeImages(out, *structure, icons, names);
    }
    writeLine(out, "</body>");
    writeLine(out, "</html>");
}

bool writeHtmlReport(const UFileSpecCore& target, const umessage* ticket,
                     const umessage& checkReport, const umessage& fixReport,
                     const ustring& documentName, ustring& error) {
    UFileSpecCore path = target;
    path.set_extension("html");
    UFileSpecCore staging = path;
    // The temporary file is made in the target's own folder, so the rename below stays within one
    // file system and can replace the target in one step.
    if (!staging.go_up() || !staging.make_unique_child("t", "tmp")) {
        error = "cannot write " + path.path() + ": its folder is missing";
        return false;
    }
    {
        // The inner block closes the stream before the file is renamed. If opening fails, the
        // stream is already in its failed state and the test after the writing covers that case
        // too.
        std::ofstream out(staging.native_path(), std::ios::binary | std::ios::trunc);
        if (out) {
            writeHtmlReport(out, ticket, htmlReportSource(checkReport, fixReport), documentName);
            // Flushing brings out errors of data still buffered, such as a full disk, before the
            // state is tested; otherwise they would show up only on closing, when nobody looks.
            out.flush();
        }
        if (!out) {
            staging.remove();
            error = "cannot write " + path.path();
            return false;
        }
    }
    // With an error code the rename answers a failure instead of throwing, so the temporary file
    // can be removed and the reason put into the message.
    std::error_code failure;
    std::filesystem::rename(staging.native_path(), path.native_path(), failure);
    if (failure) {
        staging.remove();
        error = "cannot write " + path.path() + ": " + ustring::from_std_string(failure.message());
        return false;
    }
    return true;
}
