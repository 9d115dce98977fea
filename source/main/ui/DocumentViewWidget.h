// The document window as far as the desktop program has one yet: a small
// widget that shows the document's title and the state of its job, runs the
// document's jobs on the application's job dispatcher and answers the
// document's questions with the safe choice (nothing replaced, nothing sent).
#pragma once

#include "main/TSDocument.h"

#include <QSize>
#include <QWidget>

class QLabel;

// The text shown for a document state ("Checking", "Ready", ...).
QString documentStateText(int state);

class DocumentViewWidget : public QWidget, public TSDocumentInterface {
    Q_OBJECT

  public:
    DocumentViewWidget();
    ~DocumentViewWidget() override;

    // The window goes with its document: its sub-window (or itself) closes.
    void destroyView() override;
    // The document area's cascade sizes sub-windows by their hint: a
    // document window keeps a readable size there.
    QSize sizeHint() const override { return {480, 320}; }

    int state() const { return mState; }
    QLabel* titleLabel() const { return mTitle; }
    QLabel* stateLabel() const { return mStateLabel; }

    void showWindow() override;
    void stateChanged(int state) override;
    void runJob(const std::shared_ptr<TSAsyncJob>& job) override;
    void setColourProfiles(const std::array<UFileSpecCore, 3>& workingProfiles,
                           const std::array<UFileSpecCore, 2>& outputProfiles) override;
    void showInputFile(const UFileSpecCore& input, bool allDestinationsMono,
                       bool applyOutputProfile) override;
    void showFixedFile(const UFileSpecCore& fixed, bool allDestinationsMono) override;
    void setTitle(const ustring& title) override;
    void showDistillingFile(const UFileSpecCore& file, bool allDestinationsMono) override;
    bool askReplaceAccepted() override;
    int askExportWrongSize() override;
    bool askPageRange(BPageRangeList& labelRanges, BPageRangeAbsoluteList& absoluteRanges,
                      int currentPage, bool selectionBasedExport) override;
    bool reportDestinationGroups(int groupCount) override;
    void askRetryUpload(const ustring& message, bool retryPossible) override;
    bool runSoftProof(const std::shared_ptr<umessage>& information) override;
    void closeWindow() override;
    void chooseAcceptFolder(UFileSpecCore& folder) override;
    bool warnPageSplit() override;
    void notifyFileSent() override;
    void notifyLeftOnHold() override;
    bool askAcceptAs(ustring& outputName, UFileSpecCore& folder, bool sending, bool askForFolder,
                     bool forcedOnHold, bool* notOnHold, int nameLengthLimit,
                     bool anyCharacterAllowed) override;
    void askTestCaseName(ustring& name) override;
    void postDeferred() override;

  private:
    QLabel* mTitle;
    QLabel* mStateLabel;
    int mState = -1;
    bool mAdded = false;
};

// Makes every new document's window a DocumentViewWidget.
void installDocumentViewWidgets();
