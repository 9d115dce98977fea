// Deletion of elements that no handle pins. Deleting a container deletes its
// items, which may be containers in turn; the items are queued and deleted one
// after the other rather than from inside each other's destructors, so that a
// deeply nested tree cannot exhaust the call stack.
#pragma once

class LPdfElement;

void PdfDeleteElement(LPdfElement* inElement);
