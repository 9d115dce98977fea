// PDFPreflight: the one engine of the system, registered under "pdf" by the
// engine start-up. It keeps a copy of its context record, its measurement
// unit and the check-settings list that every run binds to its effective
// profile. Between operations it owns no open document.
//
// InitPDFPreflight runs once at program start-up, on the main thread before
// any job: problem descriptions, the PDF library's data folders, the
// standards, the metadata-field descriptions, then the registration. Nothing
// of it fails the program: failures are logged and start-up goes on.
#pragma once

#include "PreflightEngine.h"
#include "Settings/BCheckSettingList.h"
#include "utils/geom/UUnits.h"
#include "utils/record/umessage.h"

#include <functional>
#include <map>

class LPdfPDFDoc;
struct PostProcessState;

class PDFPreflight : public PEPreflightEngine {
  public:
    explicit PDFPreflight(const umessage* context);
    ~PDFPreflight() override;

    ustring engineType() const override { return "pdf"; }
    bool extractMetadata(const UFileSpecCore& file, umessage& report) override;
    bool writeMetadata(const UFileSpecCore& file, const UFileSpecCore& outputFolder,
                       const umessage& ticket) override;
    bool hasPreflightSignature(const UFileSpecCore& file, ustring& reason) override;
    void signPreflightProof(const UFileSpecCore& file, const ustring& reason) override;
    bool checkFile(const UFileSpecCore& file, const WTicketT& profile, umessage& report,
                   bool initialRun) override;
    bool fixFile(const UFileSpecCore& file, const WTicketT& profile,
                 const UFileSpecCore& outputFolder, umessage& report) override;
    bool postProcess(const UFileSpecCore& file, const UFileSpecCore& outputFolder,
                     const WTicketT& profile, const umessage& checkReport,
                     std::list<ustring>& outputNames) override;
    bool customCommands(UFileSpecCore& file, const umessage& commands, umessage& report) override;
    void groupDestinations(const std::vector<WTicketT>& tickets,
                           std::vector<std::vector<int>>& groups) override;
    int getSeverity(const WTicketT& profile, const ustring& key) override;
    ustring getParameter(const WTicketT& profile, const ustring& key) override;
    bool getParameterAt(const WTicketT& profile, const ustring& key, int index,
                        double& value) override;
    bool classifyValue(const WTicketT& profile, const ustring& key, int& fix, int& level,
                       double value, double& limit) override;

    const umessage& context() const { return mContext; }
    const UUnits& units() const { return mUnits; }
    ACheckSettingList& settings() { return mSettings; }
    bool transparencyFlattened() const { return mTransparencyFlattened; }
    // The state of the postProcess call running on this engine; null outside one.
    PostProcessState* postProcessState() const { return mPostProcessState; }
    bool postProcessDocument(LPdfPDFDoc& document, int pageIndex, const ustring& documentName,
                             const umessage& thumbnail);
    void updateXMPMetadata(LPdfPDFDoc& document, const umessage& facts, const umessage& ticket);

  private:
    umessage mContext;
    UUnits mUnits{UUnits::kMillimetres};
    ACheckSettingList mSettings;
    bool mTransparencyFlattened = false;
    PostProcessState* mPostProcessState = nullptr;
};

// The engine start-up.
void InitPDFPreflight();
// The start-up's steps on their own, over a given resources folder (tests,
// tools): descriptions, standards and metadata-field descriptions.
void LoadEngineData(const std::function<UFileSpecCore(const ustring&)>& locate);

// The first step of every operation that reads XMP: the XMP toolkit is
// initialised once per thread. A thread counts as initialised only once the
// toolkit is; a failure throws std::runtime_error and the next call tries
// again.
void EnsureEngineThreadInit();
// Replaces the toolkit's initialisation (tests); null restores it.
void SetXMPToolkitInitialiserForTesting(bool (*initialise)());

PEPreflightEngine* CreatePdfPreflight(const umessage* context);
bool fileTypeMatchPDF(const UFileSpecCore& file);
const ProblemDescriptionTable* GetPdfProblemDescriptions();

// Metadata field id to its description record, filled at start-up.
const std::map<ustring, umessage>& MetadataFieldDescriptions();
