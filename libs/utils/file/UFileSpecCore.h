// UFileSpecCore: the value type for a file or folder path.
//
// The path is UTF-8 text, stored as given; only the operations that say so
// normalise it. Paths are POSIX paths: '/' is the only separator and a path
// is absolute when it starts with '/'. The path arithmetic, the saved
// "PATH:" form and the special folders are described in
// docs/ARCHITECTURE.md ("Paths on Linux").
//
// Operations report failure by returning false (or an empty or zero result).
// copy and move log their refusals at WARN; mkdir logs the system error at
// WARN; failures of system resources (open_temporary, the temporary folder)
// are logged at ERROR. Nothing here throws apart from ustring's own
// exceptions and those of the standard streams.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ios>
#include <string>
#include <vector>

class ByteBuffer;

class UFileSpecCore {
  public:
    // Ids of set_special_folder.
    enum SpecialFolder : int {
        kDocumentsFolder = 0,
        kCurrentFolder = 1,
        kProgramFile = 2,
        kProgramFolder = 3,
        kCommonAppDataFolder = 4,
        kAppDataFolder = 5,
        kColorProfileFolder = 6,
        kDesktopFolder = 7,
        kCommonAppDataFolder2 = 8,
        kDocumentsFolder2 = 9,
        kTemporaryFolder = 10,
    };

    UFileSpecCore() = default;
    UFileSpecCore(const ustring& path) : m_path(path) {} // NOLINT: implicit, text unchanged
    UFileSpecCore(const char* path) : m_path(path) {}    // NOLINT: implicit, text unchanged

    static UFileSpecCore from_absolute(const ustring& text, const UFileSpecCore* base = nullptr);
    static UFileSpecCore from_saved(const ByteBuffer& saved, const UFileSpecCore* base = nullptr);
    static UFileSpecCore from_folder_id(int id);

    bool assign_path(const UFileSpecCore& other);
    bool clear();
    // Same length and same bytes.
    bool equals(const UFileSpecCore& other) const noexcept;
    bool operator==(const UFileSpecCore& other) const noexcept { return equals(other); }

    // A path is valid when it is not empty.
    bool is_valid() const noexcept { return !m_path.empty(); }
    static bool is_absolute_path(const ustring& text) noexcept;

    // ---- path text -----------------------------------------------------------
    bool set_absolute(const ustring& text, const UFileSpecCore* base = nullptr);
    bool append(const ustring& relative);
    bool go_up();
    ustring name(bool with_extension = true) const;
    // The name with its extension, or the whole path text when the path has
    // no name (the root, a path ending in a separator); what messages show.
    ustring display_name() const;
    // A copy of the path text.
    ustring path_text() const { return m_path; }
    ustring extension() const;
    // The extension that decides what kind of file this is: the text after
    // the last '.' of the name, with the blanks at the name's end left out
    // (those ustring::trimmed takes), ASCII letters lowered: "Ad.PDF " gives
    // "pdf". The path itself is not changed: the file is opened by its whole
    // name, blanks and all. The one rule for every check of a file's kind.
    ustring type_extension() const;
    void set_extension(const ustring& extension);
    ustring path() const { return m_path; }
    const ustring& path_ref() const noexcept { return m_path; }
    // The bytes handed to the system: the path text itself. A text holding a
    // NUL byte has no native form (the empty text), so the system never sees
    // a shortened path.
    std::string native_path() const;

    // Saved form: "PATH:", the text (relative to base when given) and a NUL.
    bool to_saved(ByteBuffer& out, const UFileSpecCore* base = nullptr) const;
    bool set_from_saved(const ByteBuffer& saved, const UFileSpecCore* base = nullptr);
    bool set_from_saved(const void* bytes, std::size_t size, const UFileSpecCore* base = nullptr);

    bool set_special_folder(int id);
    // Names a child of this folder that does not exist yet: prefix (default
    // "t"), the process id, six random characters and a process-wide counter
    // ("t4711-Xa9bQ2-3"), with the extension when given. No other process
    // names the same child, so two processes staging files in one folder
    // never take each other's name.
    bool make_unique_child(const ustring& prefix, const ustring& extension);

    // ---- file system queries -------------------------------------------------
    bool exists() const;
    // A regular file (symbolic links followed); a named pipe, a device or a
    // socket is none, since reading one may wait for ever or never end.
    bool is_file() const;
    bool is_directory() const;
    bool isEmptyFolder() const;
    std::vector<UFileSpecCore> children() const;
    // Size of a regular file in bytes; 0 for folders and on failure.
    std::uint64_t size() const;
    // Seconds since 1970-01-01 00:00 UTC; 0 when unknown.
    std::int64_t modification_time() const;
    void set_modification_time(std::int64_t seconds) const;

    // ---- file operations -----------------------------------------------------
    bool copy(const UFileSpecCore& destination) const;
    bool move(const UFileSpecCore& destination) const;
    bool rename(const ustring& new_name) const;
    bool remove() const;
    bool mkdir() const;
    bool mkdirs() const;

    std::fstream& open_fstream(std::fstream& stream, std::ios_base::openmode mode) const;
    // Opens a regular file only (symbolic links followed), judged on what was
    // opened (tsu::file::open_regular_file): a named pipe, a device or a
    // folder, also one put in the file's place at the moment of opening,
    // leaves the stream failed at once instead of waiting.
    std::ifstream& open_ifstream(std::ifstream& stream, std::ios_base::openmode mode) const;
    std::ofstream& open_ofstream(std::ofstream& stream, std::ios_base::openmode mode) const;
    std::FILE* open_file(const char* mode) const;
    // Creates the file (never over an existing one) and opens it for reading
    // and writing; the name is removed at once, so the data disappear when
    // the last descriptor is closed. -1 on failure.
    int open_temporary() const;

    // The temporary folder of the process, "tessarin-<pid>-XXXXXX" inside
    // $TMPDIR (or /tmp): a run folder (utils/file/RunFolder.h) made on first
    // use, mode 0700, whose lock the process holds for its whole life; made
    // anew when it went meanwhile, removed at exit and on the clean-up
    // signals.
    static bool temporary_folder(UFileSpecCore& out);
    // Clean-up callback: removes the temporary folder of the process without
    // following symbolic links. Safe inside a signal handler; harmless twice.
    static void remove_temporary_folder(int reason);
    // Removes the temporary folders in $TMPDIR (or /tmp) that runs which have
    // ended left behind: only folders named as ours that hold the lock file
    // and whose lock can be taken (remove_folders_of_ended_runs). Answers how
    // many went.
    static int remove_left_temporary_folders();

  private:
    ustring m_path;
};
