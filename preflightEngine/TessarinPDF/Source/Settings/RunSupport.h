// What the engine's runs share: binding the effective profile to the
// settings list for the length of a call, opening an input with the
// context's password, and the report of a run that ended in an error.
#pragma once

#include "datastruct/TicketRecord.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <exception>
#include <memory>
#include <string>

class ACheckSettingList;
class LPdfPDFDoc;

// Binds the profile on construction (with the ICC set-up, or for a query
// only) and unbinds on destruction, whatever way the call is left.
class SettingsBinding {
  public:
    enum Mode { kRun, kQuery };
    SettingsBinding(ACheckSettingList& ioList, const WTicketT& inProfile, Mode inMode);
    ~SettingsBinding();
    SettingsBinding(const SettingsBinding&) = delete;
    SettingsBinding& operator=(const SettingsBinding&) = delete;

  private:
    ACheckSettingList& mList;
};

// The context's "password"; empty when absent.
std::string ContextPassword(const umessage& inContext);

// Opens the file; an encrypted file that is not unlocked yet is unlocked
// with the context's password when there is one. A file that stays locked
// is still returned: it fails at its first catalog access (the library's
// user error "TSPDFErrDocumentNotUnlocked"). Errors of the open pass out.
std::shared_ptr<LPdfPDFDoc> OpenRunDocument(const UFileSpecCore& inFile, const umessage& inContext);

// A run that ended in an error: the report is cleared and holds only
// "exception" with the text a user is shown for it (a sentence in place of
// the text of a check inside the library, UPdfDebugging::UserFailureText),
// and "locked" = true when the document stayed locked (the library's user
// error "TSPDFErrDocumentNotUnlocked"). The failure's own text is logged
// under the operation's name at inLogLevel: ERROR for a run, INFO for a
// query whose caller decides what the failure means.
void ReportRunFailure(umessage& ioReport, const char* inOperation, const std::exception& inFailure,
                      int32_t inLogLevel = tsu::kLogError);
