// The post-process entry: the output files of an accepted job, one per page
// when the job asks for single pages. Each output is written under a
// temporary name in the output folder, completed there (thumbnail, metadata,
// comment block) and only then renamed to its own name, replacing a file of
// that name; an output that fails leaves no file behind.
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "EngineDocument.h"
#include "OutputNames.h"
#include "PDFPreflight.h"
#include "PageExtractor/UPageExtractor.h"
#include "PostProcess/PostProcessState.h"
#include "Thumbnail.h"
#include "utils/log/Logger.h"

#include <stdexcept>

namespace {

// Puts the engine's previous post-process state back on return.
class StateScope {
  public:
    StateScope(PostProcessState*& ioSlot, PostProcessState* inState)
        : mSlot(ioSlot), mPrevious(ioSlot) {
        mSlot = inState;
    }
    ~StateScope() { mSlot = mPrevious; }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;

  private:
    PostProcessState*& mSlot;
    PostProcessState* mPrevious;
};

class DetachOnReturn {
  public:
    explicit DetachOnReturn(ACheckSettingList& ioList) : mList(ioList) {}
    ~DetachOnReturn() { mList.detach(); }
    DetachOnReturn(const DetachOnReturn&) = delete;
    DetachOnReturn& operator=(const DetachOnReturn&) = delete;

  private:
    ACheckSettingList& mList;
};

// A file removed when the scope ends, unless it was kept.
class RemoveUnlessKept {
  public:
    explicit RemoveUnlessKept(UFileSpecCore inFile) : mFile(std::move(inFile)) {}
    ~RemoveUnlessKept() {
        if (!mKept && mFile.is_valid() && mFile.exists())
            mFile.remove();
    }
    RemoveUnlessKept(const RemoveUnlessKept&) = delete;
    RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
    void keep() { mKept = true; }

  private:
    UFileSpecCore mFile;
    bool mKept = false;
};

// Page inIndex of the input as a document of its own, written to inTarget.
void WriteSinglePage(LPdfPDFDoc& inInput, int32_t inIndex, const UFileSpecCore& inTarget) {
    auto page = std::make_shared<LPdfPDFDoc>();
    if (!page->NewPDFDoc())
        throw std::runtime_error("cannot make a new document");
    // The new document starts from a file of its own in the temporary folder.
    RemoveUnlessKept start(page->GetFileSpec());
    if (!ExtractPages(inInput, inIndex, *page))
        throw std::runtime_error("page " + std::to_string(inIndex + 1) + " cannot be extracted");
    if (!page->SavePDFDocAs(inTarget))
        throw std::runtime_error("cannot write " + inTarget.display_name().str());
    page->CloseDoc();
}

} // namespace

bool PDFPreflight::postProcess(const UFileSpecCore& file, const UFileSpecCore& outputFolder,
                               const WTicketT& profile, const umessage& checkReport,
                               std::list<ustring>& outputNames) {
    EnsureEngineThreadInit();
    PostProcessState state;
    StateScope scope(mPostProcessState, &state);
    try {
        DetachOnReturn detach(mSettings);
        mSettings.attach(profile);
        state.report = &checkReport;
        state.problems = OutputProblemIndex(checkReport);
        state.time.set_now();

        // The pages are those of the file itself: the report may describe
        // another version of it.
        std::shared_ptr<LPdfPDFDoc> input = OpenEngineDocument(file, mContext);
        const int32_t pages = input->GetCatalog()->GetPageCount();
        if (pages > 1) {
            const CheckSettingValues multiPage = mSettings.getSetting("PDFMultiPage");
            state.split = !multiPage.empty() && multiPage.fix != 0;
        }
        state.setPages(checkReport, pages);
        if (!state.split)
            input.reset();

        OutputNameSet taken;
        const int64_t outputs = state.split ? pages : 1;
        for (int64_t page = 1; page <= outputs; ++page) {
            // Names come from outside: a plain name of the output folder,
            // short enough for the file system, once per run.
            const ustring plain = CutAtCharacter(PlainOutputName(OutputDocumentName(*this, page)),
                                                 kLongFileNameLimit);
            const ustring name = taken.take(plain, "pdf");
            UFileSpecCore target = outputFolder;
            UFileSpecCore partial = outputFolder;
            if (!target.append(name) || !partial.make_unique_child(".tessarin-output-", "pdf"))
                throw std::runtime_error("no output name in " + outputFolder.display_name().str());
            if (target.is_directory())
                throw std::runtime_error(target.display_name().str() + " is a folder");
            RemoveUnlessKept cleanup(partial);
            if (state.split)
                WriteSinglePage(*input, int32_t(page - 1), partial);
            else if (!file.copy(partial))
                throw std::runtime_error("cannot copy " + file.display_name().str());

            umessage thumbnail;
            RenderThumbnail(partial, thumbnail);
            std::shared_ptr<LPdfPDFDoc> output = OpenEngineDocument(partial, mContext);
            const int pageIndex = outputs > 1 ? int(page - 1) : -1;
            if (!postProcessDocument(*output, pageIndex, target.name(false), thumbnail))
                return false;
            if (!output->SavePDFDoc())
                throw std::runtime_error("cannot write " + target.display_name().str());
            output->CloseDoc();
            output.reset();
            if (!partial.rename(name))
                throw std::runtime_error("cannot replace " + target.display_name().str());
            cleanup.keep();
            outputNames.push_back(name);
        }
        return true;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("PDFPreflight::postProcess") << e.what();
        return false;
    }
}
