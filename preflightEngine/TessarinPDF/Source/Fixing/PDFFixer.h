// PDFFixer: the fixer of one fix run, built over the open document and the
// check settings bound to the run's effective profile. It plans the fixes
// from the previous check report's problems and applies them in passes that
// the run driver calls in a fixed order: PlanFixes, FixPages, FixSpreads,
// FixDocument, FixOutputIntents. It never opens or saves files.
//
// The passes are not built yet: they plan and change nothing, so a fix run
// writes the input unchanged apart from its printer marks.
#pragma once

#include <memory>

class BCheckSettingList;
class FBI;
class LPdfPDFDoc;

class PDFFixer {
  public:
    PDFFixer(LPdfPDFDoc& document, BCheckSettingList& settings);
    ~PDFFixer();
    PDFFixer(const PDFFixer&) = delete;
    PDFFixer& operator=(const PDFFixer&) = delete;

    void PlanFixes(bool transparencyFlattened);
    void FixPages();
    void FixSpreads();
    void FixDocument();
    void FixOutputIntents();

    // The page boxes as they were when the fixer was built; they also
    // answer the run's printer-mark size.
    FBI& boxes();

    // Resamples every page's images above the resolution (at least 36) and
    // writes changed content back; true when a page changed.
    static bool downsamplePDF(LPdfPDFDoc& document, int dpi);

  private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};
