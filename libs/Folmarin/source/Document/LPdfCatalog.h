// LPdfCatalog: the document catalog of an opened PDF. It checks the catalog
// and the root of the page tree when the document opens, keeps the list of
// pages, builds a page the first time it is asked for, appends pages, and
// reads and writes the catalog's Version and optional-content entries.
//
// The page list is what one walk of the page tree finds (PdfPageTreeWalk),
// made the first time the pages are asked for: the leaves in order, a page
// listed twice as its own copy, kids that cannot be pages left out, the
// Counts set to the pages found. The walk mends the tree in memory, so a
// save writes the pages of the list; each mend is noted on the document
// (LPdfPDFDoc::GetRepairs). The list is dropped when the tree changes
// through the catalog, and InvalidatePageIndex drops it after other changes
// to the tree. The catalog's pages share one lookup of inherited entries
// (PdfPageInheritance), which forgets what it found whenever the list is
// made or dropped.
#pragma once

#include "Document/PdfPageInheritance.h"
#include "Element/TPdfElement.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class LPdfDict;
class LPdfPage;

class LPdfCatalog {
  public:
    // Levels of the page tree below the root that FindPageInTree enters.
    static constexpr int kMaxTreeDepth = 64;

    // Fails when the element is missing ('pNul' "( inCatDict ) == NULL"), is
    // no dictionary typed Catalog, or has no Pages dictionary ('pAsr' each).
    // When a failure is only logged, the catalog goes on without pages.
    explicit LPdfCatalog(const StPdfElement& inCatDict);
    virtual ~LPdfCatalog();
    LPdfCatalog(const LPdfCatalog&) = delete;
    LPdfCatalog& operator=(const LPdfCatalog&) = delete;

    // The pages of the page list (walked now when needed) plus the pages
    // appended since.
    int32_t GetPageCount();
    // Whether the walk changed the page tree in memory: then the file on
    // disk may show other pages, in another order, to other readers than
    // the list holds, and whoever hands the document to another reader
    // (the renderer) hands it a save of this document, not the file.
    bool IsPageTreeMended();
    // The page with that index, built on first request and owned by the
    // catalog. Fails with "i >= _pages.size()" for an index outside the
    // count, and with the page's own failure when the page is unusable; a
    // failed page is tried again on the next request.
    LPdfPage* GetPageAt(int32_t inIndex);
    // Adds the page dictionary (an indirect object) at the end of the root's
    // Kids and raises Count; the page is built first, so a page that cannot
    // be built changes nothing. Null when the root has no Kids array. The
    // page's Parent is the caller's to set.
    LPdfPage* AppendPage(const StPdfElement& inPageDict);
    // Forgets the page list and the inherited entries found (the tree was
    // changed); the next request walks the tree again. Pages built stay.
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

    // Kids entries the walks have looked at so far (a work count for tests
    // and statistics).
    int64_t GetIndexVisits() const { return mIndexVisits; }

    TPdfElement<LPdfDict> GetCatalogDict() const { return mCatDict; }
    TPdfElement<LPdfDict> GetPagesDict() const { return mPagesDict; }

  private:
    static TPdfElement<LPdfDict> FindPageAtDepth(const TPdfElement<LPdfDict>& inNode,
                                                 int32_t inIndex, int inDepth);
    // Walks the tree into the page list when it is not there.
    void EnsurePageList();

    TPdfElement<LPdfDict> mCatDict;
    TPdfElement<LPdfDict> mPagesDict;
    // The inherited entries of the pages; declared before the pages, which
    // use it, so that it outlives them.
    PdfPageInheritance mInheritance;
    // The pages built so far, by index.
    std::map<int32_t, std::unique_ptr<LPdfPage>> mPages;
    // The page dictionaries by index, while mListBuilt.
    std::vector<TPdfElement<LPdfDict>> mPageList;
    bool mListBuilt = false;
    // Stays set once a walk mended the tree.
    bool mTreeMended = false;
    int64_t mIndexVisits = 0;
};
