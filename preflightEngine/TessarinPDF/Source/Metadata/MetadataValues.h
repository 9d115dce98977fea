// Values of the metadata the engine writes into files and reads back:
// numbers formatted and read without the process locale, trimming, and
// records as compact JSON.
#pragma once

#include "utils/record/umessage.h"

#include <string>

namespace xmpvalue {
// A double as a standard stream writes it: six significant digits, general
// notation, never the process locale.
std::string FormatNumber(double inValue);
// Five decimals without trailing zeros or point; "0" for what reads as zero
// (35.277777 gives 35.27778, 210.0 gives 210).
std::string FormatAdTicketNumber(double inValue);
// The longest leading decimal number after white space; 0 when none (or not
// finite).
double ReadNumber(const std::string& inText);
int ReadInteger(const std::string& inText);
// Without leading and trailing CR, LF, tab and space.
std::string Trim(const std::string& inText);
// Compact JSON of a record, and a record from JSON text (false when it does
// not parse).
std::string ToJson(const umessage& inRecord);
bool FromJson(const std::string& inText, umessage& outRecord);
} // namespace xmpvalue
