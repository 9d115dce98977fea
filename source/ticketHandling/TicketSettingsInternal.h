// What the files of the preferences share and nothing else includes: which
// lock the calling thread holds on a preferences object, the write lock
// taken only when it is not held, and the configured default profile name.
#pragma once

#include "utils/string/ustring.h"

class TSPreferences;

namespace preferencesinternal {

// Whether the calling thread holds the write lock of the object.
bool holdsWrite(const TSPreferences* object);

// The write lock of the process's object for a scope, unless the calling
// thread holds it already; working copies are never locked. Releasing the
// lock announces the changes made under it (see TSPreferences::unlockWrite).
class WriteLockUnlessHeld {
  public:
    explicit WriteLockUnlessHeld(TSPreferences& preferences);
    ~WriteLockUnlessHeld() noexcept(false);
    WriteLockUnlessHeld(const WriteLockUnlessHeld&) = delete;
    WriteLockUnlessHeld& operator=(const WriteLockUnlessHeld&) = delete;

  private:
    TSPreferences& mPreferences;
    const bool mLocked;
};

// The name of the check-settings profile ":Default" stands for: the
// configuration value DEFAULTSETTING, else "Default".
ustring configuredDefaultProfile();

} // namespace preferencesinternal
