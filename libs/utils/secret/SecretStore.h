// Passwords kept outside the settings file: in the desktop's Secret Service
// (the keyring) when one answers, found by the program's name and the
// password's name.
#pragma once

#include "utils/string/ustring.h"

#include <memory>

class SecretStore {
  public:
    virtual ~SecretStore();
    // True and the value when a password of that name is stored; false
    // when none is or the store cannot be asked.
    virtual bool lookup(const ustring& name, ustring& value) = 0;
    // True when the store confirmed that it keeps the value.
    virtual bool store(const ustring& name, const ustring& value) = 0;
    // True when no password of that name is left in the store.
    virtual bool remove(const ustring& name) = 0;
};

// The Secret Service of the session when one answers within the time
// (milliseconds) and its default collection can be used without a prompt;
// null otherwise.
std::shared_ptr<SecretStore> openSecretService(int timeoutMilliseconds = 2000);
