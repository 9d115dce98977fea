// The content value model: the operands of content-stream commands as small
// immutable values held by shared pointers (booleans, numbers, strings,
// names, arrays, dictionaries, inline-image streams, nulls and object
// references). It is separate from the file-object elements: no document, no
// holders, only values, their kinds, checked access and a compact binary form
// in which the command stream stores operands.
//
// Binary form (little-endian, unaligned; lengths and counts int32): a tag
// byte whose low four bits give the kind (bit 7 marks an integer number),
// then 01 bool: 1 byte | 82 int32 | 02 double | 03 string, 04 name: length,
// bytes | 05 array: count, items | 06 dictionary: count, per entry the key,
// a 0x00 byte and the value | 07 stream: the dictionary's form, data length,
// data | 08 null | 09 reference: number, generation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace FM {

class PDFObject;
class PDFBoolean;
class PDFNumber;
class PDFString;
class PDFName;
class PDFArray;
class PDFDictionary;
class PDFStream;
class PDFNull;
class PDFObjectRef;

using PDFObjectPtr = std::shared_ptr<PDFObject>;
using PDFDictionaryEntry = std::pair<std::string, PDFObjectPtr>;

class PDFObject : public std::enable_shared_from_this<PDFObject> {
  public:
    enum Kind : int {
        kBoolean = 1,
        kNumber = 2,
        kString = 3,
        kName = 4,
        kArray = 5,
        kDictionary = 6,
        kStream = 7,
        kNull = 8,
        kObjectRef = 9,
    };

    virtual ~PDFObject() = default;
    virtual int GetKind() const = 0;
    virtual const PDFBoolean* AsBoolean() const { return nullptr; }
    virtual const PDFNumber* AsNumber() const { return nullptr; }
    virtual const PDFString* AsString() const { return nullptr; }
    virtual const PDFName* AsName() const { return nullptr; }
    virtual const PDFArray* AsArray() const { return nullptr; }
    virtual const PDFDictionary* AsDictionary() const { return nullptr; }
    virtual const PDFStream* AsStream() const { return nullptr; }
    virtual const PDFNull* AsNull() const { return nullptr; }
    virtual const PDFObjectRef* AsObjectRef() const { return nullptr; }
    // Exact size of the binary form.
    virtual int64_t GetBinarySize() const = 0;
    // Writes the binary form at ioCursor and advances it by GetBinarySize().
    virtual void WriteBinary(uint8_t*& ioCursor) const = 0;

    // Checked access: the typed value, or std::runtime_error "wrong type".
    static const PDFArray& GetArray(const PDFObjectPtr& inValue);
    static bool GetBoolean(const PDFObjectPtr& inValue);
    static const PDFDictionary& GetDictionary(const PDFObjectPtr& inValue);
    static const std::string& GetName(const PDFObjectPtr& inValue);
    // The number as a double (an integer converted).
    static double GetNumber(const PDFObjectPtr& inValue);
    static const PDFStream& GetStream(const PDFObjectPtr& inValue);
    static const PDFString& GetString(const PDFObjectPtr& inValue);

    // One value at ioCursor, which moves past it; an unknown tag gives an
    // empty pointer and leaves the cursor where it was.
    static PDFObjectPtr ReadBinary(const uint8_t*& ioCursor);
    // A number at ioCursor without making an object: its value and whether
    // it is an integer; the cursor moves past it. False, the cursor left
    // where it was, for any other kind.
    static bool ReadBinaryNumber(const uint8_t*& ioCursor, double& outValue, bool& outInteger);
};

class PDFBoolean final : public PDFObject {
  public:
    explicit PDFBoolean(bool inValue) : mValue(inValue) {}
    static PDFObjectPtr New(bool inValue) { return std::make_shared<PDFBoolean>(inValue); }
    int GetKind() const override { return kBoolean; }
    const PDFBoolean* AsBoolean() const override { return this; }
    int64_t GetBinarySize() const override { return 2; }
    void WriteBinary(uint8_t*& ioCursor) const override;
    bool GetValue() const { return mValue; }

  private:
    bool mValue;
};

class PDFNumber final : public PDFObject {
  public:
    explicit PDFNumber(int32_t inValue) : mIsInteger(true) { mValue.i = inValue; }
    explicit PDFNumber(double inValue) : mIsInteger(false) { mValue.r = inValue; }
    static PDFObjectPtr NewInteger(int32_t inValue) { return std::make_shared<PDFNumber>(inValue); }
    static PDFObjectPtr NewReal(double inValue) { return std::make_shared<PDFNumber>(inValue); }
    int GetKind() const override { return kNumber; }
    const PDFNumber* AsNumber() const override { return this; }
    int64_t GetBinarySize() const override { return mIsInteger ? 5 : 9; }
    void WriteBinary(uint8_t*& ioCursor) const override;
    bool IsInteger() const { return mIsInteger; }
    // The integer, or the real truncated toward zero (clamped to int32).
    int32_t GetInt() const;
    double GetReal() const { return mIsInteger ? double(mValue.i) : mValue.r; }

  private:
    bool mIsInteger;
    union {
        int32_t i;
        double r;
    } mValue;
};

// A string in PDF syntax with its delimiters: "(...)" as written, or "<...>".
class PDFString final : public PDFObject {
  public:
    explicit PDFString(std::string inText) : mText(std::move(inText)) {}
    static PDFObjectPtr New(std::string inText) {
        return std::make_shared<PDFString>(std::move(inText));
    }
    int GetKind() const override { return kString; }
    const PDFString* AsString() const override { return this; }
    int64_t GetBinarySize() const override { return int64_t(mText.size()) + 5; }
    void WriteBinary(uint8_t*& ioCursor) const override;
    const std::string& GetText() const { return mText; }
    // The bytes the string stands for.
    std::string Decode() const;

  private:
    std::string mText;
};

// A name without its slash, "#" escapes resolved.
class PDFName final : public PDFObject {
  public:
    explicit PDFName(std::string inText) : mText(std::move(inText)) {}
    static PDFObjectPtr New(std::string inText) {
        return std::make_shared<PDFName>(std::move(inText));
    }
    int GetKind() const override { return kName; }
    const PDFName* AsName() const override { return this; }
    int64_t GetBinarySize() const override { return int64_t(mText.size()) + 5; }
    void WriteBinary(uint8_t*& ioCursor) const override;
    const std::string& GetText() const { return mText; }

  private:
    std::string mText;
};

class PDFArray final : public PDFObject {
  public:
    explicit PDFArray(std::vector<PDFObjectPtr> inItems);
    static PDFObjectPtr New(std::vector<PDFObjectPtr> inItems) {
        return std::make_shared<PDFArray>(std::move(inItems));
    }
    int GetKind() const override { return kArray; }
    const PDFArray* AsArray() const override { return this; }
    int64_t GetBinarySize() const override;
    void WriteBinary(uint8_t*& ioCursor) const override;
    const std::vector<PDFObjectPtr>& GetItems() const { return mItems; }
    size_t GetCount() const { return mItems.size(); }
    const PDFObjectPtr& GetAt(size_t inIndex) const { return mItems[inIndex]; }

  private:
    std::vector<PDFObjectPtr> mItems;
};

class PDFDictionary final : public PDFObject {
  public:
    using Entries = std::vector<PDFDictionaryEntry>;

    PDFDictionary() = default;
    // The entries as given: the caller supplies them sorted by key and unique.
    explicit PDFDictionary(Entries inEntries) : mEntries(std::move(inEntries)) {}
    static PDFObjectPtr New(Entries inEntries) {
        return std::make_shared<PDFDictionary>(std::move(inEntries));
    }
    int GetKind() const override { return kDictionary; }
    const PDFDictionary* AsDictionary() const override { return this; }
    int64_t GetBinarySize() const override;
    void WriteBinary(uint8_t*& ioCursor) const override;

    Entries::const_iterator Find(const std::string& inKey) const;
    Entries::const_iterator end() const { return mEntries.end(); }
    Entries::const_iterator begin() const { return mEntries.begin(); }
    // The value under the key, or an empty pointer.
    PDFObjectPtr Get(const std::string& inKey) const;
    void GetKeys(std::vector<std::string>& outKeys) const;
    const Entries& GetEntries() const { return mEntries; }
    size_t GetCount() const { return mEntries.size(); }

    // Reads a dictionary's binary form (tag included) into this empty
    // dictionary; a later duplicate key replaces an earlier one.
    void ReadBinary(const uint8_t*& ioCursor);

    // Sorts entries collected in the order they were read, once; of equal
    // keys the one read last stays.
    static void SortEntries(Entries& ioEntries);

  private:
    Entries mEntries;
};

// An inline image: its dictionary (keys as written) and its data.
class PDFStream final : public PDFObject {
  public:
    PDFStream() = default;
    PDFStream(PDFDictionary::Entries inEntries, std::shared_ptr<std::vector<uint8_t>> inData,
              int64_t inLength);
    static PDFObjectPtr New(PDFDictionary::Entries inEntries,
                            std::shared_ptr<std::vector<uint8_t>> inData, int64_t inLength) {
        return std::make_shared<PDFStream>(std::move(inEntries), std::move(inData), inLength);
    }
    int GetKind() const override { return kStream; }
    const PDFStream* AsStream() const override { return this; }
    int64_t GetBinarySize() const override;
    void WriteBinary(uint8_t*& ioCursor) const override;
    const PDFDictionary& GetDictionary() const { return mDictionary; }
    const std::shared_ptr<std::vector<uint8_t>>& GetData() const { return mData; }
    int64_t GetLength() const { return mLength; }
    void ReadBinary(const uint8_t*& ioCursor);

  private:
    PDFDictionary mDictionary;
    std::shared_ptr<std::vector<uint8_t>> mData;
    int64_t mLength = 0;
};

class PDFNull final : public PDFObject {
  public:
    static PDFObjectPtr New() { return std::make_shared<PDFNull>(); }
    int GetKind() const override { return kNull; }
    const PDFNull* AsNull() const override { return this; }
    int64_t GetBinarySize() const override { return 1; }
    void WriteBinary(uint8_t*& ioCursor) const override;
};

class PDFObjectRef final : public PDFObject {
  public:
    PDFObjectRef(int32_t inNumber, int32_t inGeneration)
        : mNumber(inNumber), mGeneration(inGeneration) {}
    static PDFObjectPtr New(int32_t inNumber, int32_t inGeneration) {
        return std::make_shared<PDFObjectRef>(inNumber, inGeneration);
    }
    int GetKind() const override { return kObjectRef; }
    const PDFObjectRef* AsObjectRef() const override { return this; }
    int64_t GetBinarySize() const override { return 9; }
    void WriteBinary(uint8_t*& ioCursor) const override;
    int32_t GetNumber() const { return mNumber; }
    int32_t GetGeneration() const { return mGeneration; }

  private:
    int32_t mNumber;
    int32_t mGeneration;
};

} // namespace FM
