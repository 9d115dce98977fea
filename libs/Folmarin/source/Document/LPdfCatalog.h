// LPdfCatalog: the document catalog of an opened PDF. It checks the catalog
// and the root of the page tree when the document opens, keeps one entry per
// page (the root's Count plus the pages appended since), builds a page the
// first time it is asked for, appends pages, and reads and writes the
// catalog's Version and optional-content entries.
//
// Entries are kept only for pages that were built, so a Count from a
// damaged file costs no memory; the count itself is held to the number of
// objects the file has (every page is an object of its own), so a Count of
// billions cannot make callers ask for billions of pages. The page search
// descends at most kMaxTreeDepth levels, so a Kids array that leads back to
// an ancestor ends with no page. The first page built walks the tree once
// into an index of page dictionaries, so that reaching every page costs one
// walk rather than one search from the root per page. The walk enters each
// intermediate node once: a node listed again (a loop, or the same subtree
// under two parents) gives no pages the second time, so the walk costs what
// the file holds whatever its Counts claim. The index is dropped when the
// tree changes through the catalog, and InvalidatePageIndex drops it after
// other changes to the tree.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

class LPdfDict;
class LPdfPage;

class LPdfCatalog {
  public:
    // Levels of the page tree below the root that the page search enters.
    static constexpr int kMaxTreeDepth = 64;

    // Fails when the element is missing ('pNul' "( inCatDict ) == NULL"), is
    // no dictionary typed Catalog, has no Pages dictionary, the root has no
    // integer Count, or Count is negative ('pAsr' each). When a failure is
    // only logged, the catalog goes on with what it has: no catalog or root
    // leaves it without pages, a negative Count counts as 0.
    explicit LPdfCatalog(const StPdfElement& inCatDict);
    virtual ~LPdfCatalog();
    LPdfCatalog(const LPdfCatalog&) = delete;
    LPdfCatalog& operator=(const LPdfCatalog&) = delete;

    // The root's Count as read at construction (at most the number of
    // objects of the document) plus the pages appended since; not a count of
    // the tree's leaves.
    int32_t GetPageCount() const { return mPageCount; }
    // The page with that index, built on first request and owned by the
    // catalog. Fails with "i >= _pages.size()" for an index outside the
    // count, with "( _pages[i].get() ) == NULL" when the tree has no such
    // page, and with the page's own failure when the page is unusable; a
    // failed page is tried again on the next request.
    LPdfPage* GetPageAt(int32_t inIndex);
    // Adds the page dictionary (an indirect object) at the end of the root's
    // Kids and raises Count; the page is built first, so a page that cannot
    // be built changes nothing. Null when the root has no Kids array. The
    // page's Parent is the caller's to set.
    LPdfPage* AppendPage(const StPdfElement& inPageDict);
    // Forgets the index of page dictionaries (the tree was changed); the
    // next page built walks the tree again. Pages built stay.
    void InvalidatePageIndex();

    // The Version name read as a number; false when there is none.
    bool GetVersion(double& outVersion) const;
    // Below 1.4 removes Version; otherwise Version becomes the name with one
    // decimal ("1.7", "2.0").
    void SetVersion(double inVersion);
    bool HasOptionalContent() const;

    // The page dictionary with that index under a page-tree node, counting
    // leaves and skipping whole subtrees by their Count; empty when the node
    // has no such page or the tree is broken on the way.
    static TPdfElement<LPdfDict> FindPageInTree(const TPdfElement<LPdfDict>& inNode,
                                                int32_t inIndex);

    // Kids entries the index walks have looked at so far (a work count for
    // tests and statistics).
    int64_t GetIndexVisits() const { return mIndexVisits; }

    TPdfElement<LPdfDict> GetCatalogDict() const { return mCatDict; }
    TPdfElement<LPdfDict> GetPagesDict() const { return mPagesDict; }

  private:
    static TPdfElement<LPdfDict> FindPageAtDepth(const TPdfElement<LPdfDict>& inNode,
                                                 int32_t inIndex, int inDepth);
    // The page dictionary with that index through the index (built now when
    // needed); empty when the tree has no such page. Raises again the failure
    // of an object the walk could not read, for the indexes behind it.
    TPdfElement<LPdfDict> LookUpPage(int32_t inIndex);
    void BuildPageIndex();
    // Indexes the leaves under inNode at indexes from inFirst up to inLimit
    // (exclusive), as FindPageAtDepth would find them in a tree; ioEntered
    // holds the nodes entered so far.
    void IndexNode(const TPdfElement<LPdfDict>& inNode, int64_t inFirst, int64_t inLimit,
                   int inDepth, std::unordered_set<const LPdfDict*>& ioEntered);

    // Indexes whose search meets an object that cannot be read, with the
    // failure it raises.
    struct BrokenRange {
        int64_t mFirst;
        int64_t mLimit;
        int32_t mCode;
        ustring mText;
    };

    TPdfElement<LPdfDict> mCatDict;
    TPdfElement<LPdfDict> mPagesDict;
    int32_t mPageCount = 0;
    // The pages built so far, by index.
    std::map<int32_t, std::unique_ptr<LPdfPage>> mPages;
    // Page dictionaries by index and the broken ranges, both sorted by
    // index, while mIndexBuilt.
    std::vector<std::pair<int32_t, TPdfElement<LPdfDict>>> mPageIndex;
    std::vector<BrokenRange> mBrokenRanges;
    bool mIndexBuilt = false;
    int64_t mIndexVisits = 0;
};
