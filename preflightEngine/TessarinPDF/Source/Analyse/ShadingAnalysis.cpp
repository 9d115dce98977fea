// Shading analysis: one record per shading dictionary with its type, its
// colour space and sample colours taken along its function.
#include "Analyse/BDocumentStructure.h"

#include "Analyse/BShading.h"

BShading* BDocumentStructure::AddShading(const std::shared_ptr<LPdfShading>&, FM::GraphicState&,
                                         PageAnalysisHandlers*) {
    return nullptr;
}
