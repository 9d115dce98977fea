#include "plugins/PluginMessages.h"

#include "main/JobTransactionLog.h"
#include "plugins/KeyStream.h"
#include "utils/string/NumberText.h"

#include <algorithm>
#include <climits>
#include <istream>
#include <ostream>

namespace {

// The protocol version of the plug-ins this program was made with.
constexpr const char* kPluginProtocolVersion = "750";

// A path from the message: absolute text gives the path, anything else
// empties it.
void readPath(UKeyInStream& in, std::uint16_t key, UFileSpecCore& path) {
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
    long long first = 1;
    while (in.indexRecordFields()) {
        std::int32_t style = kLabelDecimal, start = 0, count = 0;
        ustring prefix;
        in.selectKey(keyCode("sF")).readInt(style);
        in.selectKey(keyCode("sS")).readInt(start);
        in.selectKey(keyCode("sN")).readInt(count);
        in.selectKey(keyCode("sP")).readString(prefix);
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
        BPageRange range(kLabelAbsolute, start, std::max(count, 0));
        range.first = start;
        pages.ranges.push_back(std::move(range));
    }
    in.leaveRecord();
}

void writeBox(UKeyOutStream& out, std::uint16_t key, const tsu::Rect2D& box) {
    out.beginArray(key);
    const bool known = box.width != 0 || box.height != 0;
    for (const double value : {box.x, box.y, box.x + box.width, box.y + box.height})
        out.writeDouble(known ? value : 0.0);
    out.endRecord();
}

ustring firstString(const WTicketT& ticket, const char* name) {
    ustring text;
    if (ticket.hasRecord())
        ticket->get_string(name, 0, text);
    return text;
}

} // namespace

void readPluginTicket(std::istream& stream, WTicketT& ticket, PluginData& plugin) {
    ticket.setMessage(std::make_shared<umessage>());
    UKeyInStream in(stream);
    in.enterRecord(keyCode("JJ"));
    ustring profileName;
    bool details = false;
    in.selectKey(keyCode("SN")).readString(profileName);
    in.selectKey(keyCode("Di")).readBool(details);
    in.selectKey(keyCode("Pv")).readString(plugin.pluginProtocolVersion);
    in.selectKey(keyCode("SS")).readString(plugin.pluginSessionID);
    in.selectKey(keyCode("LN")).readString(plugin.layoutName);
    in.selectKey(keyCode("TN")).readString(plugin.ticketName);
    in.selectKey(keyCode("DN")).readString(plugin.documentName);
    in.selectKey(keyCode("GI")).readInt(plugin.groupIndex);
    if (!profileName.empty())
        ticket->add_string("local", profileName);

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

    plugin.pluginReport = umessage();
    if (plugin.pluginProtocolVersion != kPluginProtocolVersion)
        plugin.pluginReport.append<bool>("protocolMismatch", umessage_details::type_bool, true);

    readLabelRanges(in, plugin.pageLabelRanges);
    readExportRanges(in, plugin.exportRanges);
    in.leaveRecord();
}

void processPluginExport(std::ostream& stream, const std::vector<WTicketT>& tickets,
                         const WEffectiveProfileT& profile, const PluginData& plugin) {
    const WTicketT ticket = tickets.empty() ? WTicketT(profile.message()) : tickets.front();
    UKeyOutStream out(stream, tagCode("JOB5"));

    out.beginRecord(keyCode("JJ"));
    const int style = ticket.destinationCount() == 0 ? 0 : colourStyleNumber(ticket.colourStyle());
    out.setKey(keyCode("St")).writeInt(style);
    out.setKey(keyCode("DN")).writeString(plugin.documentName);
    out.setKey(keyCode("GI")).writeInt(plugin.groupIndex);
    out.setKey(keyCode("LN")).writeString(plugin.layoutName);
    out.setKey(keyCode("TN")).writeString(plugin.ticketName);
    out.setKey(keyCode("SN")).writeString(firstString(ticket, "local"));
    out.setKey(keyCode("Di")).writeBool(true);
    out.setKey(keyCode("SS")).writeString(plugin.pluginSessionID);
    out.setKey(keyCode("ON")).writeString(ticket.operatorName());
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
    out.setKey(keyCode("TF")).writeString(plugin.tempFolder.path_text());
    out.setKey(keyCode("FS")).writeString(plugin.exportedFileSpec.path_text());
    UFileSpecCore report = plugin.tempFolder;
    if (!report.is_valid() || !report.append("infoFromPlugin.ks"))
        report.clear();
    out.setKey(keyCode("PI")).writeString(report.path_text());
    out.beginRecord(keyCode("LX"));
    for (const BPageRange& range : plugin.pageLabelRanges.ranges) {
        out.setKey(keyCode("sS")).writeInt(range.start);
        out.setKey(keyCode("sN")).writeInt(range.count);
        out.setKey(keyCode("sP")).writeString(range.prefix);
        out.setKey(keyCode("sF")).writeInt(range.style);
    }
    out.endRecord();
    out.beginRecord(keyCode("PR"));
    for (const BPageRange& range : plugin.exportRanges.ranges) {
        out.setKey(keyCode("sS")).writeInt(range.start);
        out.setKey(keyCode("sN")).writeInt(range.count);
    }
    out.endRecord();
    out.endRecord();

    if (ticket.hasRecord())
        out.setKey(keyCode("SR")).writeMessage(*ticket);
}

void dumpPluginSession(const PluginData& plugin, std::ostream& out) {
    auto line = [&out](const char* label, std::string_view value) {
        out << label << ':' << value << '\n';
    };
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
