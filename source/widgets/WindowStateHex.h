#pragma once

#include <QByteArray>

// The longest stored window-state text accepted (a geometry is under a
// hundred bytes; anything near this limit is damage).
constexpr int kMaxWindowStateHexLength = 1 << 16;

// Reads the hexadecimal text of a stored window geometry (two digits per
// byte, either case). False, and the output left empty, for a text of odd
// length, with a character that is not a hexadecimal digit, or longer than
// kMaxWindowStateHexLength.
bool readWindowStateHex(const QByteArray& text, QByteArray& bytes);
