// Synthetic models for the item and collection tests: colour spaces and
// colours owned by a fixture, items appended to a structure's page-item list
// as the page walk would append them.
#pragma once

#include "Analyse/BColour.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/InkValueVector.h"

#include <memory>
#include <vector>

namespace itemtest {

class Model {
  public:
    BColourSpace* Space(uint32_t inFamily) {
        auto space = std::make_shared<BColourSpace>();
        space->SetFamily(inFamily);
        mSpaces.push_back(space);
        return space.get();
    }
    BColour* Colour(BColourSpace* inSpace, const InkValueVector& inComponents, int inUses = 1) {
        auto colour = std::make_shared<BColour>();
        colour->colourSpace = inSpace;
        colour->components = inComponents;
        colour->useCount = inUses;
        structure.colours.push_back(colour);
        return colour.get();
    }
    BColour* Cmyk(InkValue inC, InkValue inM = 0, InkValue inY = 0, InkValue inK = 0) {
        if (!mCmyk)
            mCmyk = Space(BFamily::DeviceCMYK);
        return Colour(mCmyk, InkValueVector::FromFour(inC, inM, inY, inK));
    }

    // Appends an item to the page-item list and answers it.
    template <class T, class... A> T* Add(A&&... inArgs) {
        auto item = std::make_shared<T>(std::forward<A>(inArgs)...);
        T* raw = item.get();
        structure.pageItems.push_back(std::move(item));
        return raw;
    }
    // A filled stripe: width 5, height 100, moved to (inX, inY).
    BVectorItem* Stripe(BColour* inColour, double inX, double inY = 0, int32_t inPage = 0) {
        BVectorItem* item = Add<BVectorItem>();
        item->fillColour = inColour;
        item->pageIndex = inPage;
        item->width = 5;
        item->height = 100;
        const tsu::Matrix2D m(1, 0, 0, 1, inX, inY);
        item->SetMatrix(&m);
        return item;
    }
    BTextRunItem* Text(int32_t inPage, double inX = 0, double inY = 0) {
        BTextRunItem* item = Add<BTextRunItem>();
        item->pageIndex = inPage;
        item->textSize = 12;
        const tsu::Matrix2D m(1, 0, 0, 1, inX, inY);
        item->SetMatrix(&m);
        return item;
    }

    BDocumentStructure structure;

  private:
    std::vector<std::shared_ptr<BColourSpace>> mSpaces;
    BColourSpace* mCmyk = nullptr;
};

} // namespace itemtest
