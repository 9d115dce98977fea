/*
 * Gives the application controller access to TSDocument objects through handles that hold only
 * weak references. Lookups go to the static finders of TSDocument, and a hit is wrapped in its
 * existing handle or a new one; creation makes the document and its handle together. Both paths
 * share one handle list, which is pruned of closed documents as it is used. Each handle also
 * records whether the factory must delete its document at the end.
 */
#include "app/TSDocumentFactory.h"

#include "app/TSDocument.h"

#include <algorithm>
#include <utility>

// One live document as the application controller sees it. The handle
// never keeps its document alive: the window owns it.
class TSDocumentFactory::Handle : public ApplicationDocument {
  public:
    Handle(TSDocument& document, bool ownedHere)
        : mDocument(document.weakHandle()), mOwnedHere(ownedHere) {}

    // The lock ends with this expression, so the pointer keeps nothing alive; it is null once the
    // document is gone, which turns the forwarding calls into no-ops.
    TSDocument* document() const { return mDocument.lock().get(); }
    bool ownedHere() const { return mOwnedHere; }
    bool closed() const { return mDocument.expired(); }

    void openFile(const UFileSpecCore& path) override {
        if (TSDocument* d = document())
            d->openFile(path);
    }
    bool openTicketFile(const UFileSpecCore& path) override {
        TSDocument* d = document();
        return d != nullptr && d->openTicketFile(path);
    }
    void setTicketOnly() override {
        if (TSDocument* d = document())
            d->setTicketOnly(WTicketT(std::make_shared<umessage>()));
    }
    void openFromPlugin(const WTicketT& message, const PluginData& data) override {
        if (TSDocument* d = document())
            d->openFromPlugin(message, data);
    }
    void openPluginDetails(const WTicketT& message, const PluginData& data,
                           bool existingLayout) override {
        if (TSDocument* d = document())
            d->openPluginDetails(message, data, existingLayout);
    }
    void recheck(const umessage& effectiveProfile, const umessage& context,
                 const UFileSpecCore& testFile) override {
        // The profile is copied into a message of its own, so the document does not share the
        // caller's.
        if (TSDocument* d = document())
            d->recheck(WEffectiveProfileT(std::make_shared<umessage>(effectiveProfile)), context,
                       testFile);
    }
    void showAndTitle() override {
        if (TSDocument* d = document())
            d->showAndTitle();
    }

  private:
    std::weak_ptr<TSDocument> mDocument;
    bool mOwnedHere;
};

TSDocumentFactory::TSDocumentFactory(ProfileEditorOpener editor) : mEditor(std::move(editor)) {}

// Documents already gone yield null, and deleting null does nothing.
TSDocumentFactory::~TSDocumentFactory() {
    for (const std::unique_ptr<Handle>& handle : mHandles)
        if (handle->ownedHere())
            delete handle->document();
}

// Destroys the handles themselves, so an ApplicationDocument pointer to a closed document dangles
// after this.
void TSDocumentFactory::forgetClosed() {
    std::erase_if(mHandles, [](const std::unique_ptr<Handle>& h) { return h->closed(); });
}

TSDocumentFactory::Handle* TSDocumentFactory::handleFor(TSDocument* document) {
    if (document == nullptr)
        return nullptr;
    forgetClosed();
    for (const std::unique_ptr<Handle>& handle : mHandles)
        if (handle->document() == document)
            return handle.get();
    // A document made elsewhere (a further destination group, a job-list
    // ticket): its window owns it.
    mHandles.push_back(std::make_unique<Handle>(*document, false));
    // The vector holds pointers, so growing it does not move handles given out earlier.
    return mHandles.back().get();
}

ApplicationDocument* TSDocumentFactory::findByInputFile(const UFileSpecCore& path) {
    return handleFor(TSDocument::findByInputFile(path));
}

ApplicationDocument* TSDocumentFactory::findByTicketFile(const UFileSpecCore& path) {
    return handleFor(TSDocument::findByTicketFile(path));
}

ApplicationDocument* TSDocumentFactory::createDocument(const std::shared_ptr<TSDBReader>& reader) {
    forgetClosed();
    auto* document = new TSDocument(reader);
    // Without a view after construction no window will delete the document, so the handle is
    // marked true and the destructor does it.
    mHandles.push_back(std::make_unique<Handle>(*document, document->view == nullptr));
    return mHandles.back().get();
}

void TSDocumentFactory::discardDocument(ApplicationDocument* document) {
    // Compares addresses only; null or an unknown pointer matches nothing and is ignored.
    const auto found =
        std::find_if(mHandles.begin(), mHandles.end(),
                     [&](const std::unique_ptr<Handle>& h) { return h.get() == document; });
    if (found == mHandles.end())
        return;
    // Read before the erase, which destroys the handle.
    TSDocument* controller = (*found)->document();
    mHandles.erase(found);
    delete controller; // takes its window with it
}

bool TSDocumentFactory::openProfileEditor(const UFileSpecCore& path) {
    // Calling an empty std::function would throw, hence the test first.
    return mEditor && mEditor(path);
}

TSDocument* TSDocumentFactory::documentOf(ApplicationDocument* document) {
    auto* handle = dynamic_cast<Handle*>(document);
    return handle != nullptr ? handle->document() : nullptr;
}
