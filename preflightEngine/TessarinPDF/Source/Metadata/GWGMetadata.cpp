// The collector's GWG writers: soft-proof approvals and the ad ticket.
#include "Metadata/AXMPMetaDataCollector.h"
#include "Metadata/GWG_Approval.h"
#include "Metadata/XmpNamespaces.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

// The value at a record path: its holder, field name and index, when the
// field holds more values than the index.
bool ValueAt(const umessage& inRecord, const std::string& inPath, const umessage*& outHolder,
             ustring& outName, uint64_t& outIndex, int32_t& outType) {
    // A path that the resolver marks as a query is refused just like one that does not resolve,
    // because the callers need one definite field and index.
    bool query = false;
    if (!inRecord.resolve_path(ustring(std::string_view(inPath)), outHolder, outName, outIndex,
                               query) ||
        query || outHolder == nullptr)
        return false;
    // The resolver's answer is not enough: the field must exist and hold a value at that index.
    // For a field with one value, index 1 gives false here, so callers can use the getters without
    // checking the range again.
    const auto field = outHolder->find(outName);
    if (field == outHolder->end() || outIndex >= field->second->size())
        return false;
    outType = field->second->type();
    return true;
}

// Reads the value at a path as a double, whichever of the three number types it is stored in. A
// string that looks like a number is not converted and gives false. When the path leads to no
// value, outValue keeps what it held, so callers must look at the result first.
bool NumberAt(const umessage& inRecord, const std::string& inPath, double& outValue) {
    const umessage* holder = nullptr;
    ustring name;
    uint64_t index = 0;
    int32_t type = 0;
    if (!ValueAt(inRecord, inPath, holder, name, index, type))
        return false;
    switch (type) {
    case umessage_details::type_double:
        return holder->get_double(name, index, outValue);
    case umessage_details::type_int: {
        int n = 0;
        const bool ok = holder->get_int(name, index, n);
        outValue = n;
        return ok;
    }
    case umessage_details::type_int64: {
        int64_t n = 0;
        const bool ok = holder->get_int64(name, index, n);
        // A double holds whole numbers exactly only up to 2^53, so larger 64-bit values are
        // rounded here.
        outValue = double(n);
        return ok;
    }
    default:
        return false;
    }
}

void WriteProperties(XmpPacket& ioXmp, const std::string& inItem, const std::string& inPrefix,
                     const GWG_Approval::Properties& inProperties) {
    // The map hands out its entries in byte order of the names, so the fields are written in that
    // order. A value of a type that anyToXMPText does not know is still written, as an empty text.
    for (const auto& [name, value] : inProperties)
        ioXmp.set(xmpns::kGWGProofing, XmpPacket::Field(inItem, inPrefix, name),
                  GWG_Approval::anyToXMPText(value));
}

// Appends an empty struct to the ordered array (made when missing) and
// gives the new item's path.
std::string AppendStructItem(XmpPacket& ioXmp, const char* inNs, const std::string& inArray) {
    if (!ioXmp.has(inNs, inArray))
        ioXmp.setSeq(inNs, inArray);
    // Items count from 1, and the length is found by probing until an item is missing. With two
    // items present, 1 and 2 are found and 3 is not, so count ends at 2 and the new struct becomes
    // item 3.
    uint64_t count = 0;
    while (ioXmp.has(inNs, XmpPacket::Item(inArray, count + 1)))
        ++count;
    const std::string item = XmpPacket::Item(inArray, count + 1);
    ioXmp.setStruct(inNs, item);
    return item;
}

} // namespace

// Adds one more approval after those already in the packet, so earlier approvals stay. An XmpError
// leaves here as a std::runtime_error with the same message.
void AXMPMetaDataCollector::setGWGApproval(const GWG_Approval& inApproval) {
    try {
        // The field paths below are built with the prefix that the registration returns, not with
        // the literal passed in, so they follow whatever prefix is in force for the namespace.
        const std::string prefix = XmpPacket::registerNamespace(xmpns::kGWGProofing, "gwg-spt");
        const std::string item = AppendStructItem(mXmp, xmpns::kGWGProofing, "ProofingApprovals");
        WriteProperties(mXmp, item, prefix, inApproval.approvalProperties());
        // The device list is an array nested inside the approval just added. AppendStructItem
        // makes it at the first device, so an approval without devices gets no such array.
        const std::string devices = XmpPacket::Field(item, prefix, "ProofingDevices");
        for (const GWG_Approval::Properties& device : inApproval.proofingDevices())
            WriteProperties(mXmp, AppendStructItem(mXmp, xmpns::kGWGProofing, devices), prefix,
                            device);
    } catch (const XmpError& e) {
        throw std::runtime_error(e.what());
    }
}

// Copies one ticket value into the packet as text, choosing the text form by the stored type. When
// the path leads to no value or to a type not handled here, nothing is written and a property
// already in the packet keeps its value.
void AXMPMetaDataCollector::setAdTicketProperty(const char* inNs, const std::string& inName,
                                                const umessage& inTicket,
                                                const std::string& inPath) {
    const umessage* holder = nullptr;
    ustring name;
    uint64_t index = 0;
    int32_t type = 0;
    if (!ValueAt(inTicket, inPath, holder, name, index, type))
        return;
    std::string text;
    switch (type) {
    case umessage_details::type_string: {
        ustring value;
        holder->get_string(name, index, value);
        text = value.str();
        break;
    }
    case umessage_details::type_double:
    case umessage_details::type_int:
    case umessage_details::type_int64: {
        // NumberAt resolves the path a second time. Its result can go unchecked for the type,
        // since these three cases are the very ones it accepts.
        double value = 0;
        NumberAt(inTicket, inPath, value);
        text = xmpvalue::FormatAdTicketNumber(value);
        break;
    }
    case umessage_details::type_bool: {
        bool value = false;
        holder->get_bool(name, index, value);
        text = value ? "true" : "false";
        break;
    }
    default:
        return;
    }
    mXmp.set(inNs, inName, text);
}

// Fills the packet from a ticket: a table of plain copies first, then the values that have to be
// derived, namely colour, print size and bleed.
void AXMPMetaDataCollector::setGWGAdTicket(const umessage& inTicket) {
    XmpPacket::registerNamespace(xmpns::kAdsML, "adsml-at");
    XmpPacket::registerNamespace(xmpns::kGWGJobTicket, "gwg-at");
    XmpPacket::registerNamespace(xmpns::kTessarinJobTicket, "corvalen-at");
    // Every path below names destinations[0], so the ticket must have exactly one destination.
    // With none, or with two or more, no property is written, although the namespaces are already
    // registered.
    uint64_t destinations = 0;
    if (!inTicket.value_count("destinations", destinations) || destinations != 1)
        return;
    mXmp.set(xmpns::kAdsML, "Profile", "GWG_v1.1_AD");

    struct Row {
        const char* ns;
        const char* name;
        const char* path;
    };
    // Indexes in the paths count from 0, so publication[1], publisher[1] and section[1] take the
    // second value of their field. A field with a single value leaves the property unwritten.
    static const Row kRows[] = {
        {xmpns::kAdsML, "IssueName", "destinations[0]/userFields/InsN/value"},
        {xmpns::kAdsML, "PrimaryMaterialsID", "destinations[0]/userFields/PdKy/value"},
        {xmpns::kAdsML, "BuyerName", "destinations[0]/userFields/BYNm/value"},
        {xmpns::kAdsML, "CreatorName", "destinations[0]/userFields/CRNm/value"},
        {xmpns::kAdsML, "PrepressName", "destinations[0]/userFields/PPNm/value"},
        {xmpns::kAdsML, "PrepressContact", "destinations[0]/userFields/PPCt/value"},
        {xmpns::kAdsML, "PrepressTelephone", "destinations[0]/userFields/PhNo/value"},
        {xmpns::kAdsML, "PrepressEmail", "destinations[0]/userFields/PPEm/value"},
        {xmpns::kAdsML, "PrepressFax", "destinations[0]/userFields/PPFx/value"},
        {xmpns::kAdsML, "AdvertiserName", "destinations[0]/userFields/ACNm/value"},
        {xmpns::kAdsML, "AdvertisedProduct", "destinations[0]/userFields/APro/value"},
        {xmpns::kAdsML, "ProductDescription", "destinations[0]/userFields/Capt/value"},
        {xmpns::kAdsML, "Remarks", "destinations[0]/userFields/Cmts/value"},
        {xmpns::kGWGJobTicket, "HardProofSent", "destinations[0]/userFields/Hard/value"},
        {xmpns::kGWGJobTicket, "Change", "destinations[0]/userFields/Rpla/value"},
        {xmpns::kAdsML, "SellerPlacementID", "destinations[0]/userFields/BkNo/value"},
        {xmpns::kAdsML, "Publication", "destinations[0]/publication[1]"},
        {xmpns::kAdsML, "FirstPublication", "destinations[0]/userFields/RnDt/value"},
        {xmpns::kGWGJobTicket, "RepeatDates", "destinations[0]/userFields/1RDt/value"},
        {xmpns::kGWGJobTicket, "PartVersion", "destinations[0]/userFields/GVer/value"},
        {xmpns::kGWGJobTicket, "Destination", "destinations[0]/publisher[1]"},
        {xmpns::kTessarinJobTicket, "Section", "destinations[0]/section[1]"},
    };
    for (const Row& row : kRows)
        setAdTicketProperty(row.ns, row.name, inTicket, row.path);

    // The ticket's own style, else its destination's.
    ustring style;
    // The destination is asked only when the ticket has no style string of its own. Item 0 is
    // known to exist, because the count was checked to be 1 above.
    const bool hasStyle = (inTicket.contains("style", umessage_details::type_string, 0) &&
                           inTicket.get_string("style", 0, style)) ||
                          inTicket.message_at("destinations", 0).get_string("style", 0, style);
    if (hasStyle) {
        const std::string s = style.str();
        // Only the four listed words are told apart. Any other style text, an empty one included,
        // becomes "Color".
        const char* colour = s == "mono"                                        ? "BW"
                             : (s == "spot" || s == "hifi" || s == "multispot") ? "Spot"
                                                                                : "Color";
        mXmp.set(xmpns::kAdsML, "Color", colour);
    }

    // Only inches are kept; any other unit is switched to millimetres. The switch is made on the
    // member, so it stays in force after this call.
    const bool inches = mUnit.unit() == UUnits::kInches;
    if (!inches)
        mUnit.set_unit(UUnits::kMillimetres);
    const char* word = inches ? "inches" : "mm";
    mXmp.set(xmpns::kAdsML, "PrintWidthUnit", word);
    mXmp.set(xmpns::kAdsML, "PrintHeightUnit", word);
    // Lengths are divided by the points in one unit: 612 points / 72 gives 8.5 inches, and 595.276
    // points / (72 / 25.4) gives about 210 mm.
    const double pointsPerUnit = inches ? 72.0 : 72.0 / 25.4;
    double length = 0;
    // Width and height are independent: a missing one is left out and the other is still written.
    // The unit words above are set in either case.
    if (NumberAt(inTicket, "destinations[0]/width", length))
        mXmp.set(xmpns::kAdsML, "PrintWidthValue",
                 xmpvalue::FormatAdTicketNumber(length / pointsPerUnit));
    if (NumberAt(inTicket, "destinations[0]/depth", length))
        mXmp.set(xmpns::kAdsML, "PrintHeightValue",
                 xmpvalue::FormatAdTicketNumber(length / pointsPerUnit));
    setAdTicketProperty(xmpns::kAdsML, "PrintFixedArea", inTicket, "destinations[0]/namedSize");

    double bleed = 0;
    // One non-zero value among the first two is enough. For bleed values 0 and 9 the first test
    // fails and the second succeeds; when the first is non-zero the second is not read.
    const bool bleedSet =
        (NumberAt(inTicket, "destinations[0]/bleed[0]", bleed) && !(bleed == 0)) ||
        (NumberAt(inTicket, "destinations[0]/bleed[1]", bleed) && !(bleed == 0));
    // Without bleed the property is not written at all, rather than written as "false".
    if (bleedSet)
        mXmp.set(xmpns::kAdsML, "Bleed", "true");
}
