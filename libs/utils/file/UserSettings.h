// UserSettings: named per-user values under one settings key.
//
// The key path is "Software\<company>\<product>" (set once at start-up with
// set_identity). Its values live in a file-backed store below the settings
// root ($XDG_CONFIG_HOME, else ~/.config; tests redirect it with
// set_store_root): the key's parts after "Software" are folders, so the
// product's values are in <root>/<company>/<product>/values (see
// SettingsStore.h). Every value is stored as the bytes of its UTF-8 text.
// Writes replace the file atomically under an exclusive lock of the lock
// file, reads take a shared one, so objects on other threads and other
// processes see either the old or the new values.
//
// A folder that cannot be written is read all the same: the lock file is
// then opened for reading only, or read without one when it cannot be made;
// writes into it fail (write_failed).
//
// Readers return the default when the value is missing, is of another kind
// or cannot be read; write and remove failures are silent. The constructor
// throws std::runtime_error when the store cannot be opened or its values
// cannot be read: "cannot open registry: " followed by what failed, as
// "<file or folder>: <the system's reason>" ("...: Permission denied"), or
// why no folder could be named.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <string>

class UserSettings {
  public:
    static void set_identity(const ustring& company, const ustring& product);
    static ustring key_path();
    // Back to no key path (for tests): objects then read defaults only.
    static void clear_identity();
    // The folder below which settings keys live; the empty path restores the
    // default ($XDG_CONFIG_HOME, else ~/.config).
    static void set_store_root(const UFileSpecCore& root);
    static UFileSpecCore store_root();

    UserSettings();
    ~UserSettings();
    UserSettings(const UserSettings&) = delete;
    UserSettings& operator=(const UserSettings&) = delete;

    bool get_bool(const ustring& name, bool default_value) const;
    int get_int(const ustring& name, int default_value) const;
    double get_double(const ustring& name, double default_value) const;
    ustring get_string(const ustring& name, const ustring& default_value) const;
    UFileSpecCore get_file_spec(const ustring& name, const UFileSpecCore& default_value) const;

    void set_bool(const ustring& name, bool value);
    void set_int(const ustring& name, int value);
    void set_double(const ustring& name, double value);
    void set_string(const ustring& name, const ustring& value);
    void set_file_spec(const ustring& name, const UFileSpecCore& value);

    void remove(const ustring& name);
    // Whether a write or removal through this object failed since it was
    // opened, and the errno of the first failure (0 when none failed).
    bool write_failed() const noexcept { return m_write_failed; }
    int write_error() const noexcept { return m_write_error; }
    // That first failure as "<file or folder>: <the system's reason>": the
    // key's folder when a file could not be made in it, else the file.
    const std::string& write_failure() const noexcept { return m_write_failure; }

    // The key's folder; empty when the key path is empty.
    const std::string& folder() const noexcept { return m_folder; }

  private:
    class SharedLock;

    bool read_file(std::string& content) const;
    bool read_value(const ustring& name, std::string& text) const;
    void write_value(const ustring& name, const std::string* text);
    void fail_write(int error, const std::string& path);

    std::string m_folder; // empty without a key path
    int m_lock_fd = -1;   // the lock file; -1 when it could not be opened
    int m_lock_error = 0; // why it could not be opened for writing
    bool m_write_failed = false;
    int m_write_error = 0;
    std::string m_write_failure;
};
