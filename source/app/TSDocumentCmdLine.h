// The document of a command-line run: it reads the ticket, builds the
// effective profile, runs the check, the fix when one is needed and the
// post-processing, and writes the text report. The interactive document
// derives from it and reuses its ticket preparation and job options.
#pragma once

#include "datastruct/TicketRecord.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

#include <functional>
#include <iosfwd>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>

// A failure that ends a command-line job; its text goes to standard error.
class CmdLineJobError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TSDocumentCmdLine {
  public:
    using Reader = std::shared_ptr<TSDBReader>;

    explicit TSDocumentCmdLine(const Reader& reader);
    virtual ~TSDocumentCmdLine();
    TSDocumentCmdLine(const TSDocumentCmdLine&) = delete;
    TSDocumentCmdLine& operator=(const TSDocumentCmdLine&) = delete;

    virtual UFileSpecCore dataFolder() const = 0;
    virtual ustring userUnits() const = 0;
    virtual ustring localProfileName() const = 0;
    virtual bool allowAnyCharacter() const = 0;
    virtual bool allowLongFilenames() const = 0;

    // Hands the finished files of the output folder on; answers why one
    // did not arrive (empty when all did).
    using Delivery = std::function<std::string(const std::list<ustring>& outputNames)>;
    // The whole job; answers the exit code the report stands for (0, or -1
    // when the run ended in an engine error or an output was not
    // delivered). The delivery runs after the pipeline and before the
    // report. Throws CmdLineJobError, also when the report cannot be put in
    // place (the text then names where it was written).
    int processJob(const Reader& reader, const UFileSpecCore& input,
                   const UFileSpecCore& checkSettings, const UFileSpecCore& reportPath,
                   const UFileSpecCore& ticketPath, const UFileSpecCore& outputFolder,
                   bool detailed, const Delivery& deliver = {});
    // Ticket, profile, check, fix, post-processing.
    void runPipeline(const Reader& reader, const UFileSpecCore& input,
                     const UFileSpecCore& checkSettings, const WTicketT& givenTicket,
                     const UFileSpecCore& outputFolder);
    // Completes `ticket`: the check-settings name, the repairs, the
    // destinations' job keys, each destination resolved once.
    void prepareTicket(const Reader& reader);
    // The ticket stored in the PDF's history and the first page's boxes
    // (left, bottom, right, top as the file gives them; unchanged when
    // absent). False when the file holds no usable ticket.
    bool readTicketFromPdf(const UFileSpecCore& path, WTicketT& outTicket, double outBleed[4],
                           double outTrim[4]) const;
    umessage buildJobOptions(const Reader& reader, const ustring& baseName) const;
    // The text report (or, detailed, the JSON of the reports); answers the
    // exit code it stands for.
    int writeReport(std::ostream& out, bool detailed) const;

    UFileSpecCore workFolder;
    UFileSpecCore ticketFile;
    WTicketT ticket;
    UFileSpecCore inputFile;
    UFileSpecCore mediaFile;
    ustring documentPassword;
    WEffectiveProfileT effectiveProfile;
    umessage checkReport;
    umessage fixReport;
    umessage jobContext;
    // The finished files in the output folder, in the engine's order.
    std::list<ustring> outputNames;

  protected:
    // The check-settings name of a ticket replaced by localProfileName()
    // when it is empty or names no profile.
    void fallBackToLocalProfile(umessage& ticketMessage) const;
};

// The command-line document over the user's preferences.
class TSDocumentCmdLineWithAppPrefs : public TSDocumentCmdLine {
  public:
    explicit TSDocumentCmdLineWithAppPrefs(const Reader& reader);

    UFileSpecCore dataFolder() const override;
    ustring userUnits() const override;
    ustring localProfileName() const override;
    bool allowAnyCharacter() const override;
    bool allowLongFilenames() const override;
};

// Name helpers of output naming.
bool replaceAll(ustring& text, const ustring& search, const ustring& replacement);
bool removeExtension(ustring& name);
bool removeExtensionIf(ustring& name, const ustring& extension);
