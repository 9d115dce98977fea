// Fuzzes the page-box analyser over a document's pages: the boxes it reads
// and every box check, once as a check without a job and once as a fix with
// a ticket, trim size, bleed and printer marks. A reported box or a box
// handed out that is not a real rectangle (unset, infinite or NaN) stops
// the run.
#include "Analyse/FBI.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "fuzz_document_file.h"
#include "utils/log/Logger.h"

#include <cmath>
#include <exception>
#include <map>
#include <string>

namespace {

constexpr int32_t kMaxPages = 64;

bool Finite(const Rect2D& inBox) {
    return std::isfinite(inBox.x) && std::isfinite(inBox.y) && std::isfinite(inBox.width) &&
           std::isfinite(inBox.height);
}

void Require(bool inCondition) {
    if (!inCondition)
        __builtin_trap();
}

class Ticket : public PageBoxTicket {
  public:
    Rect2D getTrimBox() const override { return Rect2D(0, 0, 595, 842); }
    Rect2D getBleedBox() const override { return Rect2D::unset(); }
    Rect2D getTypeAreaBox() const override { return Rect2D(20, 20, 555, 802); }
    uint64_t destinationCount() const override { return 1; }
    double printerMarkOffset(uint64_t) const override { return 6; }
    double printerMarkSize(uint64_t) const override { return 20; }
};

class Settings : public PageBoxSettings {
  public:
    explicit Settings(bool inJob) : mJob(inJob) {}
    PageBoxSetting getSetting(const ustring& inKey) override {
        PageBoxSetting setting;
        if (!mJob)
            return setting;
        setting.name = inKey;
        setting.fix = true;
        setting.note = setting.warn = 8.5;
        setting.noteNotSet = setting.warnNotSet = false;
        return setting;
    }
    const PageBoxTicket* ticket() const override { return mJob ? &mTicket : nullptr; }

  private:
    bool mJob;
    Ticket mTicket;
};

class Reports : public FBI::ProblemListAccess {
  public:
    using FBI::ProblemListAccess::ProblemListAccess;
    void Report(const ustring&, const Rect2D& inBox, bool) override {
        Require(!inBox.is_unset() && Finite(inBox));
    }
};

void RequireBox(const Rect2D& inBox) {
    Require(inBox.is_unset() || Finite(inBox));
}

void CheckAll(const FBI& inBoxes, bool inFix, PageBoxSettings& ioSettings) {
    Reports reports(ioSettings);
    Rect2D art, trim, bleed, media, crop;
    const int32_t pages = std::min(inBoxes.PageCount(), kMaxPages);
    for (int32_t i = 0; i < pages; ++i) {
        inBoxes.CheckArtBox(inFix, i, art, reports);
        inBoxes.CheckTrimAndBleedBoxes(inFix, i, trim, bleed, media, reports);
        inBoxes.CheckCropBox(inFix, i, media, crop, reports);
        FBI::AlignBoxes(media, bleed, trim, crop);
        for (const Rect2D& box : {art, trim, bleed, media, crop})
            RequireBox(box);
        RequireBox(inBoxes.RequiredTrimBox(i));
    }
    inBoxes.CheckSpreadBoxes(inFix, trim, bleed, media, reports);
    inBoxes.CheckSpreadCropBox(inFix, media, crop, reports);
    FBI::AlignBoxes(media, bleed, trim, crop);
    for (const Rect2D& box : {trim, bleed, media, crop})
        RequireBox(box);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    try {
        std::shared_ptr<LPdfPDFDoc> doc = OpenQuietFuzzDocument(inData, inSize);
        if (!doc || doc->GetCatalog() == nullptr)
            return 0;
        // The records of the pages the library builds; a page it refuses is
        // left out here (the analyser itself lets the failure end the run).
        std::vector<PageBoxRecord> records;
        LPdfCatalog* catalog = doc->GetCatalog();
        for (int32_t i = 0; i < catalog->GetPageCount() && i < kMaxPages; ++i) {
            try {
                if (const LPdfPage* page = catalog->GetPageAt(i))
                    records.push_back(ReadPageBoxRecord(*page));
            } catch (const std::exception&) {
            }
        }
        for (const PageBoxRecord& record : records)
            for (const Rect2D& box :
                 {record.MediaBox, record.CropBox, record.BleedBox, record.TrimBox, record.ArtBox})
                Require(box.is_unset() || (Finite(box) && !box.is_empty()));
        for (bool job : {false, true}) {
            Settings settings(job);
            const FBI boxes(records, settings);
            CheckAll(boxes, job, settings);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
