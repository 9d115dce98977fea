// TSDocument: the controller of one job in the desktop program, one input
// file (or a ticket alone) with its ticket, effective profile, reports,
// files and state. It reuses the command-line document's data, ticket
// preparation and job options, and is the controller of one document
// window (TSDocumentInterface).
//
// Ownership: the window owns its document. Closing the window deletes the
// document; deleting the document deletes the window (ControllerTemplate).
// A document made while no window factory is set has no view and belongs to
// whoever made it; the documents that opening makes on its own belong to
// the process until the application goes (createOwned).
//
// Every live document is in a process-wide registry, used to find the
// document of a file, ticket or plug-in session that is already open. Jobs
// reach their document only through a weak handle (completionFor), so a
// job that ends after its document was destroyed reaches nothing.
//
// GUI thread only: the registry has no lock.
#pragma once

#include "app/ControllerTemplate.h"
#include "app/OpeningTickets.h"
#include "app/TSAsyncJob.h"
#include "app/TSDocumentCmdLine.h"
#include "app/TSDocumentInterface.h"
#include "app/TSDocumentStates.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PluginData; // the layout plug-in session record

class TSDocument : public TSDocumentCmdLineWithAppPrefs,
                   public ControllerTemplate<TSDocumentInterface> {
  public:
    // Builds the work folder (exceptions of that propagate), enters the
    // registry and makes the window through the document-view factory when
    // one is set. The window is not shown yet.
    explicit TSDocument(const Reader& reader);
    // In state 15 (discarded) or 19 (accepted or sent), with a database
    // reader from the application, hands the job to the job recorder; a
    // failure there is dropped. Then leaves the registry and takes the
    // window with it when it still exists.
    ~TSDocument() override;

    bool ownedByView() const override { return true; }

    // ---- state ---------------------------------------------------------------
    // The only writer of the state. An unexpected change (see
    // TSDocumentStates.h) is logged at INFO as "state machine error: a --> b"
    // and carried out all the same; the view hears of every call.
    void setState(int newState);
    int state() const { return mState; }

    // ---- plug-in data ----------------------------------------------------------
    // Takes the layout plug-in session data with its session id (the
    // record's pluginSessionID), which the registry looks documents up by.
    void setPluginData(std::shared_ptr<PluginData> data, std::string sessionId);
    const std::shared_ptr<PluginData>& pluginData() const { return mPluginData; }
    const std::string& pluginSessionID() const { return mPluginSessionID; }

    // ---- jobs ------------------------------------------------------------------
    using Handler = std::function<void(TSDocument&, TSAsyncJob*)>;
    // A job completion that calls the handler on this document while it
    // lives, and does nothing once it is destroyed (also when another
    // document has since been made at the same address).
    TSAsyncJob::Completion completionFor(Handler handler) const;
    // A reference that answers null once this document is destroyed. It
    // never keeps the document alive: the window owns the document.
    std::weak_ptr<TSDocument> weakHandle() const { return mAlive; }

    // ---- registry --------------------------------------------------------------
    // Each answers the matching live document, or null. When several match
    // (the documents of the destination groups of one input share their
    // input file), the one of the lowest group number answers, and among
    // equal groups the one made first.
    static TSDocument* findByInputFile(const UFileSpecCore& path);
    static TSDocument* findByTicketFile(const UFileSpecCore& path);
    // Only documents that hold plug-in data; an empty id finds nothing.
    static TSDocument* findByPluginSession(std::string_view id);
    static std::size_t liveDocumentCount();

    // ---- windowless documents ----------------------------------------------------
    // A document made on the heap while opening (a further destination
    // group, a job-list ticket): its window owns it, or, when it got none,
    // the process holds it until closeWindowlessDocuments.
    static TSDocument* createOwned(const Reader& reader);
    // Deletes the held documents that are still alive (the application
    // controller calls it when it goes).
    static void closeWindowlessDocuments();

    // ---- output names and delivery (OutputNaming.cpp) --------------------------
    // The template expanded over the ticket and document name, with the
    // file-name formats of the user metadata schema; "<PAGE>" is kept and
    // no ".pdf" is left.
    ustring expandFileNameTemplate(const WTicketT& ticketToUse, const ustring& documentName,
                                   const ustring& nameTemplate) const;
    // The current report asks for one file per page.
    bool willSplitPages() const;
    // The delivered name without ".pdf", "<PAGE>" still in it when split.
    ustring outputName() const;
    // outputName with the page token filled with zeros: the name of the
    // first delivered file.
    ustring firstOutputFileName() const;
    // The window title; empty for a document with neither plug-in data nor
    // an input file.
    ustring documentTitle() const;
    // The folder and file name the post-processing delivers into.
    struct DeliveryTarget {
        UFileSpecCore folder;
        ustring name;
    };
    // Accept or send (Accept, Accept As..., Send, Send As...): decides
    // between them, asks the view what the choice needs and answers where
    // the post-processing delivers; nothing when the user cancelled or a
    // folder is missing. Sets deliveryMode and notOnHold also then.
    std::optional<DeliveryTarget> prepareAcceptOrSend(bool withDialog);
    // False when the current report found an illegal file name.
    bool filenameIsLegal() const;
    // The fix report when a fix ran, else the check report.
    const umessage& currentReport() const { return fixReport.empty() ? checkReport : fixReport; }
    // Why the normalisation made no PDF, in the converter's words: the
    // "reason" of the check report's NoPDFCreated problem; empty when the
    // converter gave none or no such problem was recorded.
    ustring distilFailureReason() const;

    // ---- proof fields, page labels, destination texts (ProofFields.cpp) ----
    // A field of the proof header page: "typeid_" + value name or "label_" +
    // label name; empty for anything else.
    ustring proofData(const ustring& field) const;
    // For a document from a layout plug-in: replaces the report's
    // "pageLabels" by the label runs of the exported pages. Other documents
    // leave the report alone.
    void pageLabels(umessage& report) const;
    // "publisher, publication, section" per destination of the effective
    // profile.
    void destinationList(std::vector<ustring>& out) const;
    ustring sizeSummary() const;
    ustring publicationSummary() const;
    ustring publisherSummary() const;
    ustring sectionSummary() const;
    // The effective profile has destinations and every one is "mono".
    bool allDestinationsMono() const;
    // The effective profile's first "local" value.
    ustring checkSettingsName() const;
    // The layout page of the plug-in data (an empty page without it) has
    // the ticket's trim and bleed size.
    bool layoutSizeMatchesTicket(const WTicketT& ticketToCheck) const;

    // ---- opening files and tickets (TSDocumentOpening.cpp) ---------------------
    // A PDF (or EPS) file with the ticket found for it: the job-ticket hot
    // folder's, else the one stored in the PDF, else a default ticket made
    // from the first page's boxes. A found ticket whose destinations all
    // resolve starts the check; so does a default ticket unless the user
    // is always asked for one (state 4 then). A missing file leaves a
    // default ticket in state 5.
    void openFile(const UFileSpecCore& path);
    // The ticket of the input's name (without extension) in the job-ticket
    // hot folder, trying the suffixes "", ".tsticket", ".xml", ".tic".
    bool findHotFolderTicket(const ustring& name, WTicketT& outTicket) const;
    // Replaces the ticket by a default one with one destination sized from
    // the inner box (trim or media box), its bleed from the outer box, the
    // operator of the preferences and the previous ticket's settings name.
    void newDefaultTicket(const PageBox& outer, const PageBox& inner);
    // A file with a ticket handed over (job list, plug-in): a well-formed
    // ticket is prepared and checked at once; a missing file keeps the
    // ticket alone; a malformed ticket is dropped for openFile.
    void openWithTicket(const UFileSpecCore& path, const WTicketT& givenTicket);
    // A ticket without a file (state 5); false, with a default ticket, when
    // the ticket is not well formed.
    bool setTicketOnly(const WTicketT& givenTicket);
    // A ticket file without a PDF; false when the file holds no ticket.
    bool openTicketFile(const UFileSpecCore& path);
    // A layout plug-in's export: its PDF when there is one beside the
    // exported file, else the exported PostScript/EPS to be normalised.
    void openFromPlugin(const WTicketT& messageTicket, const PluginData& data);
    // A layout plug-in's details request (state 1, or 2 for an existing
    // layout); the destinations of the session's ticket file follow the
    // message's own.
    void openPluginDetails(const WTicketT& messageTicket, const PluginData& data,
                           bool existingLayout);
    // New documents on the same input, one per ticket, numbered from
    // firstGroup on.
    static void openDocumentsForGroups(const std::vector<WTicketT>& tickets,
                                       const UFileSpecCore& path, int firstGroup);
    // Shows the window, then the title when there is one.
    void showAndTitle();
    // Sends the title to the window when it is not empty.
    void updateTitle();

    // ---- layout hand-back and soft proof (TSDocumentHandBack.cpp) ----------------
    // The tickets are group tickets as buildTicketGroups makes them, each
    // with a bool "active". The hand-back goes to the application's view,
    // which speaks to the layout plug-in; a document without plug-in data
    // gets a default one first. An empty list, or no application view to
    // hand to, hands nothing back and leaves the document as it is.
    //
    // The plug-in makes a new layout named after the ticket (state 3).
    void createLayout(const std::vector<WTicketT>& tickets);
    // The plug-in saves the ticket details into its layout (state 3).
    void saveDetails(const std::vector<WTicketT>& tickets);
    // The Export button of a layout's details: asks about a layout page of
    // the wrong size and the pages to export, names a fresh export folder
    // "ex<n>" in the process temporary folder and hands the export to the
    // plug-in (state 3, window closed). False, with nothing changed, when no
    // ticket is active, its profile is empty, there is no application view
    // or the export folder cannot be made; true once handled (also when the
    // user declined a question).
    bool exportFile(const std::vector<WTicketT>& tickets);
    // The number of exports the process has started (the n of the last
    // "ex<n>" folder); 0 before the first.
    static int exportCount();
    // Asks the view for a soft-proof session over the information of the
    // report's NeedsSoftProof problem (only in state 14) and answers what
    // the view answers; false without a view.
    bool startSoftProof();
    // The session's result: when its bool "accepted" is true, the first
    // NeedsSoftProof problem leaves the current report (state 15 when one
    // did) and the result is stored as the report's "softproof".
    void onSoftProofFinished(const umessage& result);

    // ---- job launching and completion (TSDocumentJobs.cpp) -----------------------
    // The effective profile of a ticket for this document: the preferences'
    // check settings, the plug-in report when there is plug-in data.
    WEffectiveProfileT effectiveProfileFor(const WTicketT& ticketToUse) const;
    // One ticket per destination group of the document's ticket, each with a
    // bool "active" set only on the selected group (groupIndex when valid,
    // else the model's current group); a ticket without groups comes back
    // whole.
    void buildTicketGroups(std::vector<WTicketT>& out, int groupIndex);
    // Starts the check of the document's input with its ticket. A ticket of
    // several destination groups asks the view first and goes on with one
    // document per group.
    void check();
    // Starts the normalisation of a PostScript/EPS file to PDF.
    void distil(const UFileSpecCore& file);
    // Re-runs a stored engine test case.
    void recheck(const WEffectiveProfileT& profile, const umessage& context,
                 const UFileSpecCore& input);

    // Starts the fix of the checked input (state 11); a test-case path
    // longer than two characters records an engine test case.
    void fix(const UFileSpecCore& testCasePath);
    // Makes the output files under the output name (with or without its
    // ".pdf") for the folder they are delivered into (state 16).
    void postProcess(const UFileSpecCore& destinationFolder, const ustring& outputName);
    // Uploads sendFileNames from sendFolder (state 18); also the retry.
    void send();
    // The completions: a null job means the job was cancelled or lost.
    void onCheckFinished(TSAsyncJob* job);
    void onFixFinished(TSAsyncJob* job);
    void onDistilFinished(TSAsyncJob* job);
    void onPostProcessFinished(TSAsyncJob* job);
    void onSendFinished(TSAsyncJob* job);
    // Tells the job list that the job is done (only when done is true and
    // the application has a database): queues, on the application's
    // job-list reports (TSApplication::reportJobsDone), one session with the
    // service user's credential parts and the application's installation
    // identifier, SetInProgress(key, false) for the first "dtkey" of each
    // destination that has a non-empty one, in order, each followed by a
    // refresh of the job-list window. Returns without waiting for the
    // service. A failure is logged and dropped; the keys after it are not
    // reported.
    void reportJobDone(bool done);

    // 1 for an ordinary document; 2, 3, ... for the documents of the further
    // destination groups of the same input; a plug-in request's group index.
    int groupNumber = 1;
    // Where the post-processed files to upload lie, and their names in the
    // order the post-processing made them; after a failed upload, the names
    // the page store has not taken yet.
    UFileSpecCore sendFolder;
    std::vector<ustring> sendFileNames;
    // For sending: release the job at once unless the report forces it on
    // hold; the accept/send dialog may change it.
    bool notOnHold = true;
    // 1 send, 2 send with the accept-as dialog, 3 accept, 4 accept with the
    // accept-as dialog.
    int deliveryMode = 0;

  private:
    // The registry entry: entered on construction, left on destruction
    // (also when the constructor fails after it).
    class Registration {
      public:
        explicit Registration(TSDocument& document);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        void leave();
        std::uint64_t serial() const { return mSerial; }

      private:
        std::uint64_t mSerial = 0;
    };

    void recordFinishedJob();
    // The colour profiles of the effective profile and the input, before a
    // check.
    void showCheckedProfiles();
    // Closes the window once the completion being handled has returned.
    void closeWindowLater();
    // A document with a window that becomes ready gets the renderer its
    // post-processing draws the thumbnail with started off the main thread,
    // so that an Accept or Send finds it running; leaving ready other than
    // into post-processing, or going, ends it unless it was taken.
    void keepThumbnailRendererReady(bool wanted);
    std::shared_ptr<struct ThumbnailRendererAhead> mThumbnailAhead;

    std::shared_ptr<PluginData> mPluginData;
    std::string mPluginSessionID;
    int mState = kStateNew;
    // Shares no ownership (its deleter does nothing); only its weak
    // references matter. Reset first thing on destruction.
    std::shared_ptr<TSDocument> mAlive;
    Registration mRegistration;
};

// ---- hooks of the desktop program ------------------------------------------

// Makes the window of a new document and answers it unbound (the document
// binds it); null for a document without a window. The desktop program
// installs the maker of its document windows; tests install scripted views.
using DocumentViewFactory = std::function<TSDocumentInterface*(TSDocument&)>;
// Installs the factory and answers the previous one.
DocumentViewFactory setDocumentViewFactory(DocumentViewFactory factory);

// Writes a finished job into the job transaction log: the document (its
// ticket and first output name), the application's database reader, and
// whether the job was discarded (checked but neither accepted nor sent).
// May throw; the document drops the failure.
using JobRecorder = std::function<void(TSDocument& document,
                                       const std::shared_ptr<TSDBReader>& reader, bool discarded)>;
// Installs the recorder and answers the previous one. Without one, finished
// jobs are not recorded. The application controller installs
// transactionLogRecorder (app/TransactionLogRecorder.h) at start-up.
JobRecorder setJobRecorder(JobRecorder recorder);

// The job list is told of finished jobs through the job-list session that
// setDTSoapSessionFactory installs (app/DTSoapHelper.h).

// Documents for tickets of the job list, one each, on the same file; with
// deferred set each window later asks the user to confirm its ticket.
void openDocumentsForTickets(const std::vector<WTicketT>& tickets, const UFileSpecCore& path,
                             bool deferred);

// ---- layout hand-back for the job list (TSDocumentHandBack.cpp) --------------
// A layout created or ticket details saved for job-list tickets that have no
// document: a temporary document over the application's database reader
// takes the first ticket, hands the whole list back and is deleted at once
// (its window never shows). False for an empty list or without an
// application view; exceptions of the document or the view propagate, the
// temporary document is gone all the same.
bool createLayoutForTickets(const std::vector<WTicketT>& tickets);
bool saveDetailsForTickets(const std::vector<WTicketT>& tickets);

// Brings the publications a ticket names but the database lacks into the
// database, changing the ticket's destinations in place. Opening calls it
// when the preference LiveSync is set; without one installed nothing is
// synchronised.
using PublicationSynchroniser = std::function<void(WTicketT& ticket)>;
PublicationSynchroniser setPublicationSynchroniser(PublicationSynchroniser synchroniser);
