// CPdfColorFixer: converts, assigns or reseparates the colours of a whole
// document to the job's output condition as the fix plan asks.
#pragma once

class LPdfPDFDoc;
struct FixPlan;

class CPdfColorFixer {
  public:
    CPdfColorFixer(LPdfPDFDoc& ioDocument, FixPlan& ioPlan);
    ~CPdfColorFixer();
    CPdfColorFixer(const CPdfColorFixer&) = delete;
    CPdfColorFixer& operator=(const CPdfColorFixer&) = delete;

    void PerformColorFixes();

  private:
    LPdfPDFDoc& mDocument;
    FixPlan& mPlan;
};
