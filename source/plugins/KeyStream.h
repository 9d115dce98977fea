// Key streams: the tree of keyed fields the layout plug-ins and the program
// exchange (session messages, report files). A field is a 16-bit key, a
// length (one byte up to 254, else FF and a 32-bit length), a type byte and
// the value; numbers are big-endian with their leading zero bytes left out.
// The whole stream is one record "KS" whose first fields are an optional
// "ID" tag and the format version C0DE. Inside a record a key may occur
// again: that starts the next group (one entry of a list).
//
// The reader takes the stream into memory and checks every length against
// the data present before using it. Records and arrays nest at most
// keystream::kMaxDepth levels, the file record being the first.
#pragma once

#include "utils/string/ustring.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class umessage;

// A two-character key ("CC") or a four-character tag ("JOB5") as a number.
constexpr std::uint16_t keyCode(const char (&text)[3]) {
    return static_cast<std::uint16_t>((std::uint8_t(text[0]) << 8) | std::uint8_t(text[1]));
}
constexpr std::uint32_t tagCode(const char (&text)[5]) {
    return (std::uint32_t(std::uint8_t(text[0])) << 24) |
           (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

namespace keystream {
enum Type : std::uint8_t {
    kBool = 1,
    kInt = 2,
    kDouble = 4,
    kString = 5,
    kRecord = 6,
    kArray = 7,
    kMessage = 8,
};
constexpr std::uint16_t kVersionKey = 0xC0DE;
constexpr int kMaxDepth = 10;
} // namespace keystream

// Writes one key stream; destroying it closes every record still open, so
// the stream is complete even after an early return. The stream must be
// seekable: record lengths are filled in when the record ends. Opening a
// level deeper than a reader opens throws std::length_error.
class UKeyOutStream {
  public:
    UKeyOutStream(std::ostream& stream, std::uint32_t tag);
    ~UKeyOutStream();
    UKeyOutStream(const UKeyOutStream&) = delete;
    UKeyOutStream& operator=(const UKeyOutStream&) = delete;

    UKeyOutStream& setKey(std::uint16_t key) {
        key_ = key;
        return *this;
    }
    void writeInt(std::int32_t value);
    void writeDouble(double value);
    void writeBool(bool value);
    void writeString(const ustring& text);
    void writeMessage(const umessage& message);
    void writeBytes(const void* bytes, std::size_t length, std::uint8_t type);
    void beginRecord(std::uint16_t key);
    void beginArray(std::uint16_t key);
    void endRecord();

  private:
    struct Frame {
        std::int64_t valueStart; // stream offset just after the type byte
        bool keyed;
    };
    void begin(std::uint16_t key, std::uint8_t type);

    std::ostream& stream_;
    std::uint16_t key_ = 0;
    std::vector<Frame> frames_;
};

// Reads one key stream. Format errors throw std::runtime_error; missing
// fields are not errors: integer, double and bool reads keep their target,
// string reads give the empty text, a missing record enters as empty.
class UKeyInStream {
  public:
    explicit UKeyInStream(std::istream& stream);
    explicit UKeyInStream(std::string bytes);

    std::int32_t version() const { return version_; }

    UKeyInStream& selectKey(std::uint16_t key);
    bool hasKey(std::uint16_t key);
    UKeyInStream& readInt(std::int32_t& value);
    UKeyInStream& readDouble(double& value);
    UKeyInStream& readBool(bool& value);
    UKeyInStream& readString(ustring& text);
    void enterRecord(std::uint16_t key);
    void enterArray(std::uint16_t key);
    void leaveRecord();
    // Makes the next group of the current record current; false when the
    // record has none left (in an array: whether an element is left).
    bool indexRecordFields();

  private:
    struct Entry {
        std::uint16_t key;
        std::uint8_t type;
        std::size_t length;
        std::size_t value; // offset of the value bytes
    };
    struct Frame {
        std::size_t start = 0;
        std::size_t end = 0;
        std::size_t position = 0;
        bool keyed = true;
        bool indexed = false;
        std::vector<Entry> index;
    };

    void readHeader();
    std::size_t readLengthAndType(std::size_t& at, std::size_t end, std::uint8_t& type) const;
    void indexGroup(Frame& frame);
    std::optional<Entry> lookUp(std::uint16_t key);
    void enter(std::uint16_t key, bool keyed);
    // The value bytes of the selected field (or the next array element),
    // nothing when missing; throws when longer than width (0: any length).
    std::optional<std::string_view> takeValue(std::size_t width);
    std::uint64_t bigEndian(std::string_view bytes) const;

    std::string data_;
    std::int32_t version_ = 0;
    std::vector<Frame> frames_;
    std::optional<Entry> selected_;
    std::vector<bool> seen_; // keys of the group being indexed
};
