/*
 * Maps the integer code of a database failure to a fixed English text; the texts are string
 * literals, so a pointer from what() stays valid after the exception object is gone.
 */
#include "tsdb/source/TSDBException.h"

const char* TSDBException::textOfCode(int32_t code) noexcept {
    switch (code) {
    case 4:
        return "cannot create DB";
    case 5:
        return "cannot open DB";
    case 6:
        return "database is locked";
    case 7:
        return "database is being updated";
    case 8:
        return "no user name";
    case 9:
        return "Unable to connect to the database server. Please check your network connection.";
    case 10:
        return "wrong database version";
    default:
        return "database error";
    }
}

const char* TSDBException::what() const noexcept {
    return textOfCode(m_code);
}
