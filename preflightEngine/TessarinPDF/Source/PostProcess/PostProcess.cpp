// The post-process entry: the output files of an accepted job, one per page
// when the job asks for single pages. Each output is written under a
// temporary name in the output folder, completed there (thumbnail, metadata,
// comment block) and only then renamed to its own name, replacing a file of
// that name; an output that fails leaves no file behind.
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Output/OutputNames.h"
#include "Output/Thumbnail.h"
#include "PDFPreflight.h"
#include "PageExtractor/UPageExtractor.h"
#include "PostProcess/OutputSync.h"
#include "PostProcess/PostProcessState.h"
#include "Settings/RunSupport.h"
#include "utils/log/Logger.h"

#include <stdexcept>
#include <string>
#include <vector>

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
    // The page's file is saved again once post-processed; that save waits
    // for the disk.
    page->SetSyncOnSave(false);
    if (!page->SavePDFDocAs(inTarget))
        throw std::runtime_error("cannot write " + inTarget.display_name().str());
    page->CloseDoc();
}

// Outputs written in full under temporary names, given their own names
// together once each one's bytes and the folder's entries are stored on the
// disk, so that no output takes its name before its bytes are stored. Only
// the outputs' own data is waited for, not the rest of the file system.
class FinishedOutputs {
  public:
    explicit FinishedOutputs(const UFileSpecCore& inFolder) : mFolder(inFolder) {}
    ~FinishedOutputs() {
        for (const Output& output : mOutputs)
            if (output.partial.exists())
                output.partial.remove();
    }
    FinishedOutputs(const FinishedOutputs&) = delete;
    FinishedOutputs& operator=(const FinishedOutputs&) = delete;

    void add(const UFileSpecCore& inPartial, const ustring& inName) {
        mOutputs.push_back({inPartial, inName});
    }
    // Stores each output's data, then the folder, then renames the outputs
    // in order and appends their names, and stores the folder once more for
    // the new names. The first output the disk refuses, or that cannot take
    // its name, is not delivered: it and the outputs after it are removed
    // and the run ends with an error; the outputs before it keep their names.
    void publish(std::list<ustring>& ioNames) {
        if (mOutputs.empty())
            return;
        std::vector<Output> outputs;
        outputs.swap(mOutputs);
        std::size_t stored = 0;
        while (stored < outputs.size() && SyncToDisk(outputs[stored].partial, false))
            ++stored;
        if (stored > 0 && !SyncToDisk(mFolder, true))
            stored = 0;
        std::string failure;
        if (stored < outputs.size())
            failure = "cannot store " + outputs[stored].name.str() + " on the disk";
        for (std::size_t i = 0; i < stored; ++i) {
            if (!outputs[i].partial.rename(outputs[i].name)) {
                failure = "cannot replace " + outputs[i].name.str();
                break;
            }
            ioNames.push_back(outputs[i].name);
        }
        for (const Output& left : outputs)
            if (left.partial.exists())
                left.partial.remove();
        if (!SyncToDisk(mFolder, true) && failure.empty())
            failure = "cannot store the output names in " + mFolder.display_name().str();
        if (!failure.empty())
            throw std::runtime_error(failure);
    }

  private:
    struct Output {
        UFileSpecCore partial;
        ustring name;
    };
    UFileSpecCore mFolder;
    std::vector<Output> mOutputs;
};

} // namespace

bool PDFPreflight::postProcess(const UFileSpecCore& file, const UFileSpecCore& outputFolder,
                               const WTicketT& profile, const umessage& checkReport,
                               std::list<ustring>& outputNames) {
    EnsureEngineThreadInit();
    PostProcessState state;
    StateScope scope(mPostProcessState, &state);
    FinishedOutputs finished(outputFolder);
    try {
        DetachOnReturn detach(mSettings);
        mSettings.attach(profile);
        state.report = &checkReport;
        state.problems = OutputProblemIndex(checkReport);
        state.time.set_now();

        // The pages are those of the file itself: the report may describe
        // another version of it.
        std::shared_ptr<LPdfPDFDoc> input = OpenRunDocument(file, mContext);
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
            if (!target.append(name) || !partial.make_unique_child("tessarin-output-", "pdf"))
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
            std::shared_ptr<LPdfPDFDoc> output = OpenRunDocument(partial, mContext);
            const int pageIndex = outputs > 1 ? int(page - 1) : -1;
            if (!postProcessDocument(*output, pageIndex, target.name(false), thumbnail)) {
                finished.publish(outputNames);
                return false;
            }
            // Stored without waiting for the disk: the outputs are synced
            // together before they take their names.
            output->SetSyncOnSave(false);
            if (!output->SavePDFDoc())
                throw std::runtime_error("cannot write " + target.display_name().str());
            output->CloseDoc();
            output.reset();
            cleanup.keep();
            finished.add(partial, name);
        }
        finished.publish(outputNames);
        return true;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("PDFPreflight::postProcess") << e.what();
        // The outputs completed before the failure are kept and listed.
        try {
            finished.publish(outputNames);
        } catch (const std::exception& again) {
            TS_LOG_ERROR("PDFPreflight::postProcess") << again.what();
        }
        return false;
    }
}
