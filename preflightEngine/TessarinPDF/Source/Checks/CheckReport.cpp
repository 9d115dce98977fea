/*
 * Turns a finished problem list into fields of the report message. WriteFixReport writes the
 * problems first, then the names of images that need work, and the verdict last. Records that have
 * a header are set aside by that header, so each top-level entry is written together with its
 * items.
 */
#include "Checks/CheckReport.h"

#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/ProblemEntry.h"

#include <memory>
#include <set>

namespace {

// One string element per name, in the set's order.
bool AppendNames(umessage& ioInfo, const char* inField, const std::set<ustring>& inNames) {
    for (const ustring& name : inNames)
        ioInfo.append<ustring>(inField, umessage_details::type_string, name, true);
    // An empty set appends nothing, and the answer tells the caller so.
    return !inNames.empty();
}

} // namespace

void WriteProblemsReport(const ProblemList& inProblems, umessage& ioReport) {
    // Both containers hold plain pointers into the problem list, which must stay unchanged until
    // the entries are written. Records H, A (header H) and B give the top level H, B and the items
    // H: A.
    ProblemItemMap items;
    std::vector<const ProblemRecord*> topLevel;
    for (const auto& record : inProblems.records()) {
        if (record->header() != nullptr)
            items[record->header()].push_back(record.get());
        else
            topLevel.push_back(record.get());
    }
    for (const ProblemRecord* record : topLevel) {
        auto entry = std::make_shared<umessage>();
        ProblemRecord::ObjectSet collected;
        WriteProblemReport(*entry, *record, items, collected);
        // A group header without objects of its own names those of its
        // items.
        if (!entry->has_field("assoc"))
            for (const any_ptr::AbstractPtrHolder* holder : ObjectsInReportOrder(collected))
                WriteAssocEntry(*entry, *holder);
        ioReport.append<umessage>("problems", umessage_details::type_message, entry, true);
    }
}

void WriteVerdictReport(const ProblemList& inProblems, bool inForceOnHold, umessage& ioReport) {
    // A run that asks for a soft proof has no faults of its own: the closing
    // results record "NeedsSoftProof" only when nothing else is a fault.
    const bool softProof = inProblems.FindProblem(checkid::NeedsSoftProof, 0) != nullptr;
    auto verdict = std::make_shared<umessage>();
    verdict->append<bool>("hasFaults", umessage_details::type_bool,
                          !softProof && inProblems.HasProblemAtLeast(4));
    verdict->append<bool>("needFixes", umessage_details::type_bool, inProblems.HasFixesRequired());
    verdict->append<bool>("needSoftProof", umessage_details::type_bool, softProof);
    verdict->append<bool>("forceOnHold", umessage_details::type_bool, inForceOnHold);
    // Append adds to a field, so an earlier verdict has to go first.
    ioReport.erase("checkReport");
    ioReport.append<umessage>("checkReport", umessage_details::type_message, verdict);
}

void WriteFixReport(AJobChecker& inChecker, umessage& ioReport) {
    const ProblemList& problems = inChecker.Problems();
    WriteProblemsReport(problems, ioReport);
    umessage fixInfo;
    const bool reseparate =
        AppendNames(fixInfo, "images_to_reseparate", inChecker.ImagesToReseparate());
    // Both lists are filled before the test below; calling this inside the || would skip it
    // whenever the first set has names.
    const bool blackImages = AppendNames(fixInfo, "black_cmyk_images", inChecker.BlackCMYKImages());
    if (reseparate || blackImages)
        ioReport.add_message_copy("fix_info", fixInfo);
    WriteVerdictReport(problems, inChecker.ForceOnHold(), ioReport);
}
