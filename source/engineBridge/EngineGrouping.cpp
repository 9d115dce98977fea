/*
 * Lets the ticket model group destinations through a preflight engine. The registered factory
 * creates an engine for the type and context it is given and wraps it; the wrapper owns that
 * engine, turns the profiles into tickets and has the engine fill the groups.
 */
#include "engineBridge/EngineGrouping.h"

#include "PreflightEngine.h"
#include "ticketHandling/GroupingEngine.h"

#include <memory>
#include <vector>

namespace {

class PreflightGroupingEngine : public DestinationGroupingEngine {
  public:
    explicit PreflightGroupingEngine(std::unique_ptr<PEPreflightEngine> engine)
        : mEngine(std::move(engine)) {}

    void groupDestinations(const std::vector<WEffectiveProfileT>& tickets,
                           std::vector<std::vector<int>>& groups) override {
        // The wrappers share the tickets' messages: nothing is copied.
        const std::vector<WTicketT> shared(tickets.begin(), tickets.end());
        mEngine->groupDestinations(shared, groups);
    }

  private:
    std::unique_ptr<PEPreflightEngine> mEngine;
};

} // namespace

void registerEngineGrouping() {
    registerGroupingEngineFactory(
        [](const ustring& type,
           const umessage& context) -> std::unique_ptr<DestinationGroupingEngine> {
            std::unique_ptr<PEPreflightEngine> engine(CreatePreflightEngine(type, &context));
            // Tested before wrapping, because groupDestinations uses the engine without a null
            // check.
            if (!engine)
                return nullptr;
            return std::make_unique<PreflightGroupingEngine>(std::move(engine));
        });
}
