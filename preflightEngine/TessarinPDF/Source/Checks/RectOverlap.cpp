#include "Checks/RectOverlap.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

struct Box {
    double left, right, bottom, top;
    int set; // 0 or 1
};

// The active y-intervals of one set: "is there an interval (b, t) with
// b < q1 and t > q0" is the largest top among the intervals whose bottom is
// below q1, found by a prefix maximum over the bottoms in sorted order.
class ActiveIntervals {
  public:
    explicit ActiveIntervals(std::vector<double> inBottoms) : mBottoms(std::move(inBottoms)) {
        std::sort(mBottoms.begin(), mBottoms.end());
        mBottoms.erase(std::unique(mBottoms.begin(), mBottoms.end()), mBottoms.end());
        mSize = 1;
        while (mSize < mBottoms.size())
            mSize *= 2;
        mTree.assign(2 * mSize, -INFINITY);
        mTops.resize(mBottoms.size());
    }
    void Add(double inBottom, double inTop) {
        const size_t leaf = Leaf(inBottom);
        mTops[leaf].insert(inTop);
        Update(leaf);
    }
    void Remove(double inBottom, double inTop) {
        const size_t leaf = Leaf(inBottom);
        auto found = mTops[leaf].find(inTop);
        if (found != mTops[leaf].end())
            mTops[leaf].erase(found);
        Update(leaf);
    }
    bool Meets(double inBottom, double inTop) const {
        // Leaves [0, end) hold the bottoms below inTop.
        const size_t end =
            size_t(std::lower_bound(mBottoms.begin(), mBottoms.end(), inTop) - mBottoms.begin());
        double highest = -INFINITY;
        for (size_t lo = mSize, hi = mSize + end; lo < hi; lo /= 2, hi /= 2) {
            if (lo & 1)
                highest = std::max(highest, mTree[lo++]);
            if (hi & 1)
                highest = std::max(highest, mTree[--hi]);
        }
        return highest > inBottom;
    }

  private:
    size_t Leaf(double inBottom) const {
        return size_t(std::lower_bound(mBottoms.begin(), mBottoms.end(), inBottom) -
                      mBottoms.begin());
    }
    void Update(size_t inLeaf) {
        size_t node = mSize + inLeaf;
        mTree[node] = mTops[inLeaf].empty() ? -INFINITY : *mTops[inLeaf].rbegin();
        for (node /= 2; node >= 1; node /= 2)
            mTree[node] = std::max(mTree[2 * node], mTree[2 * node + 1]);
    }

    std::vector<double> mBottoms;
    size_t mSize = 1;
    std::vector<double> mTree;
    std::vector<std::multiset<double>> mTops;
};

} // namespace

bool AnyRectsOverlap(const std::vector<Rect2D>& inFirst, const std::vector<Rect2D>& inSecond) {
    if (inFirst.empty() || inSecond.empty())
        return false;
    std::vector<Box> boxes;
    boxes.reserve(inFirst.size() + inSecond.size());
    std::vector<double> bottoms[2];
    const std::vector<Rect2D>* sets[2] = {&inFirst, &inSecond};
    for (int s = 0; s < 2; ++s)
        for (const Rect2D& r : *sets[s]) {
            const Box b{r.left(), r.right(), r.bottom(), r.top(), s};
            // A rectangle with a coordinate that is not a number overlaps
            // nothing: every comparison with it is false.
            if (std::isnan(b.left) || std::isnan(b.right) || std::isnan(b.bottom) ||
                std::isnan(b.top))
                continue;
            boxes.push_back(b);
            bottoms[s].push_back(b.bottom);
        }
    ActiveIntervals active[2] = {ActiveIntervals(bottoms[0]), ActiveIntervals(bottoms[1])};

    // Events by x. At one x, boxes ending there leave first (touching edges
    // do not overlap); then boxes of no width are tested (they meet what is
    // open on both sides of x and are never active); then boxes starting
    // there are tested and join.
    std::vector<const Box*> byLeft, byRight;
    for (const Box& b : boxes) {
        byLeft.push_back(&b);
        byRight.push_back(&b);
    }
    std::sort(byLeft.begin(), byLeft.end(),
              [](const Box* a, const Box* b) { return a->left < b->left; });
    std::sort(byRight.begin(), byRight.end(),
              [](const Box* a, const Box* b) { return a->right < b->right; });
    size_t next = 0, leaving = 0;
    while (next < byLeft.size()) {
        const double x = byLeft[next]->left;
        for (; leaving < byRight.size() && byRight[leaving]->right <= x; ++leaving) {
            const Box* b = byRight[leaving];
            if (b->left < b->right)
                active[b->set].Remove(b->bottom, b->top);
        }
        size_t end = next;
        while (end < byLeft.size() && byLeft[end]->left == x)
            ++end;
        for (size_t i = next; i < end; ++i) {
            const Box* b = byLeft[i];
            if (b->left == b->right && active[1 - b->set].Meets(b->bottom, b->top))
                return true;
        }
        for (size_t i = next; i < end; ++i) {
            const Box* b = byLeft[i];
            if (b->left == b->right)
                continue;
            if (active[1 - b->set].Meets(b->bottom, b->top))
                return true;
            active[b->set].Add(b->bottom, b->top);
        }
        next = end;
    }
    return false;
}
