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
// A Kids item that names an object the file holds under another generation
// names that object, as readers that look objects up by number read it: the
// item is written with the object's own generation and the change noted.
//
// The walk keeps its own stack, so the depth of the tree has no bound other
// than the file; loops are caught by the nodes on the current path (a copy
// stands for the node it copies, so a loop through copies is caught too).
// Each Kids item is looked at once per listing. Copies are bounded twice:
// - by the Kids items the file holds (kCopiesFree plus kCopiesPerItem per
//   item, counted before the walk): a copied node is paid for with one copy
//   for itself and one for each of its items before it is entered, so a
//   file whose nodes fan out onto shared subtrees costs what it holds; once
//   this bound is met no further copy is made;
// - per node of the file: at most kCopiesPerObject copies made inside
//   copies of nodes, so a tree of 2^30 listings from 30 nodes writes a few
//   dozen listings of its pages, not thousands. A page or node listed again
//   by an item of the file itself (in a node of the file, or in one that
//   shares a Kids array of the file), and the pages of its copy, count
//   against the first bound only.
// Listings beyond a bound are left out, whole nodes at a time (a copy of a
// node left without pages is left out itself), and each node of the file
// under which listings were cut names them once when the walk ends.
#pragma once

#include "Element/TPdfElement.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class LPdfArray;
class LPdfDict;
class LPdfPDFDoc;

class PdfPageTreeWalk {
  public:
    // Copies any walk may make, and more for each Kids item of the file: a
    // tree may list its pages this many times over before its listings are
    // cut, far beyond what any tree written to share pages does.
    static constexpr int64_t kCopiesFree = 4096;
    static constexpr int64_t kCopiesPerItem = 16;
    // Copies one node of the file may have inside copies of nodes: a
    // subtree listed this many times over through copies of copies is cut,
    // however few items list it.
    static constexpr int32_t kCopiesPerObject = 32;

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
        // The node of the file the frame's node is (a copy stands for the
        // node it copies).
        const LPdfDict* mOriginal = nullptr;
        TPdfElement<LPdfArray> mKids;
        std::string mName;
        int64_t mNext = 0;
        std::vector<bool> mLeftOut;
        size_t mFirstPage = 0;
        // Within a copy of a node, or a node given a copy of a Kids array
        // walked before, every page and node is a second listing: the copy
        // was noted, what lies under it is not (its items were named when
        // they were first walked).
        bool mInCopy = false;
        // Whether the node is a copy of a node or lies under one: copies of
        // nodes made there count against the copies of their node of the
        // file.
        bool mUnderCopy = false;
        // Whether the copies of the node's own items were paid for when the
        // node was entered (a copy of a node, a node given its own Kids).
        bool mPaid = false;
        // Listings under the node left out because a bound on copies was
        // met; named once for its node of the file when the walk ends.
        int64_t mCut = 0;
        // Whether this node or one above it gives a MediaBox to inherit.
        bool mMediaBoxAbove = false;
    };
    // What a Kids item turned out to be; a node to enter is given in mNode.
    struct Kid {
        enum Kind { kPage, kNode, kLeftOut, kCut } mKind;
        TPdfElement<LPdfDict> mNode;
        const LPdfDict* mOriginal = nullptr;
        bool mNodeIsCopy = false;
        bool mPaid = false;
    };

    void Enter(const Kid& inKid, bool inInCopy, bool inUnderCopy);
    void Leave();
    Kid TakeKid(Frame& ioFrame, int64_t inIndex);
    // The Kids item's element, resolved; a reference whose generation the
    // file holds the object under no longer is read as that object and
    // written with its generation. Empty when the item names nothing.
    StPdfElement FetchKid(Frame& ioFrame, int64_t inIndex, SPdfObjRef& ioRef,
                          const std::string& inKid, const std::string& inWhere);
    // The Kids item's dictionary as a node: its own Kids array, its own
    // object when entered before, Type Pages.
    Kid TakeNode(Frame& ioFrame, int64_t inIndex, TPdfElement<LPdfDict> inDict,
                 const TPdfElement<LPdfArray>& inKids, const std::string& inKid,
                 const std::string& inWhere);
    // The Kids item's dictionary as a page: its own object when listed
    // before, Type Page.
    Kid TakePage(Frame& ioFrame, int64_t inIndex, TPdfElement<LPdfDict> inDict,
                 const std::string& inType, const std::string& inKid, const std::string& inWhere);
    // The dictionary of the file that inDict copies (itself when it is no
    // copy the walk made).
    const LPdfDict* OriginalOf(const LPdfDict* inDict) const;
    // Counts one more copy of the node of the file; false when it has
    // kCopiesPerObject already.
    bool TakeCopyOf(const LPdfDict* inOriginal);
    // Counts listings cut under the node of the file, named once at the end.
    void NoteCut(const LPdfDict* inOriginal, int64_t inListings);
    // Takes inCopies from what the bound on copies leaves; false, and no
    // further copy for the rest of the walk, when it leaves fewer.
    bool Spend(int64_t inCopies);
    // A copy of inDict for Kids item inIndex of the frame's node, put in
    // the item's place; empty when no object can be made.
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
    // Nodes entered and the nodes on the current path (each with the node
    // of the file it copies), pages listed, Kids arrays walked and the
    // copies made with what they copy; mHeld keeps every node and array met
    // alive for the walk, so that no address in these is reused by another
    // element.
    std::unordered_set<const LPdfDict*> mEntered;
    std::unordered_set<const LPdfDict*> mPath;
    std::unordered_set<const LPdfDict*> mListed;
    std::unordered_set<const LPdfArray*> mWalkedKids;
    std::unordered_map<const LPdfDict*, const LPdfDict*> mOriginalOf;
    std::vector<StPdfElement> mHeld;
    // Copies the walk may make, copies made, and whether the bound was met;
    // the copies of each node of the file made inside copies.
    int64_t mBound = kCopiesFree;
    int64_t mCopies = 0;
    bool mBoundMet = false;
    std::unordered_map<const LPdfDict*, int32_t> mCopiesOf;
    // The nodes of the file under which listings were cut, in the order met,
    // with their names and the listings cut.
    std::unordered_map<const LPdfDict*, size_t> mCutAt;
    std::vector<std::pair<std::string, int64_t>> mCuts;
};
