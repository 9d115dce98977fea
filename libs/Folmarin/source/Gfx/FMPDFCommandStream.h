// FM::PDFCommandStream: the content of a page, form, tiling pattern or Type 3
// glyph as a flat sequence of packed commands. Each command is written once
// into 512 KiB storage arenas: the operator text, a 0x00 byte, the operand
// count and the operands in the binary form of the value model. The entry
// vector points at the commands in content order; removing a command only
// clears its entry, so indexes stay valid while code walks and edits.
//
// Operand count: one byte 0..126; a command with 127 operands or more writes
// the byte 127 and then the real count as int32, so long operand runs in
// damaged content are kept rather than cut.
#pragma once

#include "Gfx/FMPDFObject.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace FM {

class PDFCommandStream {
  public:
    static constexpr size_t kArenaSize = 512 * 1024;

    class iterator {
      public:
        iterator() = default;
        iterator(PDFCommandStream* inStream, size_t inPosition)
            : mStream(inStream), mPosition(inPosition) {}
        // A copy starts with an empty cache.
        iterator(const iterator& inOther)
            : mStream(inOther.mStream), mPosition(inOther.mPosition) {}
        iterator& operator=(const iterator& inOther);

        iterator& operator++();
        bool operator==(const iterator& inOther) const {
            return mStream == inOther.mStream && mPosition == inOther.mPosition;
        }
        bool operator!=(const iterator& inOther) const { return !(*this == inOther); }

        // The packed command (null at a removed entry).
        const uint8_t* GetCommand() const;
        // The operator text; empty at a removed entry.
        std::string_view GetOperator() const;
        // The number of operands the command holds.
        size_t GetOperandCount() const;
        // Operand j (from 0), decoded with all others on first use; an empty
        // pointer beyond the last.
        const PDFObjectPtr& GetOperand(size_t inIndex);
        const std::vector<PDFObjectPtr>& GetOperands();
        size_t GetIndex() const { return mPosition; }
        PDFCommandStream* GetStream() const { return mStream; }

        // Clears the entry; the iterator stays.
        void Erase();
        // New commands in place of the current one (the cache is kept until
        // the next advance).
        void Replace(std::string_view inOperator);
        void Replace(std::string_view inOperator, const PDFObjectPtr& inValue);
        void Replace(std::string_view inOperator, double inA, double inB, double inC, double inD);

      private:
        std::vector<PDFObjectPtr> mCache;
        bool mDecoded = false;
        PDFCommandStream* mStream = nullptr;
        size_t mPosition = 0;
    };

    PDFCommandStream() = default;
    ~PDFCommandStream();
    PDFCommandStream(const PDFCommandStream&) = delete;
    PDFCommandStream& operator=(const PDFCommandStream&) = delete;

    // Empties the entries and frees every arena.
    void Clear();
    // inCount fresh bytes in the arenas (std::bad_alloc when refused).
    uint8_t* Allocate(size_t inCount);

    size_t GetCount() const { return mEntries.size(); }
    const uint8_t* GetCommandAt(size_t inIndex) const { return mEntries[inIndex]; }
    void RemoveCommandAt(size_t inIndex) { mEntries[inIndex] = nullptr; }
    void Swap(PDFCommandStream& ioOther);

    iterator begin();
    iterator end() { return iterator(this, mEntries.size()); }

    // Count of "q" against "Q" (logged when they differ), then of BT
    // against ET.
    bool QAreBalanced() const;
    // One "Q" for every "q" without its "Q".
    void AppendMissingQ();

    // The parts of a packed command.
    static std::string_view OperatorOf(const uint8_t* inCommand);
    static size_t OperandCountOf(const uint8_t* inCommand);
    static void DecodeOperands(const uint8_t* inCommand, std::vector<PDFObjectPtr>& outOperands);
    // The first packed operand (PDFObject::ReadBinary reads them in turn).
    static const uint8_t* OperandsOf(const uint8_t* inCommand);
    // The byte size of a packed command.
    static size_t SizeOf(const uint8_t* inCommand);

    // ---- builders ----------------------------------------------------------
    void AddCommand(std::string_view inOperator);
    void AddCommandWithObject(std::string_view inOperator, const PDFObjectPtr& inValue);
    void AddCommandWithTwoObjects(std::string_view inOperator, const PDFObjectPtr& inA,
                                  const PDFObjectPtr& inB);
    // Empty values are left out.
    void AddCommandWithObjects(std::string_view inOperator,
                               const std::vector<PDFObjectPtr>& inValues);
    void AddCommandWithNumber(std::string_view inOperator, double inA);
    void AddCommandWithTwoNumbers(std::string_view inOperator, double inA, double inB);
    void AddCommandWithFourNumbers(std::string_view inOperator, double inA, double inB, double inC,
                                   double inD);
    void AddCommandWithSixNumbers(std::string_view inOperator, double inA, double inB, double inC,
                                  double inD, double inE, double inF);
    void AddCommandFrom(iterator& ioSource);
    void InsertCommand(size_t inIndex, std::string_view inOperator);
    void InsertCommandWithObject(size_t inIndex, std::string_view inOperator,
                                 const PDFObjectPtr& inValue);
    void InsertCommandWithTwoObjects(size_t inIndex, std::string_view inOperator,
                                     const PDFObjectPtr& inA, const PDFObjectPtr& inB);
    void InsertCommandWithInteger(size_t inIndex, std::string_view inOperator, int32_t inValue);
    void InsertCommandWithNumber(size_t inIndex, std::string_view inOperator, double inValue);
    void InsertCommandWithSixNumbers(size_t inIndex, std::string_view inOperator, double inA,
                                     double inB, double inC, double inD, double inE, double inF);
    void InsertCommandsAt(size_t inIndex, PDFCommandStream& inOther);

    // Packs one command into the arenas and gives it, without storing it.
    uint8_t* Pack(std::string_view inOperator, const PDFObjectPtr* inValues, size_t inCount);

  private:
    struct Arena {
        Arena* next;
        uint64_t used;
        uint64_t capacity;
    };

    void FreeArenas();
    static std::vector<PDFObjectPtr> Reals(std::initializer_list<double> inValues);
    // Packs a command of real operands without making an object for each.
    void AddCommandWithReals(std::string_view inOperator, std::initializer_list<double> inValues);

    Arena* mArenas = nullptr;
    std::vector<const uint8_t*> mEntries;

    friend class iterator;
};

} // namespace FM
