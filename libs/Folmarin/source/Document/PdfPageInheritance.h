// PdfPageInheritance: which dictionary gives a page an entry it may inherit
// (Resources, MediaBox, CropBox, Rotate): the page itself, else the nearest
// node up its Parent chain. The chain is followed while its nodes are typed
// Page or Pages, at any depth, and ends where it loops.
//
// What is found for a node (the holder of a key at or above it, or none) is
// kept, so that the pages of one tree cost one walk up it in all rather
// than one walk per page: a tree thousands of nodes deep with thousands of
// pages at the bottom costs what it holds. A kept holder is checked to hold
// the key still before it is answered, so a key removed from a node (by
// RemoveUpTree or otherwise) is looked for again above it. Adding an
// inheritable key to a node, or changing a node's Parent or Type, changes
// what pages under it inherit: the catalog forgets what is kept whenever it
// walks the tree, and whoever changes nodes otherwise calls Forget.
#pragma once

#include "Element/TPdfElement.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

class LPdfDict;

class PdfPageInheritance {
  public:
    // The dictionary that holds inKey for the page: the page, else the
    // nearest node above it. Empty when none does, when the page is not
    // typed Page or Pages (it inherits nothing), or when the chain loops
    // first.
    TPdfElement<LPdfDict> FindHolder(const TPdfElement<LPdfDict>& inPage, std::string_view inKey);

    // Removes inKey from the page and from each node above it while they
    // are typed Page or Pages, and so from every page that inherited it.
    void RemoveUpTree(const TPdfElement<LPdfDict>& inPage, std::string_view inKey);

    // Forgets every holder found (the page tree changed).
    void Forget() { mKnown.clear(); }

  private:
    // A node and what it gives: the holder of the key at or above it, empty
    // for none. The handles keep both alive, so no address is reused.
    struct Known {
        TPdfElement<LPdfDict> mNode;
        TPdfElement<LPdfDict> mHolder;
    };
    using KnownByNode = std::unordered_map<const LPdfDict*, Known>;

    KnownByNode& KnownFor(std::string_view inKey);

    std::map<std::string, KnownByNode, std::less<>> mKnown;
};
