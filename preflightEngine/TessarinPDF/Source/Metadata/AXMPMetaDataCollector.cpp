/*
 * Maps engine records to XMP properties of one in-memory packet and back. A caller parses a packet
 * into mXmp, reads or changes it through the get and set methods, and serialises it again.
 * setCorvalenMetadata stores the ticket as nested structs, for which writeDestination turns record
 * fields into text leaves, and stores problems and history as JSON strings. getCorvalenMetadata
 * walks the same paths, and readDestination chooses a kind for the text again, so a change to a
 * path or text form concerns both sides. Parsing and reading report failure as false; the write
 * methods differ in which exceptions they let through.
 */
#include "Metadata/AXMPMetaDataCollector.h"

#include "Metadata/XmpNamespaces.h"
#include "utils/log/Logger.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <map>
#include <optional>
#include <sstream>

namespace {

using namespace xmpvalue;

// The root struct is addressed by this bare name; paths below it are built with XmpPacket::Field
// and the registered prefix.
const char kRoot[] = "metadata";

// The four destination fields written as a code and a name.
bool IsCodeNameField(const std::string& inName) {
    // writeDestination splits such a field into two leaves, and readDestination joins them again.
    // The same four names stand in the closing loop of readDestination, so a new one has to be
    // added there too.
    return inName == "country" || inName == "publisher" || inName == "publication" ||
           inName == "section";
}

// Values of any other destination field joined by ",", "[...]" around more
// than one.
std::string JoinValues(const umessage& inRecord, const ustring& inName,
                       const umessage::dyn_array& inField) {
    // Two strings "a" and "b" give "[a,b]", a single "a" stays "a". A single value of a kind not
    // handled below gives an empty text, which writeDestination does not write.
    std::vector<std::string> pieces;
    const uint64_t count = inField.size();
    for (uint64_t i = 0; i < count; ++i) {
        switch (inField.type()) {
        case umessage_details::type_string: {
            ustring s;
            inRecord.get_string(inName, i, s);
            pieces.push_back(s.str());
            break;
        }
        case umessage_details::type_double: {
            double d = 0;
            inRecord.get_double(inName, i, d);
            pieces.push_back(FormatNumber(d));
            break;
        }
        case umessage_details::type_int: {
            int n = 0;
            inRecord.get_int(inName, i, n);
            pieces.push_back(FormatNumber(n));
            break;
        }
        case umessage_details::type_int64: {
            int64_t n = 0;
            inRecord.get_int64(inName, i, n);
            pieces.push_back(FormatNumber(double(n)));
            break;
        }
        case umessage_details::type_bool: {
            bool b = false;
            inRecord.get_bool(inName, i, b);
            pieces.push_back(b ? "true" : "false");
            break;
        }
        default:
            break; // other kinds are not written
        }
    }
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i)
        text += (i > 0 ? "," : "") + pieces[i];
    // The brackets depend on the number of values in the record, not on the pieces collected.
    // readDestination tells a list from a single value by them.
    if (count > 1)
        text = "[" + text + "]";
    return text;
}

// The type tag has to agree with the template argument. inArray is set where several values gather
// under one name, such as the code and title of a publisher.
void AppendString(umessage& ioRecord, const std::string& inName, const std::string& inValue,
                  bool inArray = false) {
    ioRecord.append<ustring>(ustring(std::string_view(inName)), umessage_details::type_string,
                             ustring(inValue), inArray);
}

// Appends a new record copied from inValue, so callers can pass a local that goes out of scope
// afterwards.
void AppendRecord(umessage& ioRecord, const std::string& inName, const umessage& inValue,
                  bool inArray) {
    ioRecord.append<umessage>(ustring(std::string_view(inName)), umessage_details::type_message,
                              std::make_shared<umessage>(inValue), inArray);
}

} // namespace

// The unit is kept for unit(); no method below converts a length with it.
AXMPMetaDataCollector::AXMPMetaDataCollector(const UUnits& inUnit) : mUnit(inUnit.unit()) {}

AXMPMetaDataCollector::~AXMPMetaDataCollector() = default;

bool AXMPMetaDataCollector::SetMetadataFromString(const char* inBytes, size_t inLength) {
    // Nothing thrown by the parser gets past this method. ReadDocumentInfo relies on the false
    // result to mark the packet as invalid.
    try {
        mXmp.parse(inBytes, inLength);
        return true;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("AXMPMetaDataCollector::SetMetadataFromString")
            << "Invalid XMP data : " << e.what();
    } catch (...) {
        TS_LOG_ERROR("AXMPMetaDataCollector::SetMetadataFromString") << "Invalid XMP data";
    }
    return false;
}

bool AXMPMetaDataCollector::SetMetadataFromString(const ustring& inPacket) {
    return SetMetadataFromString(inPacket.c_str(), inPacket.size());
}

void AXMPMetaDataCollector::GetMetadataAsString(ustring& outPacket) const {
    // Emptied first, so that a failing serialize() does not leave the caller with the text of an
    // earlier packet.
    outPacket = ustring();
    outPacket = ustring(std::string_view(mXmp.serialize()));
}

// Writes one destination as text leaves below inItemPath, which the caller has already made a
// struct. The kinds of the values are lost here; readDestination restores them from the field name
// and the shape of the text.
void AXMPMetaDataCollector::writeDestination(const std::string& inItemPath,
                                             const std::string& inPrefix,
                                             const umessage& inDestination) {
    for (const umessage::entry& entry : inDestination) {
        const std::string name = entry.first.str();
        const umessage::dyn_array& field = *entry.second;
        if (name == "exported")
            continue;
        // Value 0 is the code and value 1 the name: publisher with "P1" and "Morning" becomes
        // publisher_code = "P1" and publisher_name = "Morning". An empty part gets no leaf, and
        // readDestination puts an empty string back in its place. A field of another kind is
        // skipped.
        if (IsCodeNameField(name)) {
            if (field.type() != umessage_details::type_string)
                continue;
            ustring code, title;
            if (inDestination.get_string(entry.first, 0, code) && !code.empty())
                mXmp.set(xmpns::kTessarin, XmpPacket::Field(inItemPath, inPrefix, name + "_code"),
                         code.str());
            if (inDestination.get_string(entry.first, 1, title) && !title.empty())
                mXmp.set(xmpns::kTessarin, XmpPacket::Field(inItemPath, inPrefix, name + "_name"),
                         title.str());
            continue;
        }
        // Written only when true. A false value leaves no leaf, so the record read back has no
        // "ro" field at all.
        if (name == "ro") {
            bool ro = false;
            if (field.type() == umessage_details::type_bool &&
                inDestination.get_bool(entry.first, 0, ro) && ro)
                mXmp.set(xmpns::kTessarin, XmpPacket::Field(inItemPath, inPrefix, name), "true");
            continue;
        }
        std::string text;
        // Only the first nested record is written, in its JSON form; readDestination recognises it
        // by the braces.
        if (field.type() == umessage_details::type_message) {
            umessage first;
            if (inDestination.get_message_at(entry.first, 0, first))
                text = ToJson(first);
        } else {
            text = JoinValues(inDestination, entry.first, field);
        }
        if (!text.empty())
            mXmp.set(xmpns::kTessarin, XmpPacket::Field(inItemPath, inPrefix, name), text);
    }
}

// Removes the old properties first and then builds the new tree from the root down, making each
// struct or bag before anything is put into it.
void AXMPMetaDataCollector::setCorvalenMetadata(const umessage& inTicket, double inPrinterMarksSize,
                                                double inPrinterMarksOffset,
                                                const umessage& inProblems,
                                                const ustring& inVersion, const ustring& inDate,
                                                const std::vector<umessage>& inHistory) {
    try {
        // Paths use the prefix that registerNamespace returns, which need not be the suggested
        // one.
        const std::string prefix = XmpPacket::registerNamespace(xmpns::kTessarin, "corvalen");
        XmpPacket::registerNamespace(xmpns::kPdfX, "pdfx");
        // The first comment goes whether or not it is there; the ones after
        // it as long as they follow without a gap.
        mXmp.remove(xmpns::kPdfX, "MRVLcomment1");
        // With comments 1, 2, 3 and 5 in the packet, the loop removes 2 and 3, stops at the
        // missing 4 and leaves 5.
        for (int n = 2;; ++n) {
            const std::string comment = "MRVLcomment" + std::to_string(n);
            if (!mXmp.has(xmpns::kPdfX, comment))
                break;
            mXmp.remove(xmpns::kPdfX, comment);
        }
        // The whole tree goes before the ticket is looked at. This makes an empty ticket a plain
        // deletion, and it keeps leaves of the previous run from surviving beside the new ones.
        mXmp.remove(xmpns::kTessarin, kRoot);
        if (inTicket.empty())
            return;

        const auto field = [&](const std::string& inPath, const std::string& inName) {
            return XmpPacket::Field(inPath, prefix, inName);
        };
        mXmp.setStruct(xmpns::kTessarin, kRoot);
        mXmp.set(xmpns::kTessarin, field(kRoot, "TSVersion"), inVersion.str());
        mXmp.set(xmpns::kTessarin, field(kRoot, "date"), inDate.str());
        // The offset is written only together with a positive size, and getCorvalenMetadata looks
        // for it only when a size is there.
        if (inPrinterMarksSize > 0) {
            mXmp.set(xmpns::kTessarin, field(kRoot, "printerMarksSize"),
                     FormatNumber(inPrinterMarksSize));
            mXmp.set(xmpns::kTessarin, field(kRoot, "printerMarksOffset"),
                     FormatNumber(inPrinterMarksOffset));
        }

        const std::string ticket = field(kRoot, "ticket");
        mXmp.setStruct(xmpns::kTessarin, ticket);
        for (const char* name : {"operator", "local"}) {
            ustring value;
            // The type is checked first, so a value of another kind is left out of the packet.
            if (inTicket.contains(name, umessage_details::type_string, 0) &&
                inTicket.get_string(name, 0, value))
                mXmp.set(xmpns::kTessarin, field(ticket, name), value.str());
        }
        uint64_t destinations = 0;
        if (inTicket.contains("destinations", umessage_details::type_message, 0) &&
            inTicket.value_count("destinations", destinations) && destinations > 0) {
            const std::string bag = field(ticket, "destinations");
            mXmp.setBag(xmpns::kTessarin, bag);
            for (uint64_t i = 0; i < destinations; ++i) {
                // XMP array items count from 1 and record values from 0, so destination 0 goes to
                // item 1.
                const std::string item = XmpPacket::Item(bag, i + 1);
                mXmp.setStruct(xmpns::kTessarin, item);
                writeDestination(item, prefix, inTicket.message_at("destinations", i));
            }
        }

        uint64_t problems = 0;
        // inProblems is a wrapper whose "problems" field holds the actual records. A wrapper that
        // is not empty but lacks this field leaves an empty bag.
        if (!inProblems.empty()) {
            const std::string bag = field(kRoot, "problems");
            mXmp.setBag(xmpns::kTessarin, bag);
            if (inProblems.value_count("problems", problems))
                for (uint64_t i = 0; i < problems; ++i) {
                    umessage problem;
                    if (inProblems.get_message_at("problems", i, problem))
                        mXmp.appendItem(xmpns::kTessarin, bag, ToJson(problem));
                }
        }

        // Of 25 records the first 20 are written and the last five, the oldest, are dropped.
        if (!inHistory.empty()) {
            const std::string bag = field(kRoot, "history");
            mXmp.setBag(xmpns::kTessarin, bag);
            // The list starts with the newest record.
            for (size_t i = 0; i < inHistory.size() && i < kHistoryLimit; ++i)
                mXmp.appendItem(xmpns::kTessarin, bag, ToJson(inHistory[i]));
        }
    } catch (const XmpError& e) {
        // A toolkit error ends the writing and is only logged, so the caller gets no sign of it.
        // Exceptions of other types pass through.
        TS_LOG_ERROR("AXMPMetaDataCollector::setCorvalenMetadata") << e.what();
    }
}

// The reverse of writeDestination. XMP holds text only, so the kind of a value is chosen by its
// name or shape; the order of the branches below decides when both would match.
std::shared_ptr<umessage>
AXMPMetaDataCollector::readDestination(const std::string& inItemPath,
                                       const std::string& inPrefix) const {
    auto destination = std::make_shared<umessage>();
    // Leaves may come in any order, but the record needs the code at index 0 and the name at index
    // 1, so these parts wait here until the walk is over.
    std::map<std::string, std::string> held; // code and name fields, namedSize
    for (const XmpPacket::Leaf& leaf : mXmp.leaves(xmpns::kTessarin, inItemPath)) {
        if (leaf.ns != xmpns::kTessarin || leaf.value.empty())
            continue;
        const std::string value = Trim(leaf.value);
        // The last prefix in the path stands before the field's own name. With the prefix
        // "corvalen:", a path ending in "/corvalen:width" gives "width".
        const size_t at = leaf.path.rfind(inPrefix);
        const std::string name =
            at == std::string::npos ? leaf.path : leaf.path.substr(at + inPrefix.size());
        if (name.empty())
            continue;
        // "publication_code" splits into "publication" and "_code". Both halves must match, so
        // another name with an underscore goes on to the later branches. Testing this first also
        // keeps a title such as "[A]" as text instead of splitting it as a list.
        const size_t underscore = name.rfind('_');
        if ((underscore != std::string::npos && IsCodeNameField(name.substr(0, underscore)) &&
             (name.substr(underscore) == "_code" || name.substr(underscore) == "_name")) ||
            name == "namedSize") {
            held[name] = value;
        } else if (value.size() > 1 && value.front() == '[' && value.back() == ']') {
            // "[10,20,30]" becomes three doubles under one name. Empty pieces are skipped, so "[]"
            // adds no field.
            const std::string inner = value.substr(1, value.size() - 2);
            size_t start = 0;
            // When no comma is left, start moves to one past the end and the loop stops. The "<="
            // gives a text ending in a comma one more pass, with an empty piece.
            while (start <= inner.size()) {
                size_t comma = inner.find(',', start);
                if (comma == std::string::npos)
                    comma = inner.size();
                const std::string piece = inner.substr(start, comma - start);
                if (!piece.empty())
                    destination->append<double>(ustring(std::string_view(name)),
                                                umessage_details::type_double,
                                                ReadNumber(Trim(piece)), true);
                start = comma + 1;
            }
        } else if (value.size() > 1 && value.front() == '{' && value.back() == '}') {
            umessage nested;
            // Text in braces that is not valid JSON leaves the field out; it is not kept as a
            // string.
            if (FromJson(value, nested))
                AppendRecord(*destination, name, nested, false);
        } else if (name == "columns") {
            destination->append<int>(ustring(std::string_view(name)), umessage_details::type_int,
                                     ReadInteger(value));
        } else if (name == "depth" || name == "width" || name == "printerMarkOffset" ||
                   name == "printerMarkSize") {
            destination->append<double>(ustring(std::string_view(name)),
                                        umessage_details::type_double, ReadNumber(value));
        } else if (name == "exported" || name == "ro") {
            // Text other than exactly "true" reads as false.
            destination->append<bool>(ustring(std::string_view(name)), umessage_details::type_bool,
                                      value == "true");
        } else {
            // A field not named above comes back as text, even if it was a single number when
            // written. A new numeric field therefore needs its own branch.
            AppendString(*destination, name, value);
        }
    }
    // Both parts are appended even if one is empty, which keeps the positions fixed: a lone
    // publisher_name "Morning" gives "" and "Morning".
    for (const char* base : {"country", "publisher", "publication", "section"}) {
        const std::string code = held[std::string(base) + "_code"];
        const std::string title = held[std::string(base) + "_name"];
        if (code.empty() && title.empty())
            continue;
        AppendString(*destination, base, code, true);
        AppendString(*destination, base, title, true);
    }
    if (!held["namedSize"].empty())
        AppendString(*destination, "namedSize", held["namedSize"]);
    return destination;
}

// The false result has two meanings: no record in the packet, or one that could not be read.
// recordUnreadable() tells them apart. In both cases the printer-mark arguments keep the values
// the caller gave them.
bool AXMPMetaDataCollector::getCorvalenMetadata(std::vector<std::shared_ptr<umessage>>& outRecords,
                                                double& outPrinterMarksSize,
                                                double& outPrinterMarksOffset) {
    // Reset here so that the flag speaks of this call and not of an earlier one.
    mRecordUnreadable = false;
    try {
        const std::string prefix = XmpPacket::registerNamespace(xmpns::kTessarin, "corvalen");
        outRecords.clear();
        if (!mXmp.has(xmpns::kTessarin, kRoot))
            return false;
        const auto field = [&](const std::string& inPath, const std::string& inName) {
            return XmpPacket::Field(inPath, prefix, inName);
        };
        auto metadata = std::make_shared<umessage>();
        for (const char* name : {"TSVersion", "date"})
            if (auto value = mXmp.get(xmpns::kTessarin, field(kRoot, name)))
                AppendString(*metadata, name, *value);
        // The printer-mark values are handed out only with a record read
        // whole.
        std::optional<std::pair<double, double>> marks;
        if (auto size = mXmp.get(xmpns::kTessarin, field(kRoot, "printerMarksSize"))) {
            // A size without an offset counts as offset 0.
            marks.emplace(ReadNumber(*size), 0);
            if (auto offset = mXmp.get(xmpns::kTessarin, field(kRoot, "printerMarksOffset")))
                marks->second = ReadNumber(*offset);
        }

        const std::string ticketPath = field(kRoot, "ticket");
        if (mXmp.has(xmpns::kTessarin, ticketPath)) {
            umessage ticket;
            for (const char* name : {"operator", "local"})
                if (auto value = mXmp.get(xmpns::kTessarin, field(ticketPath, name)))
                    AppendString(ticket, name, *value);
            if (auto text = mXmp.get(xmpns::kTessarin, field(ticketPath, "userFields"))) {
                umessage userFields;
                if (FromJson(*text, userFields))
                    AppendRecord(ticket, "userFields", userFields, true);
            }
            const std::string bag = field(ticketPath, "destinations");
            // The walk ends at the first missing item, so no count is needed and a ticket without
            // destinations adds none.
            for (uint64_t i = 1; mXmp.has(xmpns::kTessarin, XmpPacket::Item(bag, i)); ++i)
                ticket.append<umessage>("destinations", umessage_details::type_message,
                                        readDestination(XmpPacket::Item(bag, i), prefix), true);
            AppendRecord(*metadata, "ticket", ticket, false);
        }

        const std::string problems = field(kRoot, "problems");
        for (uint64_t i = 1;; ++i) {
            auto text = mXmp.get(xmpns::kTessarin, XmpPacket::Item(problems, i));
            if (!text)
                break;
            // An item that is not valid JSON is skipped, and the walk goes on with the next one.
            umessage problem;
            if (FromJson(*text, problem))
                AppendRecord(*metadata, "problems", problem, true);
        }
        // Pushed before the history is read, because callers expect the last run at the front of
        // the list.
        outRecords.push_back(metadata);

        const std::string history = field(kRoot, "history");
        for (uint64_t i = 1;; ++i) {
            auto text = mXmp.get(xmpns::kTessarin, XmpPacket::Item(history, i));
            if (!text)
                break;
            auto record = std::make_shared<umessage>();
            if (!FromJson(*text, *record))
                continue;
            // A lone destination is taken out and appended again with the array flag, which gives
            // it the same form as the destinations appended for the last run. It is fetched before
            // the erase, which removes the field it comes from.
            std::shared_ptr<umessage> ticket;
            uint64_t count = 0;
            if (record->get_message_ptr("ticket", 0, ticket) && ticket &&
                ticket->value_count("destinations", count) && count == 1) {
                umessage only;
                if (ticket->get_message_at("destinations", 0, only)) {
                    ticket->erase("destinations");
                    AppendRecord(*ticket, "destinations", only, true);
                }
            }
            outRecords.push_back(record);
        }
        // Assigned after the last step that can throw, so a failed read does not change the
        // caller's values.
        if (marks) {
            outPrinterMarksSize = marks->first;
            outPrinterMarksOffset = marks->second;
        }
        return true;
    } catch (const std::exception& e) {
        // A toolkit failure, or leaves whose values cannot share one record
        // field (umessage refuses a second kind under one name).
        TS_LOG_ERROR("AXMPMetaDataCollector::getCorvalenMetadata") << e.what();
        // Records gathered before the failure are dropped too, so the caller does not take half a
        // history for a whole one.
        outRecords.clear();
        mRecordUnreadable = true;
        return false;
    }
}

void AXMPMetaDataCollector::setTitle(const ustring& inTitle) {
    try {
        XmpPacket::registerNamespace(xmpns::kDublinCore, "dc");
        mXmp.remove(xmpns::kDublinCore, "dc:title");
        mXmp.set(xmpns::kDublinCore, "title", inTitle.str());
    } catch (const XmpError&) {
        // This handler has to come first: the one for std::exception would catch toolkit errors as
        // well, and they are meant to reach the caller.
        throw;
    } catch (const std::exception&) {
        // Standard failures leave the title as it is.
    }
}

// Works on four flat properties, cleared first so that an empty record amounts to a deletion.
// Nothing is caught here, so toolkit errors reach the caller.
void AXMPMetaDataCollector::setThumbnail(const umessage& inThumbnail) {
    XmpPacket::registerNamespace(xmpns::kThumbnailImage, "xmpGImg");
    for (const char* name : {"format", "width", "height", "image"})
        mXmp.remove(xmpns::kThumbnailImage, name);
    if (inThumbnail.empty())
        return;
    // The size may be held as int, int64 or double, so the three getters are tried in turn. A
    // double is cut to its whole part, 255.9 to "255"; infinity and NaN are refused because they
    // have no integer value. With no usable number the text is empty.
    const auto number = [&](uint64_t inIndex) {
        int64_t n = 0;
        int i = 0;
        double d = 0;
        if (inThumbnail.get_int("size", inIndex, i))
            return std::to_string(i);
        if (inThumbnail.get_int64("size", inIndex, n))
            return std::to_string(n);
        if (inThumbnail.get_double("size", inIndex, d) && std::isfinite(d))
            return std::to_string(int64_t(d));
        return std::string();
    };
    ustring data;
    inThumbnail.get_string("data", 0, data);
    mXmp.set(xmpns::kThumbnailImage, "format", "JPEG");
    mXmp.set(xmpns::kThumbnailImage, "width", number(0));
    mXmp.set(xmpns::kThumbnailImage, "height", number(1));
    mXmp.set(xmpns::kThumbnailImage, "image", data.str());
}
