// PdfPageTreeWalk: one walk of a page tree into the document's page list,
// mending the tree in memory so that a save writes the pages the list holds.
//
// What a kid is:
// - a dictionary with a Kids array is a node, whatever its Type says (a
//   Type other than Pages is set to Pages);
// - a dictionary without one is a page when it has page content (Contents,
//   MediaBox or Resources), has no Type or is typed Page, whatever its Type
//   says (a Type other than Page is set to Page);
// - an object the file holds that cannot be read (its syntax is damaged)
//   keeps its place as an empty page, as readers that mend its syntax list
//   a page there;
// - anything else cannot be a page and is taken out of its Kids array: a
//   missing object, null, no dictionary, a dictionary of another kind with
//   no page content (a Font), a kid that leads back to a node it lies under.
// A page or node met a second time (listed twice in one Kids array, in two
// subtrees, through two nodes that share one Kids array, a node under two
// parents) is listed again each time: its Kids item is given a copy of its
// own, a new object whose direct entries are copies and whose references
// stay, with Parent the node it is listed under. A node that shares its Kids
// array with one walked before gets a copy of the array. Each node's Count is
// set to the pages found under it. Every change is noted on the document as
// a repair that names the object (LPdfPDFDoc::NoteRepair).
//
// The walk keeps its own stack, so the depth of the tree has no bound other
// than the file; loops are caught by the nodes on the current path. Each
// Kids item is looked at once per listing, and the copies a walk may make
// are bounded by the Kids items the file holds (kCopiesFree plus
// kCopiesPerItem per item), so a file whose nodes fan out onto shared
// subtrees costs what it holds; a listing beyond that bound is left out and
// noted.
#pragma once

#include "Element/TPdfElement.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class LPdfArray;
class LPdfDict;
class LPdfPDFDoc;

class PdfPageTreeWalk {
  public:
    // Copies any walk may make, and more for each Kids item of the file.
    static constexpr int64_t kCopiesFree = 1024;
    static constexpr int64_t kCopiesPerItem = 1;

    // Notes go to inDoc (to the log when it is null); ioVisits counts the
    // Kids items looked at.
    PdfPageTreeWalk(LPdfPDFDoc* inDoc, int64_t& ioVisits) : mDoc(inDoc), mVisits(ioVisits) {}

    // The pages under inRoot, in order; the tree is mended on the way.
    std::vector<TPdfElement<LPdfDict>> Walk(const TPdfElement<LPdfDict>& inRoot);

    // Whether the walk changed the tree: then the file on disk lists other
    // pages (or other Counts) than the list, and a reader of that file may
    // see other pages.
    bool Mended() const { return mMended; }

  private:
    // A node being walked: its Kids, the next item, the items to take out
    // and where its pages begin in the list.
    struct Frame {
        TPdfElement<LPdfDict> mNode;
        TPdfElement<LPdfArray> mKids;
        std::string mName;
        int64_t mNext = 0;
        std::vector<bool> mLeftOut;
        size_t mFirstPage = 0;
        // Within a copy of a node every page and node is a second listing;
        // the copy of the node was noted, its contents are not.
        bool mInCopy = false;
        // Whether the Kids items are the file's own, not a copy the walk
        // made: only those widen the bound on copies.
        bool mFileItems = true;
        // Whether this node or one above it gives a MediaBox to inherit.
        bool mMediaBoxAbove = false;
    };
    // What a Kids item turned out to be; a node to enter is given in mNode.
    struct Kid {
        enum Kind { kPage, kNode, kLeftOut } mKind;
        TPdfElement<LPdfDict> mNode;
        bool mNodeIsCopy = false;
        bool mFileItems = true;
        // Whether this node or one above it gives a MediaBox to inherit.
        bool mMediaBoxAbove = false;
    };

    void Enter(const TPdfElement<LPdfDict>& inNode, bool inInCopy, bool inFileItems);
    void Leave();
    Kid TakeKid(Frame& ioFrame, int64_t inIndex);
    // The Kids item's dictionary as a node: its own Kids array, its own
    // object when entered before, Type Pages.
    Kid TakeNode(Frame& ioFrame, int64_t inIndex, TPdfElement<LPdfDict> inDict,
                 const TPdfElement<LPdfArray>& inKids, const std::string& inKid,
                 const std::string& inWhere);
    // The Kids item's dictionary as a page: its own object when listed
    // before, Type Page.
    Kid TakePage(Frame& ioFrame, int64_t inIndex, TPdfElement<LPdfDict> inDict,
                 const std::string& inType, const std::string& inKid, const std::string& inWhere);
    // A copy of inDict for Kids item inIndex of the frame's node, put in
    // the item's place; empty when the walk may make no more copies.
    TPdfElement<LPdfDict> CopyForItem(Frame& ioFrame, int64_t inIndex,
                                      const TPdfElement<LPdfDict>& inDict);
    // A new page without entries but its Type and Parent, put in the place
    // of Kids item inIndex; empty when no object can be made.
    TPdfElement<LPdfDict> EmptyPageForItem(Frame& ioFrame, int64_t inIndex);
    // Puts the new object inRef in the place of Kids item inIndex, with
    // Parent the frame's node.
    void PlaceInItem(Frame& ioFrame, int64_t inIndex, const TPdfElement<LPdfDict>& ioObject,
                     const SPdfObjRef& inRef);
    // Gives the node a direct Kids array holding the items of inKids.
    void GiveOwnKids(const TPdfElement<LPdfDict>& ioNode, const TPdfElement<LPdfArray>& inKids);
    void CorrectCount(LPdfDict& ioNode, const std::string& inNode, int64_t inFound);
    void Note(std::string inText);

    LPdfPDFDoc* mDoc;
    int64_t& mVisits;
    bool mMended = false;
    std::vector<TPdfElement<LPdfDict>> mPages;
    std::vector<Frame> mStack;
    // Nodes entered, the nodes on the current path, pages listed and Kids
    // arrays walked; mHeld keeps every node and array met alive for the
    // walk, so that no address in these sets is reused by another element.
    std::unordered_set<const LPdfDict*> mEntered;
    std::unordered_set<const LPdfDict*> mPath;
    std::unordered_set<const LPdfDict*> mListed;
    std::unordered_set<const LPdfArray*> mWalkedKids;
    std::vector<StPdfElement> mHeld;
    // Kids items of the file looked at, and copies made.
    int64_t mFileItems = 0;
    int64_t mCopies = 0;
};
