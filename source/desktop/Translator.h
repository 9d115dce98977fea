// The bridge from Qt's translation machinery to the program's string tables.
// Texts of the .ui forms, of Qt's own widgets and of QML scenes come with a
// translation context (the form's or class's name); known contexts map to
// one of the program's string tables, where the source text is the key.
#pragma once

#include <QTranslator>

#include <functional>

class TSTranslator : public QTranslator {
    Q_OBJECT
  public:
    // The text of a key in a named string table; the default is
    // localised_qstring (the key itself when the table lacks it).
    using Lookup = std::function<QString(const char* table, const char* key)>;

    explicit TSTranslator(QObject* parent = nullptr, Lookup lookup = {});

    // The table's text for the source text, or the empty string (Qt then
    // keeps the source text). disambiguation and n are not used.
    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    // Always false: the translator answers for every context it knows.
    bool isEmpty() const override;

  private:
    Lookup mLookup;
};
