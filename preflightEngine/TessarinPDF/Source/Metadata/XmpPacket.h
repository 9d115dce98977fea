// XmpPacket: one XMP packet in memory over the XMP toolkit (exempi), with
// the few operations the engine's metadata code needs: parse and serialise,
// namespace registration, simple properties, structs and arrays addressed
// by toolkit paths, deletion and a walk over leaves. Every failure of the
// toolkit is thrown as XmpError.
//
// Paths are the toolkit's: "metadata", then struct fields as
// "metadata/corvalen:ticket" (see Field) and array items as "history[2]"
// (see Item), items counted from 1. The toolkit must be initialised on the
// calling thread (EnsureEngineThreadInit).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class XmpError : public std::runtime_error {
  public:
    XmpError(int32_t inCode, const std::string& inWhat)
        : std::runtime_error(inWhat), mCode(inCode) {}
    int32_t code() const { return mCode; }

  private:
    int32_t mCode;
};

class XmpPacket {
  public:
    XmpPacket();
    ~XmpPacket();
    XmpPacket(const XmpPacket&) = delete;
    XmpPacket& operator=(const XmpPacket&) = delete;

    // Registers the namespace (process-wide in the toolkit, so repeating it
    // is harmless) and gives the prefix in use for it, with its colon.
    static std::string registerNamespace(const char* inUri, const char* inPrefix);

    // Elements a packet may nest at most. The toolkit's parser descends once
    // per level on the stack, so a deeper packet is refused before it gets
    // there; real packets nest a dozen levels.
    static constexpr size_t kMaxNesting = 256;

    // Parses one complete packet in place of the current one. A packet that
    // nests deeper than kMaxNesting fails as bad XML without being parsed.
    void parse(const char* inBytes, size_t inLength);
    // The deepest element nesting of the packet's markup, counted up to
    // inLimit + 1 (one linear scan; UTF-8, UTF-16 and UTF-32 of either byte
    // order, told apart by the first bytes as the toolkit does).
    static size_t NestingDepth(const char* inBytes, size_t inLength, size_t inLimit);
    // A writable packet with its wrapper and the toolkit's default padding.
    std::string serialize() const;

    bool has(const char* inNs, const std::string& inPath) const;
    // The value of a simple property; nothing when absent.
    std::optional<std::string> get(const char* inNs, const std::string& inPath) const;
    void set(const char* inNs, const std::string& inPath, const std::string& inValue);
    // An empty struct, or an empty unordered array (bag), at the path.
    void setStruct(const char* inNs, const std::string& inPath);
    void setBag(const char* inNs, const std::string& inPath);
    // An empty ordered array (seq).
    void setSeq(const char* inNs, const std::string& inPath);
    // Appends a simple item to the bag at the path (made when absent).
    void appendItem(const char* inNs, const std::string& inArrayPath, const std::string& inValue);
    // Deleting an absent property is not an error.
    void remove(const char* inNs, const std::string& inPath);

    struct Leaf {
        std::string ns;
        std::string path;
        std::string value;
    };
    // The leaves under the path (qualifiers left out), in document order.
    std::vector<Leaf> leaves(const char* inNs, const std::string& inPath) const;

    // "path/prefix:field" with the registered prefix (it ends with ':').
    static std::string Field(const std::string& inPath, const std::string& inPrefix,
                             const std::string& inField);
    // "path[index]".
    static std::string Item(const std::string& inPath, uint64_t inIndex);

  private:
    void* mXmp; // XmpPtr
};
