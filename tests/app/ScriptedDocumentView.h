// A headless document view: it writes every call it gets into a log
// ("stateChanged 9", "runJob", ...) and answers from fields the test sets
// beforehand. DocumentViewScope installs a factory that gives every new
// document such a view for the length of a test.
#pragma once

#include "app/TSDocument.h"

#include <memory>
#include <string>
#include <vector>

namespace apptest {

// Stands in for a document's view, so that a test can drive a document without a window. Each
// override appends a line to calls, and those that must give an answer take it from a public field
// set by the test. State numbers and jobs are also kept as values, in the order they arrived. The
// scope at the end makes these views through the factory hook and counts their destruction through
// the pointer it hands them.
class ScriptedDocumentView : public TSDocumentInterface {
  public:
    // views counts the views destroyed (for teardown checks).
    explicit ScriptedDocumentView(int* destroyedViews = nullptr) : mDestroyed(destroyedViews) {}
    // The counter belongs to the creator and must outlive the view; a view made without one counts
    // nothing.
    ~ScriptedDocumentView() override {
        if (mDestroyed != nullptr)
            ++*mDestroyed;
    }

    void showWindow() override { calls.push_back("showWindow"); }
    void stateChanged(int state) override {
        calls.push_back("stateChanged " + std::to_string(state));
        states.push_back(state);
    }
    // The job is kept but not run. The shared pointer holds it until the view goes, so a test can
    // inspect or run it later.
    void runJob(const std::shared_ptr<TSAsyncJob>& job) override {
        calls.push_back("runJob");
        jobs.push_back(job);
    }
    void setColourProfiles(const std::array<UFileSpecCore, 3>&,
                           const std::array<UFileSpecCore, 2>&) override {
        calls.push_back("setColourProfiles");
    }
    // std::to_string turns a bool into 1 or 0, so /a.pdf with mono on and output off logs
    // "showInputFile /a.pdf 1 0".
    void showInputFile(const UFileSpecCore& input, bool mono, bool output) override {
        calls.push_back("showInputFile " + input.path().str() + " " + std::to_string(mono) + " " +
                        std::to_string(output));
    }
    void showFixedFile(const UFileSpecCore& fixed, bool mono) override {
        calls.push_back("showFixedFile " + fixed.path().str() + " " + std::to_string(mono));
    }
    void setTitle(const ustring& title) override { calls.push_back("setTitle " + title.str()); }
    void showDistillingFile(const UFileSpecCore& file, bool mono) override {
        calls.push_back("showDistillingFile " + file.path().str() + " " + std::to_string(mono));
    }
    bool askReplaceAccepted() override {
        calls.push_back("askReplaceAccepted");
        return replaceAccepted;
    }
    int askExportWrongSize() override {
        calls.push_back("askExportWrongSize");
        return exportWrongSizeAnswer;
    }
    // Both lists stay as the caller passed them, so goOn = true accepts whatever they held before
    // the call.
    bool askPageRange(BPageRangeList&, BPageRangeAbsoluteList&, int, bool) override {
        calls.push_back("askPageRange");
        return goOn;
    }
    bool reportDestinationGroups(int groups) override {
        calls.push_back("reportDestinationGroups " + std::to_string(groups));
        return goOn;
    }
    void askRetryUpload(const ustring& message, bool retry) override {
        calls.push_back("askRetryUpload " + message.str() + " " + std::to_string(retry));
    }
    bool runSoftProof(const std::shared_ptr<umessage>&) override {
        calls.push_back("runSoftProof");
        return goOn;
    }
    void closeWindow() override { calls.push_back("closeWindow"); }
    // The folder is overwritten even if the test never set acceptFolder; the caller then gets a
    // default-constructed one.
    void chooseAcceptFolder(UFileSpecCore& folder) override {
        calls.push_back("chooseAcceptFolder");
        folder = acceptFolder;
    }
    bool warnPageSplit() override {
        calls.push_back("warnPageSplit");
        return goOn;
    }
    void notifyFileSent() override { calls.push_back("notifyFileSent"); }
    void notifyLeftOnHold() override { calls.push_back("notifyLeftOnHold"); }
    // Only the sending flag reaches the log. Name, folder and the bool behind the pointer are left
    // alone, so a yes accepts the caller's own proposals.
    bool askAcceptAs(ustring&, UFileSpecCore&, bool sending, bool, bool, bool*, int,
                     bool) override {
        calls.push_back(std::string("askAcceptAs ") + (sending ? "send" : "accept"));
        return goOn;
    }
    void askTestCaseName(ustring& name) override {
        calls.push_back("askTestCaseName");
        name = testCaseName;
    }
    void postDeferred() override { calls.push_back("postDeferred"); }

    // Answers.
    bool goOn = true;
    // Kept apart from goOn, so a test can refuse the replacement while other questions still get a
    // yes.
    bool replaceAccepted = true;
    // Unlike the yes/no answers, this one starts out as a refusal; a test that wants the export to
    // continue must set it.
    int exportWrongSizeAnswer = kCancelExport;
    UFileSpecCore acceptFolder;
    ustring testCaseName;

    // What the view was told.
    std::vector<std::string> calls;
    std::vector<int> states;
    std::vector<std::shared_ptr<TSAsyncJob>> jobs;

  private:
    int* mDestroyed;
};

// Every document made while the scope lives gets a scripted view; the last
// one made is `last`. Counts the views destroyed.
class DocumentViewScope {
  public:
    // The lambda captures this and each view gets the address of destroyedViews, so the scope must
    // outlive the documents made under it. It does not delete the views; that falls to whoever
    // takes the returned pointer.
    DocumentViewScope() {
        mPrevious = setDocumentViewFactory([this](TSDocument&) -> TSDocumentInterface* {
            last = new ScriptedDocumentView(&destroyedViews);
            return last;
        });
    }
    // Scopes can nest, provided that they end in reverse order.
    ~DocumentViewScope() { setDocumentViewFactory(std::move(mPrevious)); }
    DocumentViewScope(const DocumentViewScope&) = delete;
    DocumentViewScope& operator=(const DocumentViewScope&) = delete;

    // Not reset when that view is destroyed, so use it only while the newest document still holds
    // its view.
    ScriptedDocumentView* last = nullptr;
    int destroyedViews = 0;

  private:
    DocumentViewFactory mPrevious;
};

} // namespace apptest
