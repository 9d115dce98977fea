// Not built yet: no colour changes.
#include "Fixing/CPdfColorFixer.h"

CPdfColorFixer::CPdfColorFixer(LPdfPDFDoc& ioDocument, FixPlan& ioPlan)
    : mDocument(ioDocument), mPlan(ioPlan) {}

CPdfColorFixer::~CPdfColorFixer() = default;

void CPdfColorFixer::PerformColorFixes() {}
