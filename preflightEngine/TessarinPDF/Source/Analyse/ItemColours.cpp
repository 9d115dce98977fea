// The fill and stroke colours of text and vector items: registered in the
// structure's colour list and linked to the item.
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/PageItemFacts.h"
#include "Gfx/FMGraphicState.h"

void ItemFactsHandlers::UseColours(BPageItem& ioItem, const std::string& inPath,
                                   FM::GraphicState& ioTracker, BColourSpace* inFillRecord,
                                   BColourSpace* inStrokeRecord) {
    BDocumentStructure& structure = GetStructure();
    const ustring location(inPath);
    // The state's values are copied before a pattern's cell is walked: the
    // walk pushes and pops states of its own.
    const bool fillOverprint = ioTracker.topState().fillOverprint;
    const bool strokeOverprint = ioTracker.topState().strokeOverprint;
    const auto mode = static_cast<uint32_t>(ioTracker.topState().overprintMode);
    const FM::GraphicState::Color fill = ioTracker.GetFillColor();
    const FM::GraphicState::Color stroke = ioTracker.GetStrokeColor();
    if (inFillRecord != nullptr) {
        ioItem.fillColour =
            structure.UseColour(inFillRecord, fill.components.Get(), fill.patternName,
                                fillOverprint, location, ioTracker, this);
        if (ioItem.fillColour != nullptr && fillOverprint) {
            ioItem.fillOverprint = true;
            ioItem.overprintMode = mode;
        }
    }
    if (inStrokeRecord != nullptr) {
        ioItem.strokeColour =
            structure.UseColour(inStrokeRecord, stroke.components.Get(), stroke.patternName,
                                strokeOverprint, location, ioTracker, this);
        if (ioItem.strokeColour != nullptr && strokeOverprint) {
            ioItem.strokeOverprint = true;
            ioItem.overprintMode = mode;
        }
    }
}
