// BKeyIndex: the structure's index from an element's description text to a
// record (fonts, shadings). Keys are byte strings ordered byte-wise (common
// prefix as unsigned bytes, then the shorter first), each held once.
// Look-up and insertion cost O(log n), so n distinct keys cost
// O(n log n) in all, where a sorted vector costs O(n²) to fill.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

template <class Value> class BKeyIndex {
  public:
    using Map = std::map<std::string, Value, std::less<>>; // memcmp order

    // The value of inKey, or nullptr.
    const Value* Find(std::string_view inKey) const {
        auto it = mMap.find(inKey);
        return it == mMap.end() ? nullptr : &it->second;
    }
    // Inserts inKey with inValue unless it is there; true when inserted.
    bool Insert(std::string_view inKey, const Value& inValue) {
        return mMap.try_emplace(std::string(inKey), inValue).second;
    }
    size_t Size() const { return mMap.size(); }
    bool Empty() const { return mMap.empty(); }
    void Clear() { mMap.clear(); }
    // Entries in ascending byte-wise key order.
    typename Map::const_iterator begin() const { return mMap.begin(); }
    typename Map::const_iterator end() const { return mMap.end(); }

  private:
    Map mMap;
};
