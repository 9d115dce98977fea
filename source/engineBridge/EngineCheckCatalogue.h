// The check catalogue of the mech-spec queries served by the preflight
// engine. The server synchronisation sits below the engine and reads the
// server's generic check columns through MechSpecCheckCatalogue; this layer,
// above both, answers it from the engine's legacy check codes and problem
// descriptions.
#pragma once

#include "tsdb/source/sync/MechSpecSettings.h"

#include <memory>

class ProblemDescriptionTable;

// The catalogue over a description table (not owned; it must outlive the
// catalogue). Without a table every check is without description.
std::shared_ptr<const MechSpecCheckCatalogue>
makeEngineCheckCatalogue(const ProblemDescriptionTable* descriptions);

// Registers the catalogue of the "pdf" engine's descriptions (start-up,
// after the engine is initialised). Without the engine nothing is
// registered and the mech specs' generic columns are ignored (logged).
void registerEngineCheckCatalogue();
