/*
 * Gives a run its common beginning and end. SettingsBinding attaches a profile to the settings
 * list and detaches it when the scope is left, also by an exception. OpenRunDocument opens the
 * input and tries the context's password on a secured one. ReportRunFailure turns a caught
 * exception into the report and a log line.
 */
#include "Settings/RunSupport.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "Settings/BCheckSettingList.h"
#include "utils/log/Logger.h"

#include <stdexcept>

SettingsBinding::SettingsBinding(ACheckSettingList& ioList, const WTicketT& inProfile, Mode inMode)
    : mList(ioList) {
    if (inMode == kRun)
        mList.attach(inProfile);
    else
        mList.attachForQuery(inProfile);
}

SettingsBinding::~SettingsBinding() {
    mList.detach();
}

std::string ContextPassword(const umessage& inContext) {
    ustring password;
    inContext.get_string("password", 0, password);
    return password.str();
}

std::shared_ptr<LPdfPDFDoc> OpenRunDocument(const UFileSpecCore& inFile,
                                            const umessage& inContext) {
    std::shared_ptr<LPdfPDFDoc> doc = UPdfObjectManager::OpenDocumentFile(inFile);
    // A null document and one that is not open end alike in an exception, so a returned document
    // is never null.
    if (doc == nullptr || !doc->IsOpen())
        throw std::runtime_error("cannot open " + inFile.path().str());
    if (doc->IsSecure()) {
        const std::string password = ContextPassword(inContext);
        if (!password.empty())
            doc->Unlock(password);
    }
    return doc;
}

void ReportRunFailure(umessage& ioReport, const char* inOperation, const std::exception& inFailure,
                      int32_t inLogLevel) {
    // Cleared first so that partial results of the failed run do not stand beside the exception
    // text.
    ioReport.clear();
    TS_LOG(inLogLevel, inOperation) << inFailure.what();
    ioReport.add_string("exception", UPdfDebugging::UserFailureText(inFailure));
    // The pointer form of the cast gives null for other exception types, and "locked" is then left
    // out of the report instead of being set to false.
    const auto* failure = dynamic_cast<const LPdfException*>(&inFailure);
    if (failure != nullptr && failure->key() == "TSPDFErrDocumentNotUnlocked")
        ioReport.append<bool>("locked", umessage_details::type_bool, true);
}
