// Natural text order for lists of names (publications, files).
#include "widgets/NaturalCompare.h"

namespace {

// ---- the order through QChar's tables, for every character ------------------------

// The end of the digit run that starts at i.
int digitRunEnd(const QString& s, int i) {
    const int n = s.size();
    while (i < n && s.at(i).isDigit())
        ++i;
    return i;
}

// The first position of the run [i, end) that is not a zero digit.
int skipLeadingZeros(const QString& s, int i, int end) {
    while (i < end && s.at(i).digitValue() == 0)
        ++i;
    return i;
}

// Compares the values of the digit runs starting at ia and ib without
// converting them to a number, so runs of any length compare right.
int compareDigitRuns(const QString& a, int ia, const QString& b, int ib) {
    const int endA = digitRunEnd(a, ia);
    const int endB = digitRunEnd(b, ib);
    ia = skipLeadingZeros(a, ia, endA);
    ib = skipLeadingZeros(b, ib, endB);
    const int lengthA = endA - ia;
    const int lengthB = endB - ib;
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    for (; ia < endA; ++ia, ++ib) {
        const int da = a.at(ia).digitValue();
        const int db = b.at(ib).digitValue();
        if (da != db)
            return da < db ? -1 : 1;
    }
    return 0;
}

// ---- the same order, ASCII answered without the tables ----------------------------

// For an ASCII code unit QChar's tables give exactly these answers: only
// 'A'..'Z' change in lower case, only '0'..'9' are digits. Other code units
// go to the tables.
inline char16_t lower(char16_t c) {
    if (c < 0x80)
        return c - u'A' < 26u ? char16_t(c + 32) : c;
    return char16_t(QChar::toLower(uint(c)));
}

inline bool isDigit(char16_t c) {
    if (c < 0x80)
        return c - u'0' < 10u;
    return QChar::isDigit(uint(c));
}

inline int digitValue(char16_t c) {
    if (c < 0x80)
        return c - u'0' < 10u ? c - u'0' : -1;
    return QChar::digitValue(uint(c));
}

int runEnd(const char16_t* s, int n, int i) {
    while (i < n && isDigit(s[i]))
        ++i;
    return i;
}

int compareRuns(const char16_t* a, int la, const char16_t* b, int lb, int i) {
    const int endA = runEnd(a, la, i);
    const int endB = runEnd(b, lb, i);
    int ia = i, ib = i;
    while (ia < endA && digitValue(a[ia]) == 0)
        ++ia;
    while (ib < endB && digitValue(b[ib]) == 0)
        ++ib;
    const int lengthA = endA - ia;
    const int lengthB = endB - ib;
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    for (; ia < endA; ++ia, ++ib) {
        const int da = digitValue(a[ia]);
        const int db = digitValue(b[ib]);
        if (da != db)
            return da < db ? -1 : 1;
    }
    return 0;
}

} // namespace

int naturalCompare(const QString& textA, const QString& textB) {
    const auto* a = reinterpret_cast<const char16_t*>(textA.constData());
    const auto* b = reinterpret_cast<const char16_t*>(textB.constData());
    const int la = textA.size();
    const int lb = textB.size();
    const int n = la < lb ? la : lb;
    int i = 0;
    // Equal code units are equal in lower case too: only a difference asks
    // for the lower case.
    while (i < n && (a[i] == b[i] || lower(a[i]) == lower(b[i])))
        ++i;
    const bool digitA = i < la && isDigit(a[i]);
    const bool digitB = i < lb && isDigit(b[i]);
    if (digitA || digitB) {
        // Back to the start of the number both texts share so far.
        while (i > 0 && isDigit(a[i - 1]))
            --i;
        if (i == n)
            return la - lb;
        if (isDigit(a[i]) && isDigit(b[i]))
            return compareRuns(a, la, b, lb, i);
    } else {
        if (i == la)
            return i - lb;
        if (i == lb)
            return 1;
    }
    return int(lower(a[i])) - int(lower(b[i]));
}

int naturalCompareThroughTables(const QString& a, const QString& b) {
    const int la = a.size();
    const int lb = b.size();
    const int n = qMin(la, lb);
    int i = 0;
    while (i < n && a.at(i).toLower() == b.at(i).toLower())
        ++i;
    const bool digitA = i < la && a.at(i).isDigit();
    const bool digitB = i < lb && b.at(i).isDigit();
    if (digitA || digitB) {
        // Back to the start of the number both texts share so far.
        while (i > 0 && a.at(i - 1).isDigit())
            --i;
        if (i == n)
            return la - lb;
        if (a.at(i).isDigit() && b.at(i).isDigit())
            return compareDigitRuns(a, i, b, i);
    } else {
        if (i == la)
            return i - lb;
        if (i == lb)
            return 1;
    }
    return int(a.at(i).toLower().unicode()) - int(b.at(i).toLower().unicode());
}

// Lower-casing keeps digits digits and makes no digit of another
// character, so the folded texts compare as the texts do.
QString naturalFold(const QString& text) {
    QString folded = text;
    for (QChar& c : folded)
        c = c.toLower();
    return folded;
}

// Folded texts need no lower-casing; equal code units skip it in
// naturalCompare, so the same comparison serves.
int naturalCompareFolded(const QString& a, const QString& b) {
    return naturalCompare(a, b);
}
