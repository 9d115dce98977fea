/*
 * Answers questions about checks from a problem description table: a legacy code gives a check
 * key, and the type of the key's description gives the check's kind. Registration fetches the pdf
 * engine's table and installs a catalogue over it, while the maker function builds one over any
 * table, null included. The catalogue's only state is its pointer to that table.
 */
#include "engineBridge/EngineCheckCatalogue.h"

#include "PreflightEngine.h"
#include "Settings/ProblemDescriptionTable.h"
#include "utils/log/Logger.h"

namespace {

class EngineCheckCatalogue : public MechSpecCheckCatalogue {
  public:
    explicit EngineCheckCatalogue(const ProblemDescriptionTable* descriptions)
        : mDescriptions(descriptions) {}

    // Needs no table, so keys can be had even from a catalogue built over null.
    ustring checkKeyAt(int code) const override {
        return ProblemDescriptionTable::legacyCodeName(code);
    }

    MechSpecCheckKind kindOf(const ustring& checkKey) const override {
        if (mDescriptions == nullptr)
            return MechSpecCheckKind::none;
        switch (mDescriptions->find(checkKey).type()) {
        case kDescriptionBoolean:
            return MechSpecCheckKind::boolean;
        case kDescriptionLimitsLow:
            return MechSpecCheckKind::limitsLow;
        case kDescriptionLimitsHigh:
            return MechSpecCheckKind::limitsHigh;
        case kDescriptionParameter:
            return MechSpecCheckKind::parameter;
        case kDescriptionStringParameter:
            return MechSpecCheckKind::stringParameter;
        case kDescriptionCombiningParameterLow:
            return MechSpecCheckKind::combiningParameterLow;
        // Any other description type gives the same answer as a missing table, so callers have a
        // single "no description" case to handle.
        default:
            return MechSpecCheckKind::none;
        }
    }

  private:
    const ProblemDescriptionTable* mDescriptions;
};

} // namespace

std::shared_ptr<const MechSpecCheckCatalogue>
makeEngineCheckCatalogue(const ProblemDescriptionTable* descriptions) {
    return std::make_shared<EngineCheckCatalogue>(descriptions);
}

void registerEngineCheckCatalogue() {
    const ProblemDescriptionTable* descriptions = GetEngineProblemDescriptions("pdf");
    // Returning here also leaves a catalogue registered earlier in place.
    if (descriptions == nullptr) {
        TS_LOG_WARN("registerEngineCheckCatalogue")
            << "the pdf engine has no problem descriptions: no check catalogue registered";
        return;
    }
    setMechSpecCheckCatalogue(makeEngineCheckCatalogue(descriptions));
}
