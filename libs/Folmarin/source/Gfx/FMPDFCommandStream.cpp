// FM::PDFCommandStream: arena storage, packing, iteration and the q/Q balance.
#include "Gfx/FMPDFCommandStream.h"

#include "utils/log/Logger.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace FM {

namespace {

// Stores content commands as packed byte records in arena blocks and keeps a vector of pointers to
// them in content order. The add, insert and replace calls lay out operator, count and operands,
// take the bytes from Allocate and then set or add an entry; reading goes the other way, from
// entry through OperandCountOf and OperandsOf to DecodeOperands. Records are not changed once
// written: an edit packs a new one and redirects the entry, and the old bytes stay until the
// arenas are freed. Entries and arenas therefore belong together, and pointers or operator views
// taken from a command end with Clear or destruction.
constexpr uint8_t kLongCount = 127;

// The width of the count field: 126 operands take 1 byte, 127 take 5, the marker byte and a 32-bit
// count.
size_t CountBytes(size_t inCount) {
    return inCount < kLongCount ? 1 : 5;
}

} // namespace

// ---- iterator -------------------------------------------------------------------

PDFCommandStream::iterator& PDFCommandStream::iterator::operator=(const iterator& inOther) {
    // The cache is dropped rather than copied, so the operands are decoded again from the entry on
    // next use. Self-assignment leaves the cache alone, which keeps references to its operands
    // valid.
    if (this != &inOther) {
        mStream = inOther.mStream;
        mPosition = inOther.mPosition;
        mCache.clear();
        mDecoded = false;
    }
    return *this;
}

// Moves at least one entry, then on past removed ones, so a walk sees live commands or the end.
// The size is read afresh on each call, so entries added during a walk are reached too. References
// from GetOperand end here, as the cache is cleared.
PDFCommandStream::iterator& PDFCommandStream::iterator::operator++() {
    mCache.clear();
    mDecoded = false;
    const size_t count = mStream->mEntries.size();
    do {
        ++mPosition;
    } while (mPosition < count && mStream->mEntries[mPosition] == nullptr);
    // An iterator already at the end stays there: with 3 entries, position 3 becomes 4 and is set
    // back to 3, so it still equals end().
    if (mPosition > count)
        mPosition = count;
    return *this;
}

const uint8_t* PDFCommandStream::iterator::GetCommand() const {
    if (mStream == nullptr || mPosition >= mStream->mEntries.size())
        return nullptr;
    return mStream->mEntries[mPosition];
}

// The view points into the arena, not into the entry, so it still reads the old text after Erase
// or Replace, until the stream's arenas are freed.
std::string_view PDFCommandStream::iterator::GetOperator() const {
    const uint8_t* command = GetCommand();
    return command ? OperatorOf(command) : std::string_view();
}

size_t PDFCommandStream::iterator::GetOperandCount() const {
    const uint8_t* command = GetCommand();
    return command ? OperandCountOf(command) : 0;
}

const std::vector<PDFObjectPtr>& PDFCommandStream::iterator::GetOperands() {
    // The flag, not an empty cache, tells whether decoding has been done, so a command without
    // operands is not decoded again on each call.
    if (!mDecoded) {
        mCache.clear();
        if (const uint8_t* command = GetCommand())
            DecodeOperands(command, mCache);
        mDecoded = true;
    }
    return mCache;
}

const PDFObjectPtr& PDFCommandStream::iterator::GetOperand(size_t inIndex) {
    // A shared empty pointer gives the out-of-range case something lasting to refer to, since the
    // method returns a reference.
    static const PDFObjectPtr kNone;
    const auto& operands = GetOperands();
    return inIndex < operands.size() ? operands[inIndex] : kNone;
}

// The position must be that of an entry, not the end; it is not checked. Operands decoded before
// stay in the cache, while GetOperator gives an empty text at once.
void PDFCommandStream::iterator::Erase() {
    mStream->mEntries[mPosition] = nullptr;
}

// Only the entry changes; the old record stays in its arena. After this GetOperator shows the new
// operator, but operands decoded earlier are still the old command's until the iterator advances.
// If none were decoded yet, the next access reads the new ones.
void PDFCommandStream::iterator::Replace(std::string_view inOperator) {
    mStream->mEntries[mPosition] = mStream->Pack(inOperator, nullptr, 0);
}

void PDFCommandStream::iterator::Replace(std::string_view inOperator, const PDFObjectPtr& inValue) {
    mStream->mEntries[mPosition] = mStream->Pack(inOperator, &inValue, 1);
}

void PDFCommandStream::iterator::Replace(std::string_view inOperator, double inA, double inB,
                                         double inC, double inD) {
    const auto values = Reals({inA, inB, inC, inD});
    mStream->mEntries[mPosition] = mStream->Pack(inOperator, values.data(), values.size());
}

// ---- storage ---------------------------------------------------------------------

PDFCommandStream::~PDFCommandStream() {
    FreeArenas();
}

void PDFCommandStream::FreeArenas() {
    while (mArenas != nullptr) {
        // The link lies inside the block being freed, so it is read first.
        Arena* next = mArenas->next;
        std::free(mArenas);
        mArenas = next;
    }
}

void PDFCommandStream::Clear() {
    mEntries.clear();
    FreeArenas();
}

// Both members must change hands together, as the entries point into the arenas. Iterators hold
// the stream's address and so see the other content afterwards.
void PDFCommandStream::Swap(PDFCommandStream& ioOther) {
    std::swap(mArenas, ioOther.mArenas);
    mEntries.swap(ioOther.mEntries);
}

// Hands out bytes by moving a fill mark in the head arena. Blocks are never moved or resized, so
// earlier records stay where they are while new ones are packed. The bytes carry no alignment,
// which is why wider values go in and out by memcpy or byte by byte.
uint8_t* PDFCommandStream::Allocate(size_t inCount) {
    if (inCount < kArenaSize) {
        // Only the head arena is tried; what is left in it is given up when a request does not
        // fit. With 100 bytes left, a request for 120 starts a new arena.
        if (mArenas == nullptr || mArenas->capacity - mArenas->used < inCount) {
            auto* arena = static_cast<Arena*>(std::malloc(sizeof(Arena) + kArenaSize));
            if (arena == nullptr)
                throw std::bad_alloc();
            arena->next = mArenas;
            arena->used = 0;
            arena->capacity = kArenaSize;
            mArenas = arena;
        }
        uint8_t* bytes = reinterpret_cast<uint8_t*>(mArenas + 1) + mArenas->used;
        mArenas->used += inCount;
        return bytes;
    }
    // A block of its own, recorded as full; the current arena stays current.
    auto* block = static_cast<Arena*>(std::malloc(sizeof(Arena) + inCount));
    if (block == nullptr)
        throw std::bad_alloc();
    block->used = inCount;
    block->capacity = inCount;
    if (mArenas != nullptr) {
        // Linked in behind the head, so that small requests go on filling the current arena. As
        // the sole block it becomes the head, and having no room left it makes the next small
        // request open an arena.
        block->next = mArenas->next;
        mArenas->next = block;
    } else {
        block->next = nullptr;
        mArenas = block;
    }
    return reinterpret_cast<uint8_t*>(block + 1);
}

// ---- packed commands ------------------------------------------------------------

std::string_view PDFCommandStream::OperatorOf(const uint8_t* inCommand) {
    return std::string_view(reinterpret_cast<const char*>(inCommand));
}

size_t PDFCommandStream::OperandCountOf(const uint8_t* inCommand) {
    // The count follows the operator's zero byte. For "re" with four operands the bytes are 'r',
    // 'e', 0, 4, so p is inCommand + 3. With 200 operands that byte is 127 and the next four hold
    // 200.
    const uint8_t* p = inCommand + OperatorOf(inCommand).size() + 1;
    if (*p < kLongCount)
        return *p;
    uint32_t count;
    std::memcpy(&count, p + 1, 4);
    return count;
}

const uint8_t* PDFCommandStream::OperandsOf(const uint8_t* inCommand) {
    return inCommand + OperatorOf(inCommand).size() + 1 + CountBytes(OperandCountOf(inCommand));
}

void PDFCommandStream::DecodeOperands(const uint8_t* inCommand,
                                      std::vector<PDFObjectPtr>& outOperands) {
    outOperands.clear();
    const size_t count = OperandCountOf(inCommand);
    const uint8_t* cursor = OperandsOf(inCommand);
    outOperands.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        PDFObjectPtr value = PDFObject::ReadBinary(cursor);
        // An unreadable value leaves no known start for the next one, so decoding stops and the
        // caller gets the operands read so far, perhaps fewer than the stored count.
        if (!value)
            break;
        outOperands.push_back(std::move(value));
    }
}

// A record stores no total length, so the operands are decoded and their sizes added up; this
// costs a full decode on each call.
size_t PDFCommandStream::SizeOf(const uint8_t* inCommand) {
    std::vector<PDFObjectPtr> operands;
    DecodeOperands(inCommand, operands);
    size_t size = OperatorOf(inCommand).size() + 1 + CountBytes(operands.size());
    for (const auto& operand : operands)
        size += size_t(operand->GetBinarySize());
    return size;
}

uint8_t* PDFCommandStream::Pack(std::string_view inOperator, const PDFObjectPtr* inValues,
                                size_t inCount) {
    // An operator holds no zero byte: it ends at the first one.
    inOperator = inOperator.substr(0, std::min(inOperator.size(), inOperator.find('\0')));
    // The first pass finds both the count and the size, because the count is written ahead of the
    // operands and the space is taken in one piece. Empty values count in neither: {a, empty, b}
    // is stored with a count of 2. The second pass must skip the same values, or the record would
    // not match its size.
    size_t live = 0;
    size_t size = inOperator.size() + 1;
    for (size_t i = 0; i < inCount; ++i) {
        if (inValues[i]) {
            ++live;
            size += size_t(inValues[i]->GetBinarySize());
        }
    }
    // The long form holds the count in 32 bits.
    if (live > 0xFFFFFFFFu)
        throw std::length_error("too many operands");
    size += CountBytes(live);
    uint8_t* bytes = Allocate(size);
    uint8_t* cursor = bytes;
    std::memcpy(cursor, inOperator.data(), inOperator.size());
    cursor += inOperator.size();
    *cursor++ = 0;
    if (live < kLongCount) {
        *cursor++ = uint8_t(live);
    } else {
        *cursor++ = kLongCount;
        const uint32_t count = uint32_t(live);
        std::memcpy(cursor, &count, 4);
        cursor += 4;
    }
    for (size_t i = 0; i < inCount; ++i) {
        if (inValues[i])
            inValues[i]->WriteBinary(cursor);
    }
    return bytes;
}

void PDFCommandStream::AddCommandWithReals(std::string_view inOperator,
                                           std::initializer_list<double> inValues) {
    // The layout of Pack, each operand as PDFNumber writes a real.
    inOperator = inOperator.substr(0, std::min(inOperator.size(), inOperator.find('\0')));
    const size_t count = inValues.size();
    // The code below writes a one-byte count, so longer lists go through Pack, which knows the
    // long form.
    if (count >= kLongCount) {
        AddCommandWithObjects(inOperator, Reals(inValues));
        return;
    }
    // Every real has the same binary size, so one sample gives the size of all. Four reals after
    // "re" take 2 + 1 + 1 + 4 * 9 = 40 bytes.
    uint8_t* bytes = Allocate(inOperator.size() + 1 + CountBytes(count) +
                              count * size_t(PDFNumber(0.0).GetBinarySize()));
    uint8_t* cursor = bytes;
    std::memcpy(cursor, inOperator.data(), inOperator.size());
    cursor += inOperator.size();
    *cursor++ = 0;
    *cursor++ = uint8_t(count);
    for (const double value : inValues)
        PDFNumber(value).WriteBinary(cursor);
    mEntries.push_back(bytes);
}

std::vector<PDFObjectPtr> PDFCommandStream::Reals(std::initializer_list<double> inValues) {
    std::vector<PDFObjectPtr> values;
    values.reserve(inValues.size());
    for (double v : inValues)
        values.push_back(PDFNumber::NewReal(v));
    return values;
}

// ---- iteration and balance ------------------------------------------------------

PDFCommandStream::iterator PDFCommandStream::begin() {
    size_t position = 0;
    while (position < mEntries.size() && mEntries[position] == nullptr)
        ++position;
    return iterator(this, position);
}

// Compares totals over the live entries, whatever their order. A difference between BT and ET
// gives false without a log line.
bool PDFCommandStream::QAreBalanced() const {
    int64_t q = 0;
    int64_t bt = 0;
    for (const uint8_t* command : mEntries) {
        if (command == nullptr)
            continue;
        const std::string_view op = OperatorOf(command);
        if (op == "q")
            ++q;
        else if (op == "Q")
            --q;
        else if (op == "BT")
            ++bt;
        else if (op == "ET")
            --bt;
    }
    if (q > 0) {
        TS_LOG_WARN("FM::PDFCommandStream::QAreBalanced") << "missing Q: " << q;
        return false;
    }
    if (q < 0) {
        TS_LOG_WARN("FM::PDFCommandStream::QAreBalanced") << "extra Q: " << -q;
        return false;
    }
    return bt == 0;
}

void PDFCommandStream::AppendMissingQ() {
    int64_t q = 0;
    for (const uint8_t* command : mEntries) {
        if (command == nullptr)
            continue;
        const std::string_view op = OperatorOf(command);
        if (op == "q")
            ++q;
        else if (op == "Q")
            --q;
    }
    // Counting is finished before anything is added, since AddCommand may reallocate the entries.
    // For q q Q the count is 1 and one Q is added; at zero or below nothing is.
    for (; q > 0; --q)
        AddCommand("Q");
}

// ---- builders -------------------------------------------------------------------

void PDFCommandStream::AddCommand(std::string_view inOperator) {
    mEntries.push_back(Pack(inOperator, nullptr, 0));
}

void PDFCommandStream::AddCommandWithObject(std::string_view inOperator,
                                            const PDFObjectPtr& inValue) {
    mEntries.push_back(Pack(inOperator, &inValue, 1));
}

void PDFCommandStream::AddCommandWithTwoObjects(std::string_view inOperator,
                                                const PDFObjectPtr& inA, const PDFObjectPtr& inB) {
    const PDFObjectPtr values[2] = {inA, inB};
    mEntries.push_back(Pack(inOperator, values, 2));
}

void PDFCommandStream::AddCommandWithObjects(std::string_view inOperator,
                                             const std::vector<PDFObjectPtr>& inValues) {
    mEntries.push_back(Pack(inOperator, inValues.data(), inValues.size()));
}

void PDFCommandStream::AddCommandWithNumber(std::string_view inOperator, double inA) {
    AddCommandWithReals(inOperator, {inA});
}

void PDFCommandStream::AddCommandWithTwoNumbers(std::string_view inOperator, double inA,
                                                double inB) {
    AddCommandWithReals(inOperator, {inA, inB});
}

void PDFCommandStream::AddCommandWithFourNumbers(std::string_view inOperator, double inA,
                                                 double inB, double inC, double inD) {
    AddCommandWithReals(inOperator, {inA, inB, inC, inD});
}

void PDFCommandStream::AddCommandWithSixNumbers(std::string_view inOperator, double inA, double inB,
                                                double inC, double inD, double inE, double inF) {
    AddCommandWithReals(inOperator, {inA, inB, inC, inD, inE, inF});
}

void PDFCommandStream::AddCommandFrom(iterator& ioSource) {
    const std::string op(ioSource.GetOperator());
    AddCommandWithObjects(op, ioSource.GetOperands());
}

// The index counts removed entries too and may equal GetCount(), which appends. Pack does not
// touch the entries, so the insert position stays valid whichever argument is evaluated first.
// Later commands move up by one, so an iterator at or past the index then stands on a different
// command.
void PDFCommandStream::InsertCommand(size_t inIndex, std::string_view inOperator) {
    mEntries.insert(mEntries.begin() + std::ptrdiff_t(inIndex), Pack(inOperator, nullptr, 0));
}

void PDFCommandStream::InsertCommandWithObject(size_t inIndex, std::string_view inOperator,
                                               const PDFObjectPtr& inValue) {
    mEntries.insert(mEntries.begin() + std::ptrdiff_t(inIndex), Pack(inOperator, &inValue, 1));
}

void PDFCommandStream::InsertCommandWithTwoObjects(size_t inIndex, std::string_view inOperator,
                                                   const PDFObjectPtr& inA,
                                                   const PDFObjectPtr& inB) {
    const PDFObjectPtr values[2] = {inA, inB};
    mEntries.insert(mEntries.begin() + std::ptrdiff_t(inIndex), Pack(inOperator, values, 2));
}

void PDFCommandStream::InsertCommandWithInteger(size_t inIndex, std::string_view inOperator,
                                                int32_t inValue) {
    InsertCommandWithObject(inIndex, inOperator, PDFNumber::NewInteger(inValue));
}

void PDFCommandStream::InsertCommandWithNumber(size_t inIndex, std::string_view inOperator,
                                               double inValue) {
    InsertCommandWithObject(inIndex, inOperator, PDFNumber::NewReal(inValue));
}

void PDFCommandStream::InsertCommandWithSixNumbers(size_t inIndex, std::string_view inOperator,
                                                   double inA, double inB, double inC, double inD,
                                                   double inE, double inF) {
    const auto values = Reals({inA, inB, inC, inD, inE, inF});
    mEntries.insert(mEntries.begin() + std::ptrdiff_t(inIndex),
                    Pack(inOperator, values.data(), values.size()));
}

// Each live command is packed again into this stream's arenas, so the result does not depend on
// how long inOther lives. Copies are gathered first and inserted in one go, which keeps their
// order and leaves the entries alone while inOther's are walked.
void PDFCommandStream::InsertCommandsAt(size_t inIndex, PDFCommandStream& inOther) {
    std::vector<const uint8_t*> copies;
    std::vector<PDFObjectPtr> operands;
    for (const uint8_t* command : inOther.mEntries) {
        if (command == nullptr)
            continue;
        DecodeOperands(command, operands);
        copies.push_back(Pack(OperatorOf(command), operands.data(), operands.size()));
    }
    mEntries.insert(mEntries.begin() + std::ptrdiff_t(inIndex), copies.begin(), copies.end());
}

} // namespace FM
