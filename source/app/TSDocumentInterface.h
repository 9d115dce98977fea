// The contract between a document controller (TSDocument) and its view, the
// document window. The controller never touches a widget: it tells the view
// what to show and asks it whatever needs the user, through the operations
// below. The view owns its document (TSDocument answers true to
// ownedByView): closing the window deletes the document, deleting the
// document deletes the window.
//
// Every call comes on the GUI thread. Operations with an answer block until
// the user has answered.
#pragma once

#include "app/ControllerTemplate.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <array>
#include <memory>

class TSDocument;
class TSAsyncJob;
class BPageRangeList;
class BPageRangeAbsoluteList;
class umessage;

class TSDocumentInterface : public InterfaceTemplate<TSDocument, TSDocumentInterface> {
  public:
    // Answers of askExportWrongSize.
    static constexpr int kSaveDetailsInstead = 1;
    static constexpr int kExportAnyway = 2;
    static constexpr int kCancelExport = 3;

    // Defined beside TSDocument, which deleting a view may delete.
    ~TSDocumentInterface() override;

    // Shows, raises and activates the window.
    virtual void showWindow() = 0;
    // After every TSDocument::setState, also when the state did not change.
    virtual void stateChanged(int state) = 0;
    // Connects the job's progress and finished signals to the view and hands
    // the job to the job dispatcher; its completion runs on the GUI thread.
    virtual void runJob(const std::shared_ptr<TSAsyncJob>& job) = 0;
    // The colour profiles of the effective profile that the previews use:
    // working spaces RGB, CMYK, Gray, and output profiles CMYK, Gray.
    virtual void setColourProfiles(const std::array<UFileSpecCore, 3>& workingProfiles,
                                   const std::array<UFileSpecCore, 2>& outputProfiles) = 0;
    virtual void showInputFile(const UFileSpecCore& input, bool allDestinationsMono,
                               bool applyOutputProfile) = 0;
    virtual void showFixedFile(const UFileSpecCore& fixed, bool allDestinationsMono) = 0;
    // Never called with an empty title.
    virtual void setTitle(const ustring& title) = 0;
    // A PostScript/EPS file while it is normalised.
    virtual void showDistillingFile(const UFileSpecCore& file, bool allDestinationsMono) = 0;
    // Output files already exist in the accept folder: true to replace them.
    [[nodiscard]] virtual bool askReplaceAccepted() = 0;
    // The layout page does not match the ticket's size: one of the
    // kSaveDetailsInstead, kExportAnyway, kCancelExport answers.
    [[nodiscard]] virtual int askExportWrongSize() = 0;
    // Before exporting from a layout; the dialog edits both lists in place.
    // True to go on.
    [[nodiscard]] virtual bool askPageRange(BPageRangeList& labelRanges,
                                            BPageRangeAbsoluteList& absoluteRanges, int currentPage,
                                            bool selectionBasedExport) = 0;
    // The ticket's destinations (groupCount >= 2 groups) cannot be checked
    // as one PDF; true to go on with one document per group.
    [[nodiscard]] virtual bool reportDestinationGroups(int groupCount) = 0;
    // An upload failed; the view offers a retry when one is possible.
    virtual void askRetryUpload(const ustring& message, bool retryPossible) = 0;
    // Starts a soft-proof session over the information message (may be
    // empty); when it ends the view calls TSDocument::onSoftProofFinished.
    // True when a session started.
    virtual bool runSoftProof(const std::shared_ptr<umessage>& information) = 0;
    // The job is finished or handed back to the layout application.
    virtual void closeWindow() = 0;
    // The accept folder: the preference when it names an existing folder,
    // else the user's choice (then stored in that preference). An empty
    // folder means the user cancelled.
    virtual void chooseAcceptFolder(UFileSpecCore& folder) = 0;
    // Before sending a document whose pages will be split; true to go on.
    [[nodiscard]] virtual bool warnPageSplit() = 0;
    virtual void notifyFileSent() = 0;
    virtual void notifyLeftOnHold() = 0;
    // The accept-as or send-as dialog; name and folder are edited in place,
    // as is *notOnHold. True to go on.
    [[nodiscard]] virtual bool askAcceptAs(ustring& outputName, UFileSpecCore& folder, bool sending,
                                           bool askForFolder, bool forcedOnHold, bool* notOnHold,
                                           int nameLengthLimit, bool anyCharacterAllowed) = 0;
    // Before every check; an empty name means no test case is recorded.
    virtual void askTestCaseName(ustring& name) = 0;
    // Schedules the deferred ticket confirmation of a job-list document.
    virtual void postDeferred() = 0;
};
