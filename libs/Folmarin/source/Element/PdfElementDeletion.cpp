/*
 * Turns nested deletions on one thread into a loop: the outermost call owns the queue, and calls
 * made from destructors only add to it.
 */
#include "Element/PdfElementDeletion.h"

#include "Element/LPdfElement.h"

#include <vector>

namespace {
thread_local std::vector<LPdfElement*>* tPending = nullptr;
}

void PdfDeleteElement(LPdfElement* inElement) {
    if (inElement == nullptr)
        return;
    if (tPending != nullptr) {
        tPending->push_back(inElement);
        return;
    }
    std::vector<LPdfElement*> pending;
    tPending = &pending;
    struct Reset {
        ~Reset() { tPending = nullptr; }
    } reset;
    delete inElement;
    while (!pending.empty()) {
        // Taken off the queue before the delete, whose destructor may push more items.
        LPdfElement* next = pending.back();
        pending.pop_back();
        delete next;
    }
}
