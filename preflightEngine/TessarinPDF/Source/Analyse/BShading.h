// BShading: the analysis model's record of one shading, or of a blend made
// of vector stripes (type 999). Owned by the document structure's shading
// list (by shared pointer); its number is its position in that list and never
// changes, so page items may use it as the shading's identity.
#pragma once

#include <cstdint>
#include <vector>

class BColour;
class BColourSpace;

class BShading {
  public:
    // The shading type of a blend synthesized from a run of stripes.
    static constexpr int32_t kBlendType = 999;

    explicit BShading(int32_t inNumber) : number(inNumber) {}
    virtual ~BShading() = default;

    void AddColour(BColour* inColour) {
        if (inColour)
            colours.push_back(inColour);
    }
    // Type, colours and colour space of the other; the number stays.
    void Assign(const BShading& inOther);
    // Same type, same number of colours, colours pairwise equal
    // (BColour::IsEqual). Colour space and number are not compared.
    bool IsEqual(const BShading& inOther) const;

    // Sampling stopped at a fault (a function that failed to evaluate, a
    // Domain too short, a stitching function without sub-functions): the
    // colours are the ones sampled before it.
    bool IsIncomplete() const { return incomplete; }

    int32_t number;
    int32_t shadingType = 0;
    bool incomplete = false;
    std::vector<BColour*> colours; // shared records of the structure
    BColourSpace* colourSpace = nullptr;
};
