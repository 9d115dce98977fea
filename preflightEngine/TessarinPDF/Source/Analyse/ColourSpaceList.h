// ColourSpaceList: the sequence of colour-space records a document structure
// owns (its colour spaces, and the spot spaces of the current page).
//
// Look-ups are indexed: FindEqual hashes what BColourSpace::IsEqual compares
// and FindByName keys the colourant names, so interning n records costs
// O(n), never O(n²). Both answer the first matching record in list order,
// as a scan of the list would.
//
// A record is indexed at the first look-up after it joined the list, so
// whoever adds one fills it before looking anything up; after that only its
// use count and number may change.
#pragma once

#include "Analyse/BColourSpace.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class ColourSpaceList {
  public:
    using Entries = std::vector<std::shared_ptr<BColourSpace>>;

    ColourSpaceList() = default;
    ColourSpaceList(const ColourSpaceList&) = delete;
    ColourSpaceList& operator=(const ColourSpaceList&) = delete;

    size_t Size() const { return mEntries.size(); }
    bool Empty() const { return mEntries.empty(); }
    const std::shared_ptr<BColourSpace>& operator[](size_t inIndex) const {
        return mEntries[inIndex];
    }
    Entries::const_iterator begin() const { return mEntries.begin(); }
    Entries::const_iterator end() const { return mEntries.end(); }
    void Clear();

    // Appends a record built elsewhere.
    void Append(std::shared_ptr<BColourSpace> inRecord);
    // A new record of the family, appended.
    BColourSpace* Create(uint32_t inFamily);
    // The first record whose colourant name equals inName (any family).
    BColourSpace* FindByName(const ustring& inName);
    // The first record equal to inRecord.
    BColourSpace* FindEqual(const BColourSpace& inRecord);
    // The equal entry (its links re-pointed at this list) or a copy appended,
    // its base and alternate interned first.
    BColourSpace* Intern(const BColourSpace& inRecord);
    // The record named inColourantName, or a new Separation record with that
    // name, alternate and alternate ink values.
    BColourSpace* AddSpot(BColourSpace* inAlternate, const InkValueVector& inAltInkValues,
                          const ustring& inColourantName);

    // Work counter for tests: IsEqual calls made by look-ups.
    uint64_t EqualityComparisons() const { return mComparisons; }

  private:
    void IndexPending();
    BColourSpace* InternAtDepth(const BColourSpace& inRecord, int inDepth);

    Entries mEntries;
    size_t mIndexed = 0;
    std::unordered_multimap<uint64_t, uint32_t> mByHash; // hash → positions
    std::unordered_map<std::string, uint32_t> mByName;   // first position per name
    uint64_t mComparisons = 0;
};
