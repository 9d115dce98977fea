/*
 * Translates between the key streams of the layout plug-ins and the program's own records, in both
 * directions. On the way in, readPluginTicket takes the session from the "JJ" record, loads the
 * report file named there and then reads the "GG" groups, whose destinations end up on the ticket.
 * On the way out, processPluginExport turns tickets into groups and TranslateDetailsReply writes
 * the session, the groups and the ticket record. Records nest, so the calls that enter or begin
 * one must be matched by the call that leaves or ends it before a sibling follows. The report
 * reader is the one piece of state shared between calls.
 */
#include "plugins/PluginMessages.h"

#include "plugins/BoundedFileStream.h"
#include "plugins/FillPluginReport.h"
#include "plugins/KeyStream.h"
#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/Privileges.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"
#include "utils/string/NumberText.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <fstream>
#include <istream>
#include <map>
#include <ostream>

using umessage_details::type_bool;
using umessage_details::type_double;
using umessage_details::type_int;
using umessage_details::type_message;
using umessage_details::type_string;

namespace {

// The protocol version of the plug-ins this program was made with.
constexpr const char* kPluginProtocolVersion = "750";
// The reply offers this name inside the session's temporary folder under "PI". Reading does not
// depend on it: readPluginTicket opens whatever path the message gives.
constexpr const char* kReportFileName = "infoFromPlugin.ks";
constexpr const char* kProblemDescriptions = "PDFDetectableProblemDescriptions.json";

// Atomic, so the reader can be exchanged while another thread is reading a message.
std::atomic<PluginReportReader> gReportReader{&fillPluginReport};

// The colour styles by their number in the messages, from 1.
const char* const kStyles[] = {"mono", "spot", "process", "spot_as_process", "hifi", "multispot"};

// The position in kStyles is the number used in the messages, so reordering the table changes the
// protocol: "spot" gives 2, and readPluginDestination maps 2 back through kStyles[2 - 1]. Unknown
// or empty text gives 0. The loop bound has to follow the length of the table.
int styleNumber(const ustring& style) {
    for (int i = 0; i < 6; ++i)
        if (style == kStyles[i])
            return i + 1;
    return 0;
}

// ---- reading --------------------------------------------------------------------

ustring readText(UKeyInStream& in, const char* key) {
    // The text starts out empty and is what the caller gets when the key is missing. The key must
    // have at least two characters, since both are read without a length check.
    ustring text;
    in.selectKey(keyCode({key[0], key[1], 0})).readString(text);
    return text;
}

// A missing key gives 0, so callers cannot tell it from a 0 that was sent.
std::int32_t readNumber(UKeyInStream& in, const char* key) {
    std::int32_t value = 0;
    in.selectKey(keyCode({key[0], key[1], 0})).readInt(value);
    return value;
}

double readReal(UKeyInStream& in, const char* key) {
    double value = 0;
    in.selectKey(keyCode({key[0], key[1], 0})).readDouble(value);
    return value;
}

bool readFlag(UKeyInStream& in, const char* key) {
    bool value = false;
    in.selectKey(keyCode({key[0], key[1], 0})).readBool(value);
    return value;
}

// A path from the message: absolute text gives the path, anything else
// empties it.
void readPath(UKeyInStream& in, std::uint16_t key, UFileSpecCore& path) {
    // The path is cleared when the key is missing too, so a session record that is used again does
    // not keep the path of an earlier message.
    ustring text;
    in.selectKey(key).readString(text);
    if (text.empty() || !path.set_absolute(text))
        path.clear();
}

// "LX": one group per page-label range; each range starts after the pages
// of the ranges before it.
void readLabelRanges(UKeyInStream& in, BPageRangeList& labels) {
    labels.ranges.clear();
    in.enterRecord(keyCode("LX"));
    // Counts up in 64 bits so that the sum of many large ranges cannot overflow; it is capped only
    // when stored. Ranges of 4 and 6 pages get first pages 1 and 5, and a third range would start
    // at 11.
    long long first = 1;
    while (in.indexRecordFields()) {
        // Declared inside the loop so that a key missing from one group falls back to these
        // defaults and not to the values of the group before.
        std::int32_t style = kLabelDecimal, start = 0, count = 0;
        ustring prefix;
        in.selectKey(keyCode("sF")).readInt(style);
        in.selectKey(keyCode("sS")).readInt(start);
        in.selectKey(keyCode("sN")).readInt(count);
        in.selectKey(keyCode("sP")).readString(prefix);
        // A negative count is taken as 0; otherwise the next range would start before this one.
        BPageRange range(style, start, std::max(count, 0));
        range.prefix = BoundedLabelPrefix(prefix);
        range.first = int(std::min<long long>(first, INT_MAX));
        first += range.count;
        labels.ranges.push_back(std::move(range));
    }
    in.leaveRecord();
}

// "PR": one group per range of pages to export.
void readExportRanges(UKeyInStream& in, BPageRangeAbsoluteList& pages) {
    pages.clear();
    in.enterRecord(keyCode("PR"));
    while (in.indexRecordFields()) {
        std::int32_t start = 0, count = 0;
        in.selectKey(keyCode("sS")).readInt(start);
        in.selectKey(keyCode("sN")).readInt(count);
        // Export ranges carry absolute page numbers, so the start serves as the first page as well
        // and nothing is added up from range to range.
        BPageRange range(kLabelAbsolute, start, std::max(count, 0));
        range.first = start;
        pages.ranges.push_back(std::move(range));
    }
    in.leaveRecord();
}

// The message's profile when a profile file of that name exists, else the
// preferred profile (LocalProfileName) when it exists, else the configured
// default.
ustring checkedProfileName(const ustring& name) {
    UFileSpecCore folder;
    ustring preferred;
    {
        // Both preferences are read under one lock, so they belong together, and the lock is
        // released before the file checks below.
        TSPreferences::ReadLock preferences;
        folder = UFileSpecCore(preferences->dataFolder());
        preferred = preferences->value("LocalProfileName");
    }
    auto exists = [&folder](const ustring& candidate) {
        return !candidate.empty() &&
               LocalProfileRepository::profilePath(folder, candidate).is_file();
    };
    if (exists(name))
        return name;
    // The text ":Default" is not looked up as a profile file; it leads straight to the configured
    // default.
    if (preferred != ustring(":Default") && exists(preferred))
        return preferred;
    // The result is never empty, but unlike the two names above this last one is returned without
    // checking that its file exists.
    const ustring configured = getConfigValue("DEFAULTSETTING");
    return configured.empty() ? ustring("Default") : configured;
}

// A layout name can name a ticket file only as a plain file name: no folder
// part, nothing that leaves the hot folder.
bool isPlainFileName(const ustring& name) {
    // The length 3 is given explicitly so that the NUL character belongs to the set; without it
    // the view would end after the backslash. A name such as "a/b" is refused, "a.b" is accepted.
    const std::string_view text = name.view();
    return !text.empty() && text != "." && text != ".." &&
           text.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The ticket file of the layout in the ticket hot folder: the layout name
// itself, then with ".tsticket", ".xml" and ".tic" appended; empty when
// none is a regular file.
UFileSpecCore hotFolderTicket(const ustring& layoutName) {
    if (!isPlainFileName(layoutName))
        return {};
    const UFileSpecCore folder(TSPreferences::read("JobTicketHotFolder"));
    if (!folder.is_valid() || !folder.is_directory())
        return {};
    for (const char* extension : {"", ".tsticket", ".xml", ".tic"}) {
        // Each round starts from a fresh copy because append changes the path. The first hit wins:
        // with both "Ad1.xml" and "Ad1.tic" in the folder, layout "Ad1" gets the ".xml" file.
        UFileSpecCore file = folder;
        if (file.append(layoutName + extension) && file.is_file())
            return file;
    }
    return {};
}

// Reads the report file when it is a regular file of a bounded size; a pipe
// or device would block, a huge file would only cost. The bound holds for
// the bytes read too: a file that goes on past its stated size is not
// taken.
void readReportFile(const UFileSpecCore& path, umessage& report) {
    // This and the other early returns leave the report untouched, so the caller has to empty it
    // beforehand.
    if (!path.is_valid())
        return;
    const std::unique_ptr<BoundedFileBuffer> buffer =
        openBoundedRegularFile(path.native_path(), kMaxPluginReportBytes);
    if (!buffer) {
        TS_LOG_WARN("readPluginTicket")
            << "the plug-in's report " << path.path_ref().view()
            << " is no regular file of at most " << kMaxPluginReportBytes << " bytes; not read";
        return;
    }
    // Loaded once, so the null test and the call below use the same pointer even if
    // setPluginReportReader runs in between.
    const PluginReportReader reader = gReportReader.load();
    if (!reader)
        return;
    std::istream file(buffer.get());
    // Filled separately and moved into the report only at the end, so a file that turns out to be
    // too long leaves no half-read report behind.
    umessage read;
    reader(file, read);
    // This can be asked only after the reader has run, since the limit is met while the bytes are
    // being read.
    if (buffer->cutAtLimit()) {
        TS_LOG_WARN("readPluginTicket")
            << "the plug-in's report " << path.path_ref().view() << " is longer than "
            << kMaxPluginReportBytes << " bytes; not read";
        return;
    }
    report = std::move(read);
}

void appendText(umessage& record, const char* name, const ustring& text) {
    record.append<ustring>(name, type_string, text, true);
}

// A field of two texts, code and name, when either is given.
void setPair(umessage& destination, const char* name, const ustring& code, const ustring& label) {
    if (code.empty() && label.empty())
        return;
    // Both texts are added even when one is empty, because writePluginDestination finds them by
    // position: the code at index 0, the name at index 1. An empty code with the name "News" is
    // stored as "" and "News".
    appendText(destination, name, code);
    appendText(destination, name, label);
}

// The order of the arguments becomes the index in the field. Both callers pass left, top, right,
// bottom, which writePluginDestination relies on when it picks indices 0 to 3.
void setFour(umessage& destination, const char* name, double a, double b, double c, double d) {
    for (const double value : {a, b, c, d})
        destination.append<double>(name, type_double, value, true);
}

// ---- writing --------------------------------------------------------------------

ustring textAt(const umessage& record, const char* name, std::uint64_t index = 0) {
    ustring text;
    record.get_string(name, index, text);
    return text;
}

// The record may hold a number under different types, so the getters are tried in turn: double,
// 64-bit integer, int. When none of them succeeds the result is 0.
double numberAt(const umessage& record, const char* name, std::uint64_t index = 0) {
    double real = 0;
    if (record.get_double(name, index, real))
        return real;
    std::int64_t whole = 0;
    if (record.get_int64(name, index, whole))
        return double(whole);
    int small = 0;
    return record.get_int(name, index, small) ? double(small) : 0.0;
}

std::int32_t wholeAt(const umessage& record, const char* name) {
    int small = 0;
    if (record.get_int(name, 0, small))
        return small;
    const double real = numberAt(record, name);
    // Converting a double outside the range of int is undefined, so such values give 0, as does a
    // NaN, which fails both comparisons. A value of 2.9 is cut to 2.
    return real >= INT_MIN && real <= INT_MAX ? std::int32_t(real) : 0;
}

bool flagAt(const umessage& record, const char* name) {
    bool flag = false;
    record.get_bool(name, 0, flag);
    return flag;
}

// The box goes out as two corners and not as a size: x 10, y 20, width 100 and height 50 are
// written as 10, 20, 110, 70. When width and height are both 0 the position is dropped too and
// four zeros are sent. The array is closed with endRecord like a record.
void writeBox(UKeyOutStream& out, std::uint16_t key, const tsu::Rect2D& box) {
    out.beginArray(key);
    const bool known = box.width != 0 || box.height != 0;
    for (const double value : {box.x, box.y, box.x + box.width, box.y + box.height})
        out.writeDouble(known ? value : 0.0);
    out.endRecord();
}

// A path's text when it is a path (longer than 2 characters), else empty.
ustring pathText(const UFileSpecCore& path) {
    const ustring text = path.path_text();
    return text.size() > 2 ? text : ustring();
}

// The problem descriptions of the user's language, English as the fallback;
// nothing when the file cannot be read.
bool problemDescriptions(umessage& descriptions) {
    const UFileSpecCore file = find_localised_resource(kProblemDescriptions);
    if (!file.is_valid() || !file.is_file())
        return false;
    std::ifstream in;
    file.open_ifstream(in, std::ios::in | std::ios::binary);
    ustring error;
    // The stream is tested first, so a file that failed to open is not parsed. The error text is
    // dropped; the caller just leaves the descriptions out of the reply.
    return in && descriptions.read(in, error);
}

} // namespace

// Takes effect with the next report that is read; a read already under way keeps the pointer it
// has loaded.
void setPluginReportReader(PluginReportReader reader) {
    gReportReader.store(reader);
}

// Expects a group to be current already, as in the inner loop of readPluginGroups. Apart from
// "userFields", which is merged into an existing record, the fields are added without erasing
// older values, so the destination should be a new record.
void readPluginDestination(UKeyInStream& in, umessage& destination) {
    const ustring country = readText(in, "CC");
    const ustring publisher = readText(in, "RC"), publisherName = readText(in, "R1");
    const ustring publication = readText(in, "NC"), publicationName = readText(in, "N1");
    const ustring section = readText(in, "SC"), sectionName = readText(in, "S1");
    const std::int32_t style = readNumber(in, "St");
    const ustring colourName = readText(in, "CN");
    const std::int32_t columns = readNumber(in, "Co");
    const ustring namedSize = readText(in, "NS");
    const double width = readReal(in, "SX"), depth = readReal(in, "SY");
    const double bleedLeft = readReal(in, "Bl"), bleedRight = readReal(in, "Br");
    const double bleedTop = readReal(in, "Bt"), bleedBottom = readReal(in, "Bb");
    const double indentRight = readReal(in, "Tr"), indentLeft = readReal(in, "Tl");
    const double indentTop = readReal(in, "Tt"), indentBottom = readReal(in, "Tb");
    const ustring identifier = readText(in, "ID");
    readFlag(in, "AP"); // sent by the plug-ins, not used
    const bool exported = readFlag(in, "Ex");
    const ustring key = readText(in, "MK");
    const bool readOnly = readFlag(in, "Ro");

    // The country has the two-value form of setPair, but the message has no key for its name, so
    // the second value is an empty text.
    if (!country.empty()) {
        appendText(destination, "country", country);
        appendText(destination, "country", ustring());
    }
    setPair(destination, "publisher", publisher, publisherName);
    setPair(destination, "publication", publication, publicationName);
    setPair(destination, "section", section, sectionName);
    // Numbers outside the table are left out rather than stored: 3 becomes "process", while 0 adds
    // no "style", which writePluginDestination sends as 0 again.
    if (style >= 1 && style <= 6)
        destination.add_string("style", kStyles[style - 1]);
    if (!colourName.empty())
        destination.add_string("colourName", colourName);
    destination.append<int>("columns", type_int, columns);
    if (!namedSize.empty())
        destination.add_string("namedSize", namedSize);
    destination.append<double>("width", type_double, width);
    destination.append<double>("depth", type_double, depth);
    // One condition covers all four sides: left 3, right 3, top 5, bottom 5 is stored as 3, 5, 3,
    // 5. If either pair differs the field is absent, and writePluginDestination then sends zeros
    // for it.
    if (bleedLeft == bleedRight && bleedTop == bleedBottom)
        setFour(destination, "bleed", bleedLeft, bleedTop, bleedRight, bleedBottom);
    setFour(destination, "typeIndent", indentLeft, indentTop, indentRight, indentBottom);
    destination.add_string("identifier", identifier);
    destination.append<bool>("exported", type_bool, exported);
    if (!key.empty())
        destination.add_string("dtkey", key);
    // Stored only when set; flagAt reads the missing field as false.
    if (readOnly)
        destination.append<bool>("ro", type_bool, true);

    // Without this record the destination gets no "userFields" at all.
    if (!in.hasKey(keyCode("UF")))
        return;
    // The user fields by name; a later group of the same name replaces an
    // earlier one, one with an empty value removes it. They are added in
    // name order, so the record only ever grows at its end.
    std::map<ustring, std::shared_ptr<umessage>> fields;
    // Tells a record without a usable name from one whose fields were all removed again: the first
    // adds nothing, the second still leaves a "userFields" record on the destination.
    bool named = false;
    in.enterRecord(keyCode("UF"));
    while (in.indexRecordFields()) {
        // A name that cannot name a record field ("/" and "?" make paths)
        // is skipped like an empty one.
        const ustring name = readText(in, "UP");
        if (name.empty() || name.view().find_first_of("/?") != std::string_view::npos)
            continue;
        named = true;
        auto field = std::make_shared<umessage>();
        field->add_string("format", ".*");
        field->add_string("psformat", readText(in, "Uf"));
        field->add_string("title", readText(in, "UT"));
        const ustring value = readText(in, "UV");
        field->add_string("value", value);
        // The same key as the destination's own flag, but the current group is now that of the
        // user field, so this one concerns the single field. The destination's flag had to be read
        // before entering "UF".
        if (readFlag(in, "Ro"))
            field->append<bool>("ro", type_bool, true);
        // Removes only what earlier groups of this message put into the map; a field that the
        // destination already held under this name stays.
        if (value.empty())
            fields.erase(name);
        else
            fields[name] = std::move(field);
    }
    in.leaveRecord();
    if (!named)
        return;
    std::shared_ptr<umessage> userFields;
    // An existing record is extended. If the name is there but holds no record, it is erased first
    // so that the new record is the one found at index 0.
    if (!destination.get_message_ptr("userFields", 0, userFields) || !userFields) {
        destination.erase("userFields");
        userFields = std::make_shared<umessage>();
        destination.append<umessage>("userFields", type_message, userFields);
    }
    // Erasing first keeps one value per name when the destination already had the field.
    for (auto& [name, field] : fields) {
        userFields->erase(name);
        userFields->append<umessage>(name, type_message, field);
    }
}

// The ticket must already have a record, since fields are set through it directly;
// readPluginTicket provides one before calling this.
void readPluginGroups(UKeyInStream& in, WTicketT& ticket) {
    in.enterRecord(keyCode("GG"));
    while (in.indexRecordFields()) {
        readFlag(in, "GA"); // the group's "active", not used
        const bool groupingDisabled = readFlag(in, "Gd");
        // Runs once per group, so without the erase a message with two groups would leave two
        // values on the ticket.
        ticket->erase("groupingDisabled");
        ticket->append<bool>("groupingDisabled", type_bool, groupingDisabled);
        in.enterRecord(keyCode("LL"));
        while (in.indexRecordFields()) {
            // A new record for each destination, because the ticket holds them as separate entries
            // of one list.
            auto destination = std::make_shared<umessage>();
            readPluginDestination(in, *destination);
            ticket->append<umessage>("destinations", type_message, destination, true);
        }
        in.leaveRecord();
    }
    in.leaveRecord();
}

void readPluginTicket(std::istream& stream, WTicketT& ticket, PluginData& plugin) {
    // Comes before any use of the ticket's fields and replaces the whole record, so nothing from
    // an earlier message remains on it.
    ticket.setMessage(std::make_shared<umessage>());
    UKeyInStream in(stream);
    in.enterRecord(keyCode("JJ"));
    const ustring profileName = readText(in, "SN");
    bool details = false;
    in.selectKey(keyCode("Di")).readBool(details);
    in.selectKey(keyCode("Pv")).readString(plugin.pluginProtocolVersion);
    in.selectKey(keyCode("SS")).readString(plugin.pluginSessionID);
    in.selectKey(keyCode("LN")).readString(plugin.layoutName);
    in.selectKey(keyCode("TN")).readString(plugin.ticketName);
    in.selectKey(keyCode("DN")).readString(plugin.documentName);
    in.selectKey(keyCode("GI")).readInt(plugin.groupIndex);

    ticket->erase("local");
    ticket->add_string("local", checkedProfileName(profileName));
    ticket->add_string("operator", TSPreferences::read("OperatorName"));
    // The hot folder is searched only when the message does not have "Di" set and names a layout;
    // otherwise ticketFileSpec keeps the value it had.
    if (!details && !plugin.layoutName.empty())
        plugin.ticketFileSpec = hotFolderTicket(plugin.layoutName);

    in.selectKey(keyCode("LH")).readDouble(plugin.bleedH);
    in.selectKey(keyCode("LV")).readDouble(plugin.bleedV);
    in.selectKey(keyCode("Lw")).readDouble(plugin.width);
    in.selectKey(keyCode("Ld")).readDouble(plugin.height);
    in.selectKey(keyCode("SE")).readBool(plugin.isSelectionBasedExport);
    in.selectKey(keyCode("NP")).readInt(plugin.nbOfPage);
    in.selectKey(keyCode("CP")).readInt(plugin.currentPage);
    in.selectKey(keyCode("LC")).readInt(plugin.layoutCurrentPage);
    readPath(in, keyCode("TF"), plugin.tempFolder);
    readPath(in, keyCode("FS"), plugin.exportedFileSpec);
    UFileSpecCore reportFile;
    readPath(in, keyCode("PI"), reportFile);

    // Emptied first because readReportFile leaves its target alone when it cannot read the file; a
    // session used again would otherwise keep the previous report.
    plugin.pluginReport = umessage();
    readReportFile(reportFile, plugin.pluginReport);
    // Has to follow the reading of the report, which replaces the whole record and would wipe the
    // flag. A message without a version counts as a mismatch as well; reading goes on in either
    // case.
    if (plugin.pluginProtocolVersion != kPluginProtocolVersion) {
        plugin.pluginReport.erase("protocolMismatch");
        plugin.pluginReport.append<bool>("protocolMismatch", type_bool, true);
    }

    readLabelRanges(in, plugin.pageLabelRanges);
    readExportRanges(in, plugin.exportRanges);
    // The groups stand beside "JJ" in the stream and not inside it, so it must be left before
    // readPluginGroups looks for "GG".
    in.leaveRecord();
    readPluginGroups(in, ticket);
}

// The counterpart of readPluginDestination: the same two-letter keys, with the values picked by
// their index in the field. Fields the record lacks are still sent, as empty text, 0 or false,
// except for the user fields.
void writePluginDestination(UKeyOutStream& out, const umessage& destination) {
    auto text = [&](const char* key, const char* name, std::uint64_t index = 0) {
        out.setKey(keyCode({key[0], key[1], 0})).writeString(textAt(destination, name, index));
    };
    auto real = [&](const char* key, const char* name, std::uint64_t index = 0) {
        out.setKey(keyCode({key[0], key[1], 0})).writeDouble(numberAt(destination, name, index));
    };
    text("CC", "country");
    text("RC", "publisher", 0);
    text("R1", "publisher", 1);
    text("NC", "publication", 0);
    text("N1", "publication", 1);
    text("SC", "section", 0);
    text("S1", "section", 1);
    out.setKey(keyCode("St")).writeInt(styleNumber(textAt(destination, "style")));
    text("CN", "colourName");
    out.setKey(keyCode("Co")).writeInt(wholeAt(destination, "columns"));
    text("NS", "namedSize");
    real("SX", "width");
    real("SY", "depth");
    // The field is stored as left, top, right, bottom while the keys go out as left, right, top,
    // bottom, hence the indices 0, 2, 1, 3. The indent below follows the same storage order.
    real("Bl", "bleed", 0);
    real("Br", "bleed", 2);
    real("Bt", "bleed", 1);
    real("Bb", "bleed", 3);
    real("Tr", "typeIndent", 2);
    real("Tl", "typeIndent", 0);
    real("Tt", "typeIndent", 1);
    real("Tb", "typeIndent", 3);
    text("ID", "identifier");
    out.setKey(keyCode("Ex")).writeBool(flagAt(destination, "exported"));
    text("MK", "dtkey");
    out.setKey(keyCode("Ro")).writeBool(flagAt(destination, "ro"));

    std::shared_ptr<umessage> userFields;
    if (!destination.get_message_ptr("userFields", 0, userFields) || !userFields)
        return;
    // The record is begun only at the first usable entry, so a destination without user fields
    // sends no "UF", which is what readPluginDestination tests with hasKey.
    bool begun = false;
    for (const auto& entry : *userFields) { // in name order
        std::shared_ptr<umessage> field;
        if (!userFields->get_message_ptr(entry.first, 0, field) || !field)
            continue;
        if (!begun)
            out.beginRecord(keyCode("UF"));
        begun = true;
        // Single fields have no begin or end of their own: they follow one another with the same
        // keys in the same order, and the reading side steps through them as groups.
        out.setKey(keyCode("UP")).writeString(entry.first);
        out.setKey(keyCode("Uf")).writeString(textAt(*field, "psformat"));
        out.setKey(keyCode("UT")).writeString(textAt(*field, "title"));
        out.setKey(keyCode("UV")).writeString(textAt(*field, "value"));
        out.setKey(keyCode("Ro")).writeBool(flagAt(*field, "ro"));
    }
    if (begun)
        out.endRecord();
}

void writePluginGroups(UKeyOutStream& out, const std::vector<std::shared_ptr<umessage>>& groups) {
    out.beginRecord(keyCode("GG"));
    for (const std::shared_ptr<umessage>& group : groups) {
        // A null entry is skipped entirely and leaves no empty group in the stream.
        if (!group)
            continue;
        out.setKey(keyCode("GA")).writeBool(flagAt(*group, "active"));
        out.setKey(keyCode("Gd")).writeBool(flagAt(*group, "groupingDisabled"));
        out.beginRecord(keyCode("LL"));
        // Stays 0 for a group without destinations, which is then written with an empty "LL"
        // record.
        std::uint64_t count = 0;
        group->value_count("destinations", count);
        for (std::uint64_t i = 0; i < count; ++i) {
            std::shared_ptr<umessage> destination;
            if (group->get_message_ptr("destinations", i, destination) && destination)
                writePluginDestination(out, *destination);
        }
        out.endRecord();
    }
    out.endRecord();
}

void TranslateDetailsReply(std::ostream& stream,
                           const std::vector<std::shared_ptr<umessage>>& groups,
                           const WTicketT& ticket, const PluginData& plugin) {
    UKeyOutStream out(stream, tagCode("JOB5"));
    // Declared outside the condition only to be filled by it: when the descriptions cannot be
    // read, "Dp" is missing from the reply and the rest is sent as usual.
    umessage descriptions;
    if (problemDescriptions(descriptions))
        out.setKey(keyCode("Dp")).writeMessage(descriptions);

    // Takes the place of the record when the ticket has none, so its texts go out empty. It has to
    // live as long as the reference below, which is used again for "SR" near the end.
    const umessage empty;
    const umessage& record = ticket.hasRecord() ? *ticket : empty;
    out.beginRecord(keyCode("JJ"));
    // A ticket without destinations is given style 0 and is not asked for its colour style.
    const int style = ticket.destinationCount() == 0 ? 0 : styleNumber(ticket.colourStyle());
    out.setKey(keyCode("St")).writeInt(style);
    out.setKey(keyCode("DN")).writeString(plugin.documentName);
    out.setKey(keyCode("GI")).writeInt(plugin.groupIndex);
    out.setKey(keyCode("LN")).writeString(plugin.layoutName);
    out.setKey(keyCode("TN")).writeString(plugin.ticketName);
    out.setKey(keyCode("SN")).writeString(textAt(record, "local"));
    // If a plug-in sends this flag back set, readPluginTicket skips the search in the ticket hot
    // folder.
    out.setKey(keyCode("Di")).writeBool(true);
    out.setKey(keyCode("SS")).writeString(plugin.pluginSessionID);
    out.setKey(keyCode("ON")).writeString(textAt(record, "operator"));
    const TicketBoxes boxes = ticket.computeBoxes();
    writeBox(out, keyCode("RB"), boxes.bleed);
    writeBox(out, keyCode("RT"), boxes.trim);
    writeBox(out, keyCode("RY"), boxes.typeArea);
    out.setKey(keyCode("LH")).writeDouble(plugin.bleedH);
    out.setKey(keyCode("LV")).writeDouble(plugin.bleedV);
    out.setKey(keyCode("Lw")).writeDouble(plugin.width);
    out.setKey(keyCode("Ld")).writeDouble(plugin.height);
    out.setKey(keyCode("NP")).writeInt(plugin.nbOfPage);
    out.setKey(keyCode("FP")).writeInt(1);
    out.setKey(keyCode("CP")).writeInt(plugin.currentPage);
    out.setKey(keyCode("LC")).writeInt(plugin.layoutCurrentPage);
    out.setKey(keyCode("TF")).writeString(pathText(plugin.tempFolder));
    out.setKey(keyCode("FS")).writeString(pathText(plugin.exportedFileSpec));
    // Works on a copy, since append changes the path and the session's folder must stay as it is.
    // If there is no valid folder or the name cannot be appended, the path is cleared and "PI"
    // goes out empty.
    UFileSpecCore report = plugin.tempFolder;
    if (!report.is_valid() || !report.append(kReportFileName))
        report.clear();
    out.setKey(keyCode("PI")).writeString(pathText(report));
    out.beginRecord(keyCode("LX"));
    // The first page of a range is not sent, because readLabelRanges works it out again from the
    // counts.
    for (const BPageRange& range : plugin.pageLabelRanges.ranges) {
        out.setKey(keyCode("sS")).writeInt(range.start);
        out.setKey(keyCode("sN")).writeInt(range.count);
        out.setKey(keyCode("sP")).writeString(range.prefix);
        out.setKey(keyCode("sF")).writeInt(range.style);
    }
    out.endRecord();
    out.beginRecord(keyCode("PR"));
    // Start and count are enough here: readExportRanges takes the first page from the start and
    // sets the absolute style itself.
    for (const BPageRange& range : plugin.exportRanges.ranges) {
        out.setKey(keyCode("sS")).writeInt(range.start);
        out.setKey(keyCode("sN")).writeInt(range.count);
    }
    out.endRecord();
    out.beginRecord(keyCode("EL"));
    out.endRecord();
    out.endRecord();

    // Written after "JJ" has been ended, so that "GG" stands beside it, where readPluginTicket
    // expects it.
    writePluginGroups(out, groups);
    out.setKey(keyCode("SR")).writeMessage(record);

    // Copied out under the lock, so that neither the logging nor the writing to the stream holds
    // up other users of the preferences.
    long bits = 0;
    {
        TSPreferences::ReadLock preferences;
        bits = preferences->privilegeBits();
    }
    // The log line shows this bit and its opposite; only the bit itself is sent to the plug-in.
    const bool forceEps = (bits & privileges::kForceEPSexport) != 0;
    TS_LOG_INFO("TranslateDetailsReply")
        << "Sending kForceEPSexport: " << (forceEps ? "true" : "false")
        << " canExportDirectToPDF: " << (forceEps ? "false" : "true");
    out.beginRecord(keyCode("BP"));
    out.setKey(keyCode("Br")).writeBool(forceEps);
    out.endRecord();
}

void processPluginExport(std::ostream& stream, const std::vector<WTicketT>& tickets,
                         const WEffectiveProfileT& profile, const PluginData& plugin) {
    std::vector<std::shared_ptr<umessage>> groups;
    // Tickets without a record yield no group, so there can be fewer groups than tickets.
    for (const WTicketT& ticket : tickets)
        if (ticket.hasRecord())
            groups.push_back(ticket.message());
    // The profile steps in only when the list is empty. A first ticket without a record is still
    // passed on, and TranslateDetailsReply then uses its empty record.
    const WTicketT ticket = tickets.empty() ? WTicketT(profile.message()) : tickets.front();
    TranslateDetailsReply(stream, groups, ticket, plugin);
}

// The page label ranges and the export ranges are not part of this text, so their absence in a
// trace says nothing about the message.
void dumpPluginSession(const PluginData& plugin, std::ostream& out) {
    auto line = [&out](const char* label, std::string_view value) {
        out << label << ':' << value << '\n';
    };
    // Accepts the integer and the floating-point fields alike. The temporary NumberText lives
    // until the call to line has returned, so the view into it stays valid that long.
    auto number = [&line](const char* label, auto value) {
        line(label, tsu::NumberText(value).view());
    };
    line("pluginProtocolVersion", plugin.pluginProtocolVersion.view());
    line("pluginSessionID", plugin.pluginSessionID.view());
    line("documentName", plugin.documentName.view());
    line("layoutName", plugin.layoutName.view());
    line("ticketName", plugin.ticketName.view());
    line("isSelectionBasedExport", plugin.isSelectionBasedExport ? "yes" : "no");
    line("ticketFileSpec", plugin.ticketFileSpec.path_ref().view());
    line("tempFolder", plugin.tempFolder.path_ref().view());
    line("exportedFileSpec", plugin.exportedFileSpec.path_ref().view());
    // The report is a whole record, so it starts on a line after its label and gets a line break
    // of its own at the end.
    out << "pluginReport:\n";
    plugin.pluginReport.write(out);
    out << '\n';
    number("bleedH", plugin.bleedH);
    number("bleedV", plugin.bleedV);
    number("width", plugin.width);
    number("height", plugin.height);
    number("nbOfPage", plugin.nbOfPage);
    number("currentPage", plugin.currentPage);
    number("layoutCurrentPage", plugin.layoutCurrentPage);
    number("groupIndex", plugin.groupIndex);
}
