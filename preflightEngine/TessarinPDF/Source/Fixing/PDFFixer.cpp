// The fixer's frame: the page boxes read when it is built, and the passes,
// which plan and change nothing yet.
#include "Fixing/PDFFixer.h"

#include "Analyse/FBI.h"
#include "Runs/EnginePageBoxJob.h"

struct PDFFixer::Impl {
    Impl(LPdfPDFDoc& ioDocument, BCheckSettingList& ioSettings)
        : document(ioDocument), boxSettings(ioSettings), boxes(ioDocument, boxSettings) {}

    LPdfPDFDoc& document;
    EnginePageBoxSettings boxSettings;
    FBI boxes;
    bool transparencyFlattened = false;
};

PDFFixer::PDFFixer(LPdfPDFDoc& document, BCheckSettingList& settings)
    : mImpl(std::make_unique<Impl>(document, settings)) {}

PDFFixer::~PDFFixer() = default;

void PDFFixer::PlanFixes(bool transparencyFlattened) {
    mImpl->transparencyFlattened = transparencyFlattened;
}

void PDFFixer::FixPages() {}
void PDFFixer::FixSpreads() {}
void PDFFixer::FixDocument() {}
void PDFFixer::FixOutputIntents() {}

FBI& PDFFixer::boxes() {
    return mImpl->boxes;
}
