// What the application controller asks of documents and of the windows
// that make them. The interactive program gives a factory of document
// windows; tests give a fake one. A document made by the factory belongs to
// the factory (in the program: to its window) unless the application hands
// it back with discardDocument.
#pragma once

#include "datastruct/TicketRecord.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

#include <memory>

class PluginData; // the layout plug-in session record
class TSDBReader;

class ApplicationDocument {
  public:
    virtual ~ApplicationDocument() = default;
    virtual void openFile(const UFileSpecCore& path) = 0;
    // False when the file holds no readable ticket.
    virtual bool openTicketFile(const UFileSpecCore& path) = 0;
    // A document without a file and with an empty ticket.
    virtual void setTicketOnly() = 0;
    // A layout plug-in's export, and a plug-in's details request.
    virtual void openFromPlugin(const WTicketT& message, const PluginData& data) = 0;
    virtual void openPluginDetails(const WTicketT& message, const PluginData& data,
                                   bool existingLayout) = 0;
    // Re-runs a stored engine test case.
    virtual void recheck(const umessage& effectiveProfile, const umessage& context,
                         const UFileSpecCore& testFile) = 0;
    virtual void showAndTitle() = 0;
};

class DocumentFactory {
  public:
    virtual ~DocumentFactory() = default;
    // The open document of that input file or ticket file, or null.
    virtual ApplicationDocument* findByInputFile(const UFileSpecCore& path) = 0;
    virtual ApplicationDocument* findByTicketFile(const UFileSpecCore& path) = 0;
    // A new document over the database reader (which may be empty).
    virtual ApplicationDocument* createDocument(const std::shared_ptr<TSDBReader>& reader) = 0;
    // Deletes a document that could not be opened.
    virtual void discardDocument(ApplicationDocument* document) = 0;
    // Opens a check-settings file in its editor; whether it did.
    virtual bool openProfileEditor(const UFileSpecCore& path) = 0;
};
