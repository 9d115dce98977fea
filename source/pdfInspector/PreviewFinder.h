// Turns a selection in one of the inspector's lists into what the preview
// outlines: the page items of the check run's structure record that use the
// selected resource, the page to show and the placements to draw there.
//
// A finder is a short-lived value built for one selection: construct it with
// the structure record, the page the view shows and whether it may move to
// another page; call one or more match operations; then finish() (the view
// does so when the finder is applied) and read the results. Records are
// compared by identity (the same nested record), never by content. A hit
// that is already there changes nothing; dangling indexes and missing
// records simply match nothing.
#pragma once

#include "app/AnalysisRecord.h"
#include "utils/geom/Matrix2D.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class PreviewFinder {
  public:
    // The paint of a text row (addTextItems).
    enum TextPaint { Filled = 0, Stroked = 1, Invisible = 2, Clipping = 3 };

    PreviewFinder(AnalysisRecord root, int targetPage, bool jump);

    // Every match operation walks the root's "pageItems" from index 0 until
    // the first index without a record and adds (index, page) per match.

    // The item that is this record (the walk stops at the first match).
    void addItem(const AnalysisPageItem& item);
    // The item at this index (no walk; nothing when there is none).
    void addItemAt(uint64_t index);
    // Items whose own colour space (images), fill colour's, stroke colour's
    // or shading's colour space is this record.
    void addColourSpaceItems(const AnalysisColourSpace& space);
    // Items filled or stroked with this colour.
    void addColourItems(const AnalysisColour& colour);
    // Items whose own, fill or stroke colour space has the family "Pattern".
    void addPatternItems();
    // Items painted with this shading.
    void addShadingItems(const AnalysisShading& shading);
    // Text items in this font.
    void addFontItems(const AnalysisFont& font);
    // Text items in this font at exactly this size whose render mode paints
    // as the kind says: Filled/Stroked with this colour, Invisible/Clipping
    // only when no colour is given (an empty handle).
    void addTextItems(const AnalysisFont& font, double size, int paint,
                      const AnalysisColour& colour);

    // What addFontItems, addColourSpaceItems and addColourItems add for the
    // records at these positions of the root's "fonts", "colourspaces" and
    // "colours" (a position without a record adds nothing), with one pass
    // over each list and one walk over the items for all of them.
    void addItemsUsing(const std::set<uint64_t>& fonts, const std::set<uint64_t>& colourSpaces,
                       const std::set<uint64_t>& colours);

    // Computes the results once; later calls do nothing. With jump on and
    // no hit on the target page (a negative page lies on every page), the
    // target becomes the page of the first hit.
    void finish();

    bool finished() const { return mFinished; }
    int targetPage() const { return mTargetPage; }
    bool jump() const { return mJump; }
    // Every page that has a hit.
    const std::set<int>& pages() const { return mPages; }
    // The outlines to draw on the target page, in the order found (an item
    // inside another contributes its outermost parent's placements).
    const std::vector<tsu::Matrix2D>& placements() const { return mPlacements; }
    // The matched items: index into "pageItems", then the item's page.
    const std::set<std::pair<uint64_t, int>>& hits() const { return mHits; }

  private:
    AnalysisRecord mRoot;
    std::vector<tsu::Matrix2D> mPlacements;
    std::set<int> mPages;
    std::set<std::pair<uint64_t, int>> mHits;
    int mTargetPage = 0;
    bool mJump = false;
    bool mFinished = false;
};
