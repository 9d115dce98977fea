// The colour-conversion state stack: push, pop and the row setters.
#include "Gfx/Gfx_Core/SPdfColorConvLevel.h"

#include "Resource/Color/Color_Converter/LPdfColorConverter.h"

// Keeps the stack as a linked list whose head is the caller's own pointer: a push links a copied
// level in front and moves the pointer to it, and a pop frees that level and moves the pointer
// back. The setters write into the level they are given, so a change made after a push goes away
// with the matching pop. A row number passes through one lookup that answers null for anything but
// 0 and 1, and the setters then leave the level as it was.
void PushColorConvLevel(SPdfColorConvLevel*& ioStack) {
    if (ioStack == nullptr)
        return;
    auto* level = new SPdfColorConvLevel(ioStack->mConverter);
    // The black-only flag is copied with the rest: the colour in force stays
    // black-only after q, and the small-text rule needs to know.
    for (int row = 0; row < 2; ++row)
        level->mRows[row] = ioStack->mRows[row];
    level->mOlder = ioStack;
    ioStack = level;
}

void PopColorConvLevel(SPdfColorConvLevel*& ioStack) {
    if (ioStack == nullptr || ioStack->mOlder == nullptr)
        return;
    // The link is read before the delete, since the level that holds it is freed there.
    SPdfColorConvLevel* older = ioStack->mOlder;
    delete ioStack;
    ioStack = older;
}

// With three levels above the base this pops three times and stops where mOlder is null, so the
// caller's base level is not freed.
void PopColorConvLevelsToBase(SPdfColorConvLevel*& ioStack) {
    while (ioStack != nullptr && ioStack->mOlder != nullptr)
        PopColorConvLevel(ioStack);
}

namespace {
SPdfColorConvRow* Row(SPdfColorConvLevel& ioLevel, uint8_t inRow) {
    return inRow < 2 ? &ioLevel.mRows[inRow] : nullptr;
}
} // namespace

void SetColorConvData(SPdfColorConvLevel& ioLevel, uint8_t inRow,
                      std::shared_ptr<LPdfColorConvData> inData) {
    if (SPdfColorConvRow* row = Row(ioLevel, inRow))
        row->mConvData = std::move(inData);
}

void SetBlackOnlyConvData(SPdfColorConvLevel& ioLevel, uint8_t inRow,
                          std::shared_ptr<LPdfColorConvData> inData) {
    if (SPdfColorConvRow* row = Row(ioLevel, inRow))
        row->mBlackOnlyConvData = std::move(inData);
}

void SetConvertedColour(SPdfColorConvLevel& ioLevel, uint8_t inRow, const PdfDoubles& inComponents,
                        const std::string& inName) {
    if (SPdfColorConvRow* row = Row(ioLevel, inRow)) {
        row->mConvertedColor = inComponents;
        row->mColorSpaceName = inName;
    }
}

void SetBlackOnlyColour(SPdfColorConvLevel& ioLevel, uint8_t inRow,
                        const PdfDoubles& inComponents) {
    if (SPdfColorConvRow* row = Row(ioLevel, inRow))
        row->mBlackOnlyColor = inComponents;
}

void SetBlackOnlyFlag(SPdfColorConvLevel& ioLevel, uint8_t inRow, bool inFlag) {
    if (SPdfColorConvRow* row = Row(ioLevel, inRow))
        row->mBlackOnly = inFlag;
}
