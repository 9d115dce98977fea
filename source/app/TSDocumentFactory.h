// The application's documents made as TSDocument: what the application
// controller opens (PDF and EPS files, ticket files, test folders) lands in
// document controllers, and a file or ticket file already open is found in
// the registry of live documents, so that opening it again activates its
// document instead of opening it twice.
//
// A document with a window belongs to its window. A document made while no
// document-window factory is set (the console) belongs to this factory,
// which deletes the ones still alive when it goes.
#pragma once

#include "app/DocumentFactory.h"

#include <functional>
#include <memory>
#include <vector>

class TSDocument;

class TSDocumentFactory : public DocumentFactory {
  public:
    // Opens a check-settings file in its editor; whether it did.
    using ProfileEditorOpener = std::function<bool(const UFileSpecCore& path)>;

    explicit TSDocumentFactory(ProfileEditorOpener editor = {});
    ~TSDocumentFactory() override;
    TSDocumentFactory(const TSDocumentFactory&) = delete;
    TSDocumentFactory& operator=(const TSDocumentFactory&) = delete;

    ApplicationDocument* findByInputFile(const UFileSpecCore& path) override;
    ApplicationDocument* findByTicketFile(const UFileSpecCore& path) override;
    ApplicationDocument* createDocument(const std::shared_ptr<TSDBReader>& reader) override;
    void discardDocument(ApplicationDocument* document) override;
    // False without an editor.
    bool openProfileEditor(const UFileSpecCore& path) override;

    // The document controller behind an answer of this factory; null for
    // null or once that document is gone.
    static TSDocument* documentOf(ApplicationDocument* document);

  private:
    class Handle;

    // The handle of a live document, made on first need.
    Handle* handleFor(TSDocument* document);
    // Forgets the handles whose documents are gone.
    void forgetClosed();

    ProfileEditorOpener mEditor;
    std::vector<std::unique_ptr<Handle>> mHandles;
};
