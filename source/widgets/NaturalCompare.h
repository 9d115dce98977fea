#pragma once

#include <QString>

// Orders two texts as people order file names: letters without regard to
// case, embedded numbers by their value ("file9" before "file10"). Digit runs
// compare by their number of significant digits, then digit by digit, so
// runs of any length compare right; when the first difference lies in two
// runs of equal value ("x2a", "x02b") the texts compare equal. A text that is
// a prefix of the other comes first. Negative, zero or positive.
int naturalCompare(const QString& a, const QString& b);
// The text with each character lower-cased on its own (the length and the
// places of the characters kept), as naturalCompare compares it.
QString naturalFold(const QString& text);
// naturalCompare of two texts already folded by naturalFold: the same
// answer (for sorting long lists whose texts are folded once).
int naturalCompareFolded(const QString& a, const QString& b);

// The same order with every character looked up in QChar's tables, the
// slower road naturalCompare leaves for characters outside ASCII; both
// answer the same value for every pair.
int naturalCompareThroughTables(const QString& a, const QString& b);
