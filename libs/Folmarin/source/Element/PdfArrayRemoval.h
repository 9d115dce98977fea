// Removal of many items of one array in a single pass, for callers that drop
// items of a long array as they decide on each: one RemoveAt per item would
// move the rest of the array every time.
#pragma once

#include <cstdint>
#include <vector>

class LPdfArray;

// Removes the items whose flag in inRemove is set (one flag per item;
// missing flags keep their items); the others keep their order. The removed
// items go as RemoveAt lets them go. Answers how many went.
int64_t RemoveFlaggedItems(LPdfArray& ioArray, const std::vector<bool>& inRemove);
