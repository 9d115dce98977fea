/*
 * Writes and reads a binary format of nested records, in which a field is a two-byte key, a
 * length, a type byte and the value, with keys, lengths and numbers big-endian. Both sides keep a
 * stack of frames for the open records and arrays, the "KS" record at the bottom. The writer
 * reserves a record's length in begin and fills it in at endRecord, which needs a seekable stream.
 * The reader loads all bytes first and indexes a record one group of distinct keys at a time;
 * selectKey picks from that index for the next read call, while array values are read in sequence.
 */
#include "plugins/KeyStream.h"

#include "utils/record/umessage.h"
#include "utils/string/EncodedText.h"

#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>

using namespace keystream;

namespace {

// The value's big-endian bytes without the leading zero bytes.
std::string shortBigEndian(std::uint64_t value, int width) {
    // 300 gives the two bytes 01 2C, 0 gives none, and -1 as a 32-bit value gives four FF bytes.
    // The reader's bigEndian reverses this, an empty value yielding 0.
    std::string bytes;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        const char byte = char((value >> shift) & 0xFF);
        if (bytes.empty() && byte == 0)
            continue;
        bytes.push_back(byte);
    }
    return bytes;
}

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("UKeyInStream: ") + what);
}

} // namespace

// ---- writer ------------------------------------------------------------------

UKeyOutStream::UKeyOutStream(std::ostream& stream, std::uint32_t tag) : stream_(stream) {
    // This record stays open for the fields that follow; unless ended sooner, the destructor
    // closes it. "ID" has to precede the version because readHeader looks for them in that order.
    begin(keyCode("KS"), kRecord);
    if (tag != 0)
        setKey(keyCode("ID")).writeInt(static_cast<std::int32_t>(tag));
    setKey(kVersionKey).writeInt(1);
}

UKeyOutStream::~UKeyOutStream() {
    try {
        while (!frames_.empty())
            endRecord();
    } catch (...) {
        // A failing stream shows in its state; a destructor must not throw.
    }
}

void UKeyOutStream::writeBytes(const void* bytes, std::size_t length, std::uint8_t type) {
    if (length > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("UKeyOutStream: field too long");
    std::string head;
    if (frames_.empty() || frames_.back().keyed) {
        head.push_back(char(key_ >> 8));
        head.push_back(char(key_ & 0xFF));
    }
    // FF marks a four-byte length, so a length of 254 is written as FE but 255 as FF 00 00 00 FF.
    if (length < 255) {
        head.push_back(char(length));
    } else {
        head.push_back(char(0xFF));
        for (int shift = 24; shift >= 0; shift -= 8)
            head.push_back(char((length >> shift) & 0xFF));
    }
    head.push_back(char(type));
    stream_.write(head.data(), std::streamsize(head.size()));
    stream_.write(static_cast<const char*>(bytes), std::streamsize(length));
    key_ = 0;
}

void UKeyOutStream::writeInt(std::int32_t value) {
    const std::string bytes = shortBigEndian(static_cast<std::uint32_t>(value), 4);
    writeBytes(bytes.data(), bytes.size(), kInt);
}

void UKeyOutStream::writeDouble(double value) {
    // Only leading zero bytes are dropped: 1.0 (3FF0000000000000) keeps all eight bytes, while 0.0
    // takes none.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::string bytes = shortBigEndian(bits, 8);
    writeBytes(bytes.data(), bytes.size(), kDouble);
}

void UKeyOutStream::writeBool(bool value) {
    const char one = 1;
    writeBytes(&one, value ? 1 : 0, kBool);
}

void UKeyOutStream::writeString(const ustring& text) {
    writeBytes(text.c_str(), text.size(), kString);
}

void UKeyOutStream::writeMessage(const umessage& message) {
    std::ostringstream binary;
    message.write_binary(binary);
    const std::string bytes = binary.str();
    writeBytes(bytes.data(), bytes.size(), kMessage);
}

void UKeyOutStream::begin(std::uint16_t key, std::uint8_t type) {
    // A reader opens at most kMaxDepth levels: deeper ones are never written.
    if (frames_.size() >= std::size_t(kMaxDepth))
        throw std::length_error("UKeyOutStream: exceeded depth");
    // The length is not known yet. Four zero bytes hold its place, in the long form whatever the
    // final size, so that endRecord can overwrite them without moving the value.
    const char head[] = {char(key >> 8), char(key & 0xFF), char(0xFF), 0, 0, 0, 0, char(type)};
    stream_.write(head, sizeof head);
    // tellp gives -1 on a failed or unseekable stream; endRecord then leaves the length at zero.
    frames_.push_back({static_cast<std::int64_t>(stream_.tellp()), type == kRecord});
    key_ = 0;
}

void UKeyOutStream::beginRecord(std::uint16_t key) {
    begin(key, kRecord);
}

void UKeyOutStream::beginArray(std::uint16_t key) {
    begin(key, kArray);
}

void UKeyOutStream::endRecord() {
    if (frames_.empty())
        return;
    const Frame frame = frames_.back();
    frames_.pop_back();
    if (frame.valueStart <= 0)
        return;
    const std::streampos end = stream_.tellp();
    const std::int64_t length = static_cast<std::int64_t>(end) - frame.valueStart;
    if (length < 0 || length > std::numeric_limits<std::uint32_t>::max())
        return;
    const char bytes[] = {char(0xFF), char((length >> 24) & 0xFF), char((length >> 16) & 0xFF),
                          char((length >> 8) & 0xFF), char(length & 0xFF)};
    // With a head at offsets 0 to 7 the value starts at 8, so writing begins at 2, the FF marker,
    // and covers the length up to 6; the type byte at 7 stays.
    stream_.seekp(frame.valueStart - 6);
    stream_.write(bytes, sizeof bytes);
    // Back to the end, or the next field would overwrite this record's value.
    stream_.seekp(end);
}

// ---- reader ------------------------------------------------------------------

namespace {

// The rest of the stream. A seekable stream's size is known first, so the
// bytes are kept in one block of the size present.
std::string remainingBytes(std::istream& stream) {
    std::string bytes;
    const std::streampos start = stream.tellg();
    if (start != std::streampos(-1) && stream.seekg(0, std::ios::end)) {
        const std::streampos end = stream.tellg();
        stream.seekg(start);
        if (end != std::streampos(-1) && end > start)
            bytes.reserve(std::size_t(end - start));
    }
    // A failed seek sets the fail bit, with which the reads below would deliver nothing.
    stream.clear();
    char buffer[65536];
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0)
        bytes.append(buffer, std::size_t(stream.gcount()));
    return bytes;
}

} // namespace

UKeyInStream::UKeyInStream(std::istream& stream) : UKeyInStream(remainingBytes(stream)) {}

UKeyInStream::UKeyInStream(std::string bytes) : data_(std::move(bytes)), seen_(65536, false) {
    readHeader();
}

std::uint64_t UKeyInStream::bigEndian(std::string_view bytes) const {
    std::uint64_t value = 0;
    for (const char byte : bytes)
        value = (value << 8) | std::uint8_t(byte);
    return value;
}

// Moves at to the value's first byte and returns a length that fits before end. Comparing with end
// - at avoids a sum that a huge length could wrap.
std::size_t UKeyInStream::readLengthAndType(std::size_t& at, std::size_t end,
                                            std::uint8_t& type) const {
    if (at >= end)
        fail("field runs past its record");
    std::size_t length = std::uint8_t(data_[at++]);
    if (length == 0xFF) {
        if (end - at < 4)
            fail("field runs past its record");
        length = bigEndian(std::string_view(data_).substr(at, 4));
        at += 4;
    }
    if (at >= end)
        fail("field runs past its record");
    type = std::uint8_t(data_[at++]);
    if (length > end - at)
        fail("field runs past its record");
    return length;
}

void UKeyInStream::readHeader() {
    if (data_.size() < 2 || data_[0] != 'K' || data_[1] != 'S')
        fail("meta key mismatch");
    std::size_t at = 2;
    std::uint8_t type = 0;
    const std::size_t length = readLengthAndType(at, data_.size(), type);
    if (type != kRecord)
        fail("expecting record");
    Frame file;
    file.start = file.position = at;
    file.end = at + length;
    frames_.push_back(std::move(file));

    const std::size_t end = frames_.front().end;
    // Only peeks, with -1 matching no key. The frame's position stays at the start, so the "ID"
    // and version fields are also part of the first indexed group.
    auto keyAt = [&](std::size_t offset) -> int {
        return end - offset < 2 ? -1 : int(bigEndian(std::string_view(data_).substr(offset, 2)));
    };
    if (keyAt(at) == keyCode("ID")) {
        at += 2;
        // The right side is evaluated first, so at already points to the value when its length is
        // added.
        at += readLengthAndType(at, end, type);
    }
    if (keyAt(at) == kVersionKey) {
        at += 2;
        const std::size_t size = readLengthAndType(at, end, type);
        if (size > 4)
            fail("reading field longer than expected");
        version_ = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(bigEndian(std::string_view(data_).substr(at, size))));
    }
}

// A group ends where a key repeats: for fields A B A B the first call indexes the first pair and
// the next call the second. position is left at the start of the following group.
void UKeyInStream::indexGroup(Frame& frame) {
    frame.index.clear();
    frame.indexed = true;
    if (!frame.keyed)
        return;
    // The keys marked while scanning are unmarked however the scan ends: a
    // damaged field must not leave them marked for the next group read.
    struct Unmark {
        std::vector<bool>& seen;
        const std::vector<Entry>& index;
        ~Unmark() {
            for (const Entry& entry : index)
                seen[entry.key] = false;
        }
    } unmark{seen_, frame.index};
    std::size_t at = frame.position;
    while (at < frame.end) {
        if (frame.end - at < 2)
            fail("field runs past its record");
        const auto key = std::uint16_t(bigEndian(std::string_view(data_).substr(at, 2)));
        if (seen_[key])
            break; // the next group begins here
        std::size_t value = at + 2;
        std::uint8_t type = 0;
        const std::size_t length = readLengthAndType(value, frame.end, type);
        // Indexed before it is marked, so every marked key is in the list Unmark walks; clearing
        // just those spares a pass over all 65536 flags.
        frame.index.push_back({key, type, length, value});
        seen_[key] = true;
        at = value + length;
    }
    frame.position = at;
}

// Searches the current group only, building its index on the first lookup. Arrays have no keys, so
// nothing matches in them.
std::optional<UKeyInStream::Entry> UKeyInStream::lookUp(std::uint16_t key) {
    Frame& frame = frames_.back();
    if (!frame.keyed)
        return std::nullopt;
    if (!frame.indexed)
        indexGroup(frame);
    for (const Entry& entry : frame.index)
        if (entry.key == key)
            return entry;
    return std::nullopt;
}

UKeyInStream& UKeyInStream::selectKey(std::uint16_t key) {
    selected_ = lookUp(key);
    return *this;
}

bool UKeyInStream::hasKey(std::uint16_t key) {
    selectKey(key);
    return selected_.has_value();
}

// In a keyed record this gives the selected value without consuming it, so it can be read again;
// in an array it takes the next value and moves on. Nothing is returned without a selection or at
// the array's end. A width of 0 sets no limit.
std::optional<std::string_view> UKeyInStream::takeValue(std::size_t width) {
    Frame& frame = frames_.back();
    std::size_t at = 0, length = 0;
    if (frame.keyed) {
        if (!selected_)
            return std::nullopt;
        at = selected_->value;
        length = selected_->length;
    } else {
        if (frame.position >= frame.end)
            return std::nullopt;
        at = frame.position;
        std::uint8_t type = 0;
        length = readLengthAndType(at, frame.end, type);
        frame.position = at + length;
    }
    if (width != 0 && length > width)
        fail("reading field longer than expected");
    return std::string_view(data_).substr(at, length);
}

UKeyInStream& UKeyInStream::readInt(std::int32_t& value) {
    // A missing field leaves value as it was, so a caller can preset a default; a field of zero
    // length sets 0.
    if (const auto bytes = takeValue(4))
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bigEndian(*bytes)));
    return *this;
}

UKeyInStream& UKeyInStream::readDouble(double& value) {
    if (const auto bytes = takeValue(8)) {
        const std::uint64_t bits = bigEndian(*bytes);
        std::memcpy(&value, &bits, sizeof value);
    }
    return *this;
}

UKeyInStream& UKeyInStream::readBool(bool& value) {
    if (const auto bytes = takeValue(1))
        value = !bytes->empty() && (*bytes)[0] != 0;
    return *this;
}

UKeyInStream& UKeyInStream::readString(ustring& text) {
    const auto bytes = takeValue(0);
    // Unlike the number reads, a missing field clears the text. Version 0 and below means
    // WINDOWS-1252 bytes; the writer stamps 1.
    if (!bytes || bytes->empty())
        text = ustring();
    else if (version_ <= 0)
        text = EncodedText(std::string(*bytes), "WINDOWS-1252").to_ustring();
    else
        text = ustring(*bytes);
    return *this;
}

void UKeyInStream::enter(std::uint16_t key, bool keyed) {
    if (frames_.size() >= std::size_t(kMaxDepth))
        fail("exceeded depth");
    const std::optional<Entry> entry = lookUp(key);
    Frame frame;
    frame.keyed = keyed;
    // A missing key still pushes a frame, so a leaveRecord is due whether or not the field exists.
    if (entry) {
        frame.start = frame.position = entry->value;
        frame.end = entry->value + entry->length;
    }
    frames_.push_back(std::move(frame));
    selected_.reset();
}

void UKeyInStream::enterRecord(std::uint16_t key) {
    enter(key, true);
}

void UKeyInStream::enterArray(std::uint16_t key) {
    enter(key, false);
}

void UKeyInStream::leaveRecord() {
    // The file's own frame is never popped, so frames_.back() stays valid.
    if (frames_.size() > 1)
        frames_.pop_back();
    selected_.reset();
}

// Indexes the next group and tells whether bytes were left before the step: for A B A B successive
// calls give true, true, false. A lookup made before the first call has already indexed the first
// group, so that call moves on to the second. In an array it only reports whether a value remains.
bool UKeyInStream::indexRecordFields() {
    Frame& frame = frames_.back();
    if (!frame.keyed)
        return frame.position < frame.end;
    const bool left = frame.position < frame.end;
    indexGroup(frame);
    return left;
}
