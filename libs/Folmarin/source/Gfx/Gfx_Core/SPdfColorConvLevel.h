// The colour converter's memory of what it last decided and wrote for the
// fill (row 0) and stroke (row 1) colour of one content stream, kept on a
// stack that follows the content's q and Q: each level holds, per row, the
// conversion data of the current colour space (and its black-only
// variant), the converted colour with its colour-space name, its black-only
// variant and whether the source colour uses black only. The base level
// belongs to the caller; every other level is made by a push and freed by a
// pop.
#pragma once

#include "Base/InlineVector.h"

#include <cstdint>
#include <memory>
#include <string>

class LPdfColorConvData;
class LPdfColorConverter;

struct SPdfColorConvRow {
    std::shared_ptr<LPdfColorConvData> mConvData;
    std::shared_ptr<LPdfColorConvData> mBlackOnlyConvData;
    PdfDoubles mConvertedColor;
    PdfDoubles mBlackOnlyColor;
    std::string mColorSpaceName;
    bool mBlackOnly = false;
};

struct SPdfColorConvLevel {
    explicit SPdfColorConvLevel(LPdfColorConverter* inConverter) : mConverter(inConverter) {}
    ~SPdfColorConvLevel() = default;
    SPdfColorConvLevel(const SPdfColorConvLevel&) = delete;
    SPdfColorConvLevel& operator=(const SPdfColorConvLevel&) = delete;

    LPdfColorConverter* mConverter;
    SPdfColorConvRow mRows[2];
    // The level saved by the matching q (owned by the stack); null at the base.
    SPdfColorConvLevel* mOlder = nullptr;
};

// q: a copy of the top level, black-only flags included, on top.
void PushColorConvLevel(SPdfColorConvLevel*& ioStack);
// Q: drops the top level; an unbalanced Q at the base is ignored.
void PopColorConvLevel(SPdfColorConvLevel*& ioStack);
// Drops every level above the base (q left open at the end of the content).
void PopColorConvLevelsToBase(SPdfColorConvLevel*& ioStack);

// Setters of one row (0 fill, 1 stroke; any other row is ignored).
void SetColorConvData(SPdfColorConvLevel& ioLevel, uint8_t inRow,
                      std::shared_ptr<LPdfColorConvData> inData);
void SetBlackOnlyConvData(SPdfColorConvLevel& ioLevel, uint8_t inRow,
                          std::shared_ptr<LPdfColorConvData> inData);
// An empty name empties the stored one.
void SetConvertedColour(SPdfColorConvLevel& ioLevel, uint8_t inRow, const PdfDoubles& inComponents,
                        const std::string& inName);
void SetBlackOnlyColour(SPdfColorConvLevel& ioLevel, uint8_t inRow, const PdfDoubles& inComponents);
void SetBlackOnlyFlag(SPdfColorConvLevel& ioLevel, uint8_t inRow, bool inFlag);
