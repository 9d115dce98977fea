// Natural text order for lists of names (publications, files).
#include "main/ui/NaturalCompare.h"

namespace {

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

// The comparison itself; fold gives the character as compared.
template <class Fold> int compareNatural(const QString& a, const QString& b, Fold fold) {
    const int la = a.size();
    const int lb = b.size();
    const int n = qMin(la, lb);
    int i = 0;
    while (i < n && fold(a.at(i)) == fold(b.at(i)))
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
    return int(fold(a.at(i)).unicode()) - int(fold(b.at(i)).unicode());
}

} // namespace

int naturalCompare(const QString& a, const QString& b) {
    return compareNatural(a, b, [](QChar c) { return c.toLower(); });
}

// Lower-casing keeps digits digits and makes no digit of another
// character, so the folded texts compare as the texts do.
QString naturalFold(const QString& text) {
    QString folded = text;
    for (QChar& c : folded)
        c = c.toLower();
    return folded;
}

int naturalCompareFolded(const QString& a, const QString& b) {
    return compareNatural(a, b, [](QChar c) { return c; });
}
