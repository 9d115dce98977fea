// Where the preflight engine plugs into the ticket model's grouping. The
// application registers a factory that creates its engine by type ("pdf");
// the model creates one per grouping call, asks it for groups of indices
// into the single-destination tickets it passes, and destroys it.
#pragma once

#include "ticketHandling/EffectiveProfile.h"

#include <functional>
#include <memory>
#include <vector>

class DestinationGroupingEngine {
  public:
    virtual ~DestinationGroupingEngine() = default;
    // Clears groups and fills it with groups of indices into tickets.
    virtual void groupDestinations(const std::vector<WEffectiveProfileT>& tickets,
                                   std::vector<std::vector<int>>& groups) = 0;
};

// Creates the engine of a type with a context message; null when the type
// is not known.
using GroupingEngineFactory = std::function<std::unique_ptr<DestinationGroupingEngine>(
    const ustring& type, const umessage& context)>;

// Replaces the process-wide factory (null: no engine can be created).
void registerGroupingEngineFactory(GroupingEngineFactory factory);
std::unique_ptr<DestinationGroupingEngine> createGroupingEngine(const ustring& type,
                                                                const umessage& context);
