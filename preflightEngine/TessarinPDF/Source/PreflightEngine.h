// The preflight engine's interface and the process-wide registry that maps an
// engine type word to the functions that create and describe an engine.
//
// The registry is filled during start-up on the main thread, before any job
// thread runs, and only read afterwards, without locks. The first
// registration of a type stays; nothing is unregistered. The caller of
// CreatePreflightEngine owns the engine; one thread uses it at a time.
#pragma once

#include "datastruct/TicketRecord.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <list>
#include <vector>

class ProblemDescriptionTable;

class PEPreflightEngine {
  public:
    virtual ~PEPreflightEngine() = default;
    virtual ustring engineType() const = 0;
    virtual bool extractMetadata(const UFileSpecCore& file, umessage& report) = 0;
    virtual bool writeMetadata(const UFileSpecCore& file, const UFileSpecCore& outputFolder,
                               const umessage& ticket) = 0;
    virtual bool hasPreflightSignature(const UFileSpecCore& file, ustring& reason) = 0;
    virtual void signPreflightProof(const UFileSpecCore& file, const ustring& reason) = 0;
    virtual bool checkFile(const UFileSpecCore& file, const WTicketT& profile, umessage& report,
                           bool initialRun) = 0;
    virtual bool fixFile(const UFileSpecCore& file, const WTicketT& profile,
                         const UFileSpecCore& outputFolder, umessage& report) = 0;
    virtual bool postProcess(const UFileSpecCore& file, const UFileSpecCore& outputFolder,
                             const WTicketT& profile, const umessage& checkReport,
                             std::list<ustring>& outputNames) = 0;
    virtual bool customCommands(UFileSpecCore& file, const umessage& commands,
                                umessage& report) = 0;
    virtual void groupDestinations(const std::vector<WTicketT>& tickets,
                                   std::vector<std::vector<int>>& groups) = 0;
    virtual int getSeverity(const WTicketT& profile, const ustring& key) = 0;
    virtual ustring getParameter(const WTicketT& profile, const ustring& key) = 0;
    virtual bool getParameterAt(const WTicketT& profile, const ustring& key, int index,
                                double& value) = 0;
    virtual bool classifyValue(const WTicketT& profile, const ustring& key, int& fix, int& level,
                               double value, double& limit) = 0;
};

using PreflightEngineFactory = PEPreflightEngine* (*)(const umessage* context);
using PreflightFileMatcher = bool (*)(const UFileSpecCore& file);
using ProblemDescriptionGetter = const ProblemDescriptionTable* (*)();

struct EngineRegistration {
    PreflightEngineFactory factory = nullptr;
    PreflightFileMatcher fileMatcher = nullptr;
    ProblemDescriptionGetter problemDescriptions = nullptr;
};

// Stores the functions under the type word unless the type is registered.
void RegisterPreflightEngine(const ustring& type, PreflightEngineFactory factory,
                             PreflightFileMatcher matcher, ProblemDescriptionGetter getter);
// A new engine of the type (owned by the caller); null for an unknown type.
// Type words compare byte for byte: "PDF" is not "pdf".
PEPreflightEngine* CreatePreflightEngine(const ustring& type, const umessage* context);
// The type's description table (not owned); null for an unknown type.
const ProblemDescriptionTable* GetEngineProblemDescriptions(const ustring& type);
