// The creation date in the header of an ICC profile. The header is the
// profile's first 128 bytes; bytes 36 to 39 read "acsp", and bytes 24 to 35
// hold the date as six big-endian 16-bit numbers: year, month, day, hour,
// minute, second.
#pragma once

#include "utils/time/UDateTime.h"

#include <cstddef>
#include <optional>

struct IccDateFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const IccDateFields&) const = default;
};

constexpr std::size_t kIccHeaderSize = 128;

// The date fields of a profile header, made usable: taken as they stand
// when they form a plain date (year 1900 to 3000, month 1 to 12, day 1 to
// 31, hour to 23, minute and second below 60); otherwise read as a header
// whose 32-bit halves were swapped (month, year, hour, day, second, minute)
// and clamped into range (a year below 100 counts from 1900). Either way a
// day past the end of its month becomes the month's last day. None when the
// data is shorter than a header, lacks "acsp", or holds no date (all zero).
std::optional<IccDateFields> iccHeaderDateFields(const unsigned char* data, std::size_t size);

// The same date as a local time; null when there is none or it lies outside
// what UDateTime holds (before 1970).
UDateTime iccHeaderDate(const unsigned char* data, std::size_t size);
