// What the two XML ticket readers share: the ticket being filled, the
// destination being collected, the merged field schema, the element text
// buffer and the helpers that turn element text into ticket values.
#pragma once

#include "ticketHandling/FieldList.h"

#include "utils/parse/UAbstractXMLParser.h"
#include "utils/record/umessage.h"

#include <memory>
#include <optional>
#include <string_view>

class AbstractTicketParser {
  public:
    // The schema is the merged field schema of the reading (readTicketFile
    // builds it once, before the first attempt).
    AbstractTicketParser(umessage& ticket, std::shared_ptr<const MetadataSchema> schema)
        : mTicket(&ticket), mSchema(std::move(schema)) {}
    virtual ~AbstractTicketParser() = default;

  protected:
    umessage* mTicket;
    umessage mDestination;
    std::shared_ptr<const MetadataSchema> mSchema;
};

// Splits "DN - Orvik News" into code "DN" and name "Orvik News"; a text
// without " - " is all code.
std::pair<ustring, ustring> splitCodeName(const ustring& text);
// Replaces key of the destination by the code, and the name when not empty
// (an array of one or two strings).
void setCodeName(umessage& destination, const ustring& key, const ustring& text);
// Stores a user field read from a ticket file: nothing unless code, format
// code and title are given; dates normalised; an empty value or a format
// code the schema rule rejects stores nothing.
void storeSourceUserField(umessage& destination, const ustring& code, const ustring& formatCode,
                          const ustring& title, const ustring& value);
// An element's pscode, psformat and pstitle attributes, in any namespace;
// where one name comes in several namespaces, the greatest URI (byte order)
// holds.
struct FieldAttributes {
    ustring code;
    ustring formatCode;
    ustring title;

    void take(const UAbstractXMLParser::Attributes& attributes);
    // All three given: only then can the element store a field.
    bool complete() const { return !code.empty() && !formatCode.empty() && !title.empty(); }
};
// storeSourceUserField from an element's field attributes and its text.
void storeAttributedUserField(umessage& destination, const FieldAttributes& attributes,
                              const ustring& text);
// The element text without leading and trailing spaces, tabs, CR and LF.
ustring trimElementText(const ustring& text);

// The character data since the last element start. The bounds of its part
// without leading and trailing spaces, tabs, CR and LF are kept as the text
// arrives, so every element end (each enclosing element sees the same text)
// gets the trimmed text as a view, without a copy or a new scan; a reader
// copies it only for the elements it handles.
class ElementText {
  public:
    void clear();
    void append(const ustring& text);
    std::string_view trimmed() const;
    // Whether the element has any text besides blanks.
    bool empty() const { return mFirst == kNone; }
    // The trimmed text as a string of its own.
    ustring owned() const { return ustring(trimmed()); }

  private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    ustring mText;
    std::size_t mFirst = kNone; // first character that is not blank
    std::size_t mEnd = 0;       // one past the last character that is not blank
};
// A length from element text: the leading decimal number read in the C
// locale; empty when the text holds no finite number ("nan", "1e999"), so
// that such a length counts as not given.
std::optional<double> lengthFromText(const ustring& text);
// The leading integer of the text as atoi reads it, without the locale.
int integerFromText(std::string_view text);
