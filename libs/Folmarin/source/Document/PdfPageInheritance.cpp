// PdfPageInheritance: the nearest holder of an inheritable entry up a page's
// Parent chain, kept per node so that a deep tree is walked up once.
#include "Document/PdfPageInheritance.h"

#include "Element/PdfElements.h"

#include <unordered_set>
#include <vector>

namespace {

// Only nodes of the page tree pass entries down (and lose them on removal
// up the tree).
bool IsPageTreeNode(const LPdfDict& inNode) {
    std::string type;
    return inNode.FetchNameWithKey("Type", type) && (type == "Page" || type == "Pages");
}

} // namespace

PdfPageInheritance::KnownByNode& PdfPageInheritance::KnownFor(std::string_view inKey) {
    auto found = mKnown.find(inKey);
    if (found == mKnown.end())
        found = mKnown.emplace(std::string(inKey), KnownByNode()).first;
    return found->second;
}

TPdfElement<LPdfDict> PdfPageInheritance::FindHolder(const TPdfElement<LPdfDict>& inPage,
                                                     std::string_view inKey) {
    if (inPage.IsEmpty())
        return {};
    if (inPage->HasKey(inKey))
        return inPage;
    TPdfElement<LPdfDict> node;
    if (!IsPageTreeNode(*inPage) || !inPage->FetchDictWithKey("Parent", node))
        return {};
    KnownByNode& known = KnownFor(inKey);
    // The nodes passed on the way up all give what the walk ends with.
    std::vector<TPdfElement<LPdfDict>> passed;
    std::unordered_set<const LPdfDict*> onPath;
    TPdfElement<LPdfDict> holder;
    while (!node.IsEmpty()) {
        const auto kept = known.find(node.get());
        if (kept != known.end()) {
            // A holder that lost the key since is looked for again.
            if (kept->second.mHolder.IsEmpty() || kept->second.mHolder->HasKey(inKey)) {
                holder = kept->second.mHolder;
                break;
            }
            known.erase(kept);
        }
        if (node->HasKey(inKey)) {
            holder = node;
            passed.push_back(node);
            break;
        }
        if (!onPath.insert(node.get()).second)
            break;
        passed.push_back(node);
        TPdfElement<LPdfDict> parent;
        if (!IsPageTreeNode(*node) || !node->FetchDictWithKey("Parent", parent))
            break;
        node = parent;
    }
    for (const TPdfElement<LPdfDict>& each : passed)
        known[each.get()] = Known{each, holder};
    return holder;
}

void PdfPageInheritance::RemoveUpTree(const TPdfElement<LPdfDict>& inPage, std::string_view inKey) {
    if (inPage.IsEmpty())
        return;
    KnownByNode& known = KnownFor(inKey);
    std::vector<TPdfElement<LPdfDict>> passed;
    std::unordered_set<const LPdfDict*> onPath{inPage.get()};
    // What the nodes passed give once the key is gone from them: the node
    // where the walk stopped when it holds the key, else none.
    TPdfElement<LPdfDict> holder;
    TPdfElement<LPdfDict> node = inPage;
    while (!node.IsEmpty()) {
        if (node.get() != inPage.get()) {
            const auto kept = known.find(node.get());
            // Nothing at or above a node that gives none holds the key.
            if (kept != known.end() && kept->second.mHolder.IsEmpty())
                break;
        }
        if (!IsPageTreeNode(*node)) {
            if (node->HasKey(inKey))
                holder = node;
            break;
        }
        node->RemoveKey(inKey);
        if (node.get() != inPage.get())
            passed.push_back(node);
        TPdfElement<LPdfDict> parent;
        if (!node->FetchDictWithKey("Parent", parent) || !onPath.insert(parent.get()).second)
            break;
        node = parent;
    }
    for (const TPdfElement<LPdfDict>& each : passed)
        known[each.get()] = Known{each, holder};
}
