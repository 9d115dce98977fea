// BFont: the analysis model's record of one font the content shows text in,
// or one font a placed graphic reports. Owned by the document structure's
// font list (by shared pointer); its number is its position in that list and
// never changes, so page items may use it as the font's identity.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>

class BFont {
  public:
    // Indexes of the font type table; -1 is "undefined".
    enum Type : int32_t {
        eUndefined = -1,
        eType1 = 0,
        eMMType1 = 1,
        eType3 = 2,
        eTrueType = 3,
        eCIDFontType0 = 4,
        eCIDFontType2 = 5,
        eOpenType = 6,
    };

    explicit BFont(int32_t inNumber) : number(inNumber) {}
    virtual ~BFont() = default;

    // "undefined" for -1 (or any index outside the table), else the table name.
    ustring TypeName() const;
    // The index of the table entry equal to the name (exact bytes), -1 when none.
    void SetTypeFromName(const ustring& inName);

    int32_t number;
    ustring name;
    int32_t type = eUndefined;
    bool openType = false;
    bool embedded = false;
    bool subset = false;
    bool bitmapType3 = false;
    bool printerMarkFont = false;
    bool widthsMismatch = false;
    ustring fileType; // placed graphics only: the report's "fontFileType"
    ustring status;   // placed graphics only: the report's "fontStatus"
};
