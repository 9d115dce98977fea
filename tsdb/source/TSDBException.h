// The coded database error and the SQL error derived from it.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>
#include <exception>

// A database failure with an integer code; what() is the code's fixed text.
class TSDBException : public std::exception {
  public:
    explicit TSDBException(int32_t code) noexcept : m_code(code) {}
    int32_t code() const noexcept { return m_code; }
    const char* what() const noexcept override;

    // The fixed text of a code ("database error" for codes without one).
    static const char* textOfCode(int32_t code) noexcept;

  private:
    int32_t m_code;
};

// An engine failure (code 2) carrying the engine's message.
class SQLException : public TSDBException {
  public:
    explicit SQLException(const ustring& message) : TSDBException(2), m_message(message) {}
    const char* what() const noexcept override { return m_message.c_str(); }
    const ustring& message() const noexcept { return m_message; }

  private:
    ustring m_message;
};

// A shared file that is not a database in any accepted form, or whose
// encoded data are damaged: code 5 like every other failure to open, told
// apart so that a setting naming such a file can be forgotten while one that
// failed for a passing reason (a lock, a read error) is kept.
class TSDBNotADatabase : public TSDBException {
  public:
    TSDBNotADatabase() noexcept : TSDBException(5) {}
};
