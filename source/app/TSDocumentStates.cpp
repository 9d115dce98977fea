#include "app/TSDocumentStates.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace {

// Row i lists the states that normally follow state i. Only 17 and 18 may
// follow themselves: a further copy or upload round of the same delivery.
const std::array<std::vector<int>, kDocumentStateCount>& successorTable() {
    static const std::array<std::vector<int>, kDocumentStateCount> table = {{
        /* 0 */ {1, 2, 4, 5, 6, 9},
        /* 1 */ {3},
        /* 2 */ {3},
        /* 3 */ {},
        /* 4 */ {9},
        /* 5 */ {9, 3},
        /* 6 */ {7, 9},
        /* 7 */ {8, 9},
        /* 8 */ {},
        /* 9 */ {12, 10, 13, 14, 15, 4},
        /* 10 */ {11, 9},
        /* 11 */ {12, 15, 13, 14, 10},
        /* 12 */ {9},
        /* 13 */ {9},
        /* 14 */ {15, 9},
        /* 15 */ {16, 9, 17, 18},
        /* 16 */ {13, 17, 18, 15},
        /* 17 */ {15, 19, 17, 18},
        /* 18 */ {15, 19, 17, 18},
        /* 19 */ {},
    }};
    return table;
}

} // namespace

std::span<const int> expectedDocumentSuccessors(int from) {
    if (from < 0 || from >= kDocumentStateCount)
        return {};
    return successorTable()[static_cast<std::size_t>(from)];
}

bool isExpectedDocumentTransition(int from, int to) {
    const std::span<const int> next = expectedDocumentSuccessors(from);
    return std::find(next.begin(), next.end(), to) != next.end();
}
