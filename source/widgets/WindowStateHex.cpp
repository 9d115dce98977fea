// The reader of stored window geometries. Qt's own hex reader skips what is
// not a digit and so turns damage into other bytes; this one refuses it.
#include "widgets/WindowStateHex.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool readWindowStateHex(const QByteArray& text, QByteArray& bytes) {
    bytes.clear();
    if (text.size() % 2 != 0 || text.size() > kMaxWindowStateHexLength)
        return false;
    QByteArray out(text.size() / 2, '\0');
    for (int i = 0; i < out.size(); ++i) {
        const int high = hexDigit(text.at(2 * i));
        const int low = hexDigit(text.at(2 * i + 1));
        if (high < 0 || low < 0)
            return false;
        out[i] = char(high * 16 + low);
    }
    bytes = out;
    return true;
}
