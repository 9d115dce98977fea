/*
 * Turns the text and attributes of ticket XML elements into values on a destination message.
 * ElementText gathers character data and tracks its trimmed bounds as pieces arrive, while
 * FieldAttributes holds an element's field attributes. storeAttributedUserField joins attributes
 * and text and hands them to storeSourceUserField, which normalises dates, checks the format code
 * and stores the field. Code-and-name texts go through splitCodeName and setCodeName instead, and
 * numbers through lengthFromText and integerFromText. An ElementText needs clear() before it takes
 * another element's text; FieldAttributes::take clears itself.
 */
#include "ticketHandling/TicketParserBase.h"

#include "ticketHandling/UserFields.h"
#include "ticketHandling/UserSchema.h"

#include "utils/string/NumberText.h"
#include "utils/time/DateNormalise.h"

#include <boost/regex.hpp>

#include <cmath>
#include <limits>

using umessage_details::type_bool;
using umessage_details::type_string;

std::pair<ustring, ustring> splitCodeName(const ustring& text) {
    // Boost.Regex: its matcher does not recurse per character, so a long
    // text cannot exhaust the stack.
    static const boost::regex pattern(R"(^([\S-]*)\s*-\s*(.*)$)");
    boost::smatch match;
    const std::string subject = text.str();
    try {
        if (boost::regex_match(subject, match, pattern))
            return {ustring::trimmed(ustring(match[1].str())),
                    ustring::trimmed(ustring(match[2].str()))};
    } catch (const std::runtime_error&) {
        // The matcher's work limit: the text is taken as a code.
    }
    // Without a match, as in "Orvik News", the text comes back untrimmed as the code and the name
    // stays empty, so setCodeName stores one string.
    return {text, ustring()};
}

void setCodeName(umessage& destination, const ustring& key, const ustring& text) {
    auto [code, name] = splitCodeName(text);
    destination.erase(key);
    destination.append<ustring>(key, type_string, code, true);
    if (!name.empty())
        destination.append<ustring>(key, type_string, name, true);
}

void storeSourceUserField(umessage& destination, const ustring& code, const ustring& formatCode,
                          const ustring& title, const ustring& value) {
    if (code.empty() || formatCode.empty() || title.empty())
        return;
    ustring text = value;
    // "1RDt" holds a list of dates, so it is tested before the single-date rule and whatever its
    // format code is.
    if (code == "1RDt")
        text = normalise_date_list(text);
    else if (formatCode.lower().starts_with("y"))
        text = normalise_date_text(text);
    if (text.empty())
        return;
    // Comes after the empty-value return but before the format check: an empty value leaves the
    // destination untouched, while a rejected format code returns only after this call.
    setUserField(destination, code, nullptr);
    const SchemaFormat format = schemaFormatFor(code, formatCode);
    if (!format.ok)
        return;
    auto field = std::make_shared<umessage>();
    // The format code is kept as read beside the pattern derived from it, because
    // NormalizeDestinationUserFields later recognises single dates by "psformat".
    field->append<ustring>("psformat", type_string, formatCode);
    field->append<ustring>("format", type_string, format.pattern);
    field->append<ustring>("title", type_string, title);
    field->append<ustring>("value", type_string, text);
    field->append<bool>("shared", type_bool, false);
    field->append<bool>("required", type_bool, format.required);
    setUserField(destination, code, std::move(field));
}

void FieldAttributes::take(const UAbstractXMLParser::Attributes& attributes) {
    code.clear();
    formatCode.clear();
    title.clear();
    if (attributes.empty())
        return;
    std::string_view codeURI, formatURI, titleURI;
    bool haveCode = false, haveFormat = false, haveTitle = false;
    // The greatest URI wins in whatever order the attributes arrive: with "" and "urn:b", the
    // value under "urn:b" holds either way. The kept URIs are views, so the visited strings must
    // stay in place until the visit ends.
    auto keep = [](ustring& target, std::string_view& keptURI, bool& have, std::string_view uri,
                   std::string_view value) {
        if (have && uri < keptURI)
            return;
        target = ustring(value);
        keptURI = uri;
        have = true;
    };
    attributes.visit([&](std::string_view localName, std::string_view uri, std::string_view value) {
        if (localName == "pscode")
            keep(code, codeURI, haveCode, uri, value);
        else if (localName == "psformat")
            keep(formatCode, formatURI, haveFormat, uri, value);
        else if (localName == "pstitle")
            keep(title, titleURI, haveTitle, uri, value);
    });
}

void storeAttributedUserField(umessage& destination, const FieldAttributes& attributes,
                              const ustring& text) {
    storeSourceUserField(destination, attributes.code, attributes.formatCode, attributes.title,
                         text);
}

ustring trimElementText(const ustring& text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t first = 0, end = text.size();
    while (first < end && blank(text[first]))
        ++first;
    // Stopping at first keeps an all-blank text from running below the start; it gives an empty
    // result.
    while (end > first && blank(text[end - 1]))
        --end;
    return text.substr(first, end - first);
}

std::optional<double> lengthFromText(const ustring& text) {
    const double value = tsu::read_double(text.c_str());
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

int integerFromText(std::string_view text) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    std::size_t p = 0;
    while (p < text.size() && space(text[p]))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    long long value = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
        value = value * 10 + (text[p] - '0');
        // Checking after every digit keeps value within int range before the next multiplication,
        // so the long long cannot overflow however many digits follow. "-2147483648" also stops
        // here and still gives the exact minimum.
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -value : value);
}

void ElementText::clear() {
    mText.clear();
    mFirst = kNone;
    mEnd = 0;
}

void ElementText::append(const ustring& text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Both bounds are positions in the whole text, so the length before this piece is added to
    // positions found within it.
    const std::size_t base = mText.size();
    const std::string_view added = text.view();
    std::size_t last = added.size();
    while (last > 0 && blank(added[last - 1]))
        --last;
    // An all-blank piece is kept but moves no bound, since it may turn out to lie inside the text.
    // Appending " A", " " and "B " gives bounds 1 and 4, and so "A B".
    if (last == 0) {
        mText += text;
        return;
    }
    mEnd = base + last;
    if (mFirst == kNone) {
        std::size_t first = 0;
        // Needs no end test: last is above 0 here, so the piece holds a character that is not
        // blank.
        while (blank(added[first]))
            ++first;
        mFirst = base + first;
    }
    mText += text;
}

std::string_view ElementText::trimmed() const {
    if (mFirst == kNone)
        return {};
    // The view points into mText, so it must not be used after the next append or clear; owned()
    // gives a string that lasts.
    return mText.view().substr(mFirst, mEnd - mFirst);
}
