// The preferences window's page-store upload tab and what it depends on:
// the service user of the chosen database, read from a working copy that is
// removed again at once, and the privilege to change the upload settings.
#include "preferences/PreferencesWindow.h"
#include "preferences/PreferencesWindowSupport.h"

#include "syncWindow/DatabaseWithProgress.h"
#include "ticketHandling/Privileges.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/log/Logger.h"

#include <QTabWidget>

#include <exception>
#include <memory>

using namespace prefwindow;

namespace {

// The copy name of the database the window reads its user from.
const char* const kUserCopyName = "prefs_db";

// Lets go of the access and removes its working copy on every way out: the
// copy holds the service user's credentials and is of no use afterwards.
class WorkingCopyRemoval {
  public:
    explicit WorkingCopyRemoval(std::shared_ptr<TSDBAccess>& access) : mAccess(access) {}
    ~WorkingCopyRemoval() {
        mAccess.reset();
        if (!TSDBAccess::removeWorkingCopies(kUserCopyName))
            TS_LOG_ERROR("TSPreferencesWindow") << "the database copy of the window stays";
    }
    WorkingCopyRemoval(const WorkingCopyRemoval&) = delete;
    WorkingCopyRemoval& operator=(const WorkingCopyRemoval&) = delete;

  private:
    std::shared_ptr<TSDBAccess>& mAccess;
};

} // namespace

namespace prefwindow {

DBUser readDatabaseUser(const UFileSpecCore& database) {
    DBUser user;
    if (!database.is_file())
        return user;
    int code = 0;
    ustring text;
    std::shared_ptr<TSDBAccess> access;
    WorkingCopyRemoval removal(access);
    access = openDatabaseFileWithProgress(database, kUserCopyName, code, text);
    if (!access) {
        reportDatabaseError(code, text);
        return user;
    }
    try {
        if (std::shared_ptr<TSDBReader> reader = access->getReader())
            user = reader->getUser();
    } catch (const std::exception& e) {
        reportDatabaseError(1, ustring(e.what()));
    }
    return user;
}

} // namespace prefwindow

void TSPreferencesWindowQt::applyDatabaseUser(const DBUser& user) {
    auto* tabs = child<QTabWidget>("tabWidget");
    auto* page = child<QWidget>("vmolTab");
    if (tabs == nullptr || page == nullptr)
        return;
    const int index = tabs->indexOf(page);
    if (!user.userID.empty() && user.hasUserTypeFlag1() &&
        allowed(privileges::kCanChangeVMOLPrefs)) {
        tabs->setTabEnabled(index, true);
        for (const char* name : {"copySentPDFs", "label_copySentPDFs"})
            if (auto* widget = child<QWidget>(name))
                widget->setVisible(user.lacksUserTypeFlag4());
    } else {
        tabs->setTabEnabled(index, false);
    }
}
