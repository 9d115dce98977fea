// The ticket model's grouping served by the preflight engine. The tickets
// sit above the engine and know it only through their grouping factory; the
// engine knows nothing of the tickets. This layer, above both, fills the
// factory: each grouping call creates the registered engine of the type the
// model asks for ("pdf") with the model's context and hands its
// single-destination tickets to the engine's groupDestinations.
#pragma once

// Registers the factory (start-up, after the engine is registered). A type
// without a registered engine creates none, so the model keeps each
// destination on its own.
void registerEngineGrouping();
