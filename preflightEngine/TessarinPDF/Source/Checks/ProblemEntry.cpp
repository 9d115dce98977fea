/*
 * Turns a problem record into a message entry for the check report: its key, severity, display
 * text, associated objects, extra data and setting sources. A record with group items is written
 * recursively, each item becoming a nested "sub" entry built the same way. One set of collected
 * objects is passed through the whole recursion, so after the outermost call it also holds the
 * objects of the nested items.
 */
#include "Checks/ProblemEntry.h"

#include "Settings/CheckSettingValues.h"
#include "utils/string/ucomposed_string.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The kind word of an object in "assoc"; null for a type the report does
// not name.
const char* ObjectWord(const std::type_info& inType) {
    // The holder reports the exact type it was made for, so a derived type does not match through
    // its base; that is why BImageItem is named beside BPageItem.
    if (inType == typeid(BColour))
        return "colour";
    if (inType == typeid(BColourSpace))
        return "colourspace";
    if (inType == typeid(BFont))
        return "font";
    if (inType == typeid(BPageItem) || inType == typeid(BImageItem))
        return "pageItem";
    return nullptr;
}

// The display text: a plain string when the composed text has no argument,
// else the composed record.
void WriteDescription(umessage& ioEntry, const ProblemRecord& inRecord) {
    umessage composed;
    inRecord.FormatItem().to_umessage(composed);
    if (composed.size() == 1 && composed.has_field("t")) {
        ustring text;
        composed.get_string("t", 0, text);
        ioEntry.add_string("desc", text);
        return;
    }
    ioEntry.append<umessage>("desc", umessage_details::type_message,
                             std::make_shared<umessage>(std::move(composed)));
}

// One "loc" element per source of a known kind; "data" names the
// destination, PDF level, PDF/X level or standard.
void WriteSources(umessage& ioEntry, const std::vector<SettingSource>& inSources) {
    for (const SettingSource& source : inSources) {
        // Both this test and the "data" test below rely on the order of the kind constants: those
        // from kSourceDestination up to kSourceStandard carry a text.
        if (source.kind < kSourceStyle || source.kind > kSourceStandard)
            continue;
        auto element = std::make_shared<umessage>();
        element->add_string("what", SettingSourceWord(source.kind));
        if (source.kind >= kSourceDestination)
            element->add_string("data", source.text);
        ioEntry.append<umessage>("loc", umessage_details::type_message, element, true);
    }
}

} // namespace

const char* ProblemSeverityWord(int32_t inSeverity) {
    switch (inSeverity) {
    case 1:
        return "ignore";
    case 2:
        return "note";
    case 3:
        return "warn";
    case 4:
        return "fault";
    default:
        return nullptr;
    }
}

void WriteAssocEntry(umessage& ioEntry, const any_ptr::AbstractPtrHolder& inObject) {
    auto element = std::make_shared<umessage>();
    if (const char* word = ObjectWord(inObject.type()))
        element->add_string("what", word);
    // Written even when the type has no word. It is the image number for an image, and -1 when the
    // holder points at nothing.
    element->append<int>("id", umessage_details::type_int, inObject.number());
    ioEntry.append<umessage>("assoc", umessage_details::type_message, element);
}

std::vector<const any_ptr::AbstractPtrHolder*>
ObjectsInReportOrder(const ProblemRecord::ObjectSet& inObjects) {
    std::vector<const any_ptr::AbstractPtrHolder*> out;
    // The pointers are borrowed from the set and stay valid only while its holders do.
    out.reserve(inObjects.size());
    for (const auto& entry : inObjects)
        out.push_back(entry.second.get());
    // Numbers can coincide between types, such as font 4 and colour 4, so the type name decides
    // ties. Objects equal in both keep the set's order.
    std::stable_sort(out.begin(), out.end(), [](const auto* a, const auto* b) {
        if (a->number() != b->number())
            return a->number() < b->number();
        return std::strcmp(a->type().name(), b->type().name()) < 0;
    });
    return out;
}

void WriteProblemReport(umessage& ioEntry, const ProblemRecord& inRecord,
                        const ProblemItemMap& inItems, ProblemRecord::ObjectSet& ioCollected) {
    ioEntry.set_what(inRecord.key());
    if (const char* severity = ProblemSeverityWord(inRecord.severity()))
        ioEntry.add_string("sev", severity);
    if (inRecord.fix() != 0)
        ioEntry.append<bool>("fix", umessage_details::type_bool, true);
    WriteDescription(ioEntry, inRecord);
    const ProblemDetails& details = inRecord.details();
    // The flag decides, not the value, so a sort value of 0 is still written.
    if (details.hasSortValue)
        ioEntry.append<double>("sort", umessage_details::type_double, details.sortValue);
    // An object already collected keeps its first holder. The clone copies the holder, not the
    // object, so the collected set may outlive the record but not the analysis model.
    for (const auto& [key, holder] : inRecord.objects())
        if (ioCollected.find(key) == ioCollected.end())
            ioCollected.emplace(key, holder->clone());
    for (const any_ptr::AbstractPtrHolder* holder : ObjectsInReportOrder(inRecord.objects()))
        WriteAssocEntry(ioEntry, *holder);
    if (!inRecord.info().empty())
        ioEntry.add_message_copy("info", inRecord.info());
    if (!details.tooltip.text.empty()) {
        auto tooltip = std::make_shared<umessage>();
        details.tooltip.to_umessage(*tooltip);
        ioEntry.append<umessage>("tooltip", umessage_details::type_message, tooltip);
    }
    if (details.extra)
        ioEntry.add_message_copy("extra", *details.extra);
    // Items are found by the record's address, so a copy of the record would find none. The
    // recursion ends at records without an entry; a record must never be reachable from itself.
    const auto items = inItems.find(&inRecord);
    if (items != inItems.end()) {
        for (const ProblemRecord* item : items->second) {
            auto entry = std::make_shared<umessage>();
            WriteProblemReport(*entry, *item, inItems, ioCollected);
            ioEntry.append<umessage>("sub", umessage_details::type_message, entry);
        }
    }
    WriteSources(ioEntry, inRecord.sources());
}
