/*
 * Formats and reads the numbers and JSON records of the metadata, independent of the process
 * locale. The readers never report an error: text without a usable number gives 0, so a caller
 * cannot tell it from a written 0.
 */
#include "Metadata/MetadataValues.h"

#include "utils/string/TextHelpers.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace xmpvalue {

std::string FormatNumber(double inValue) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << inValue;
    return text.str();
}

namespace {

const char* SkipSpace(const char* inFrom, const char* inEnd) {
    while (inFrom != inEnd && (*inFrom == ' ' || *inFrom == '\t' || *inFrom == '\n' ||
                               *inFrom == '\r' || *inFrom == '\f' || *inFrom == '\v'))
        ++inFrom;
    return inFrom;
}

} // namespace

double ReadNumber(const std::string& inText) {
    const char* end = inText.data() + inText.size();
    const char* p = SkipSpace(inText.data(), end);
    if (p != end && *p == '+')
        ++p;
    double value = 0;
    // Stops at the first character that does not fit, so " +12.5pt" gives 12.5. It also accepts
    // words such as "inf" and "nan", which the finite test below turns into 0.
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

int ReadInteger(const std::string& inText) {
    const char* end = inText.data() + inText.size();
    const char* p = SkipSpace(inText.data(), end);
    if (p != end && *p == '+')
        ++p;
    int value = 0;
    // A value beyond int is an error here, so "99999999999" gives 0, while "12.7" gives 12.
    if (std::from_chars(p, end, value).ec != std::errc())
        return 0;
    return value;
}

std::string Trim(const std::string& inText) {
    return trim_std_string(inText);
}

std::string ToJson(const umessage& inRecord) {
    std::ostringstream text;
    inRecord.write(text);
    return text.str();
}

bool FromJson(const std::string& inText, umessage& outRecord) {
    std::istringstream text(inText);
    return outRecord.read(text);
}

std::string FormatAdTicketNumber(double inValue) {
    if (!std::isfinite(inValue))
        return std::string();
    // Room for the largest double: 309 digits, a sign, the point and five decimals.
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, inValue, std::chars_format::fixed, 5);
    if (result.ec != std::errc())
        return std::string();
    std::string number(text, result.ptr);
    // Five decimals guarantee a point, so the trimming cannot eat zeros of the whole part:
    // "210.00000" becomes "210.".
    number.erase(number.find_last_not_of('0') + 1);
    if (!number.empty() && number.back() == '.')
        number.pop_back();
    // A tiny negative such as -0.000001 arrives here as "-0".
    if (number.empty() || number == "-0" || number == "0")
        return "0";
    return number;
}

} // namespace xmpvalue
