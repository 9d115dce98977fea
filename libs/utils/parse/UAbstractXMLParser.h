// Base of the event-driven XML readers. A subclass receives the start and end
// of every element, with names split into local name and namespace URI, the
// attributes, and the character data, and builds its own model from them.
// The XML syntax is parsed by expat with its safe defaults: no external
// entity or DTD is ever loaded, and entity expansion is bounded.
#pragma once

#include "utils/string/ustring.h"

#include <cstddef>
#include <istream>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

class UAbstractXMLParser {
  public:
    // Key (local name, namespace URI); an attribute without a namespace has
    // an empty URI. Ordered by local name, then URI, in ustring byte order.
    using AttributeKey = std::pair<ustring, ustring>;
    using AttributeMap = std::map<AttributeKey, ustring>;

    // The attributes of the element being started, a view valid only during
    // the startElement call. Nothing is copied until asked for: visit walks
    // the attributes as expat hands them over; iteration builds the ordered
    // map once, on first use.
    class Attributes {
      public:
        explicit Attributes(const char* const* expatAttributes) : mRaw(expatAttributes) {}

        bool empty() const { return mRaw == nullptr || mRaw[0] == nullptr; }
        // Calls visitor(localName, namespaceURI, value) for each attribute
        // in document order; the views die with the call.
        template <class F> void visit(F&& visitor) const {
            for (std::size_t i = 0; mRaw != nullptr && mRaw[i] != nullptr && mRaw[i + 1] != nullptr;
                 i += 2) {
                const auto [localName, uri] = split_name_view(mRaw[i]);
                visitor(localName, uri, std::string_view(mRaw[i + 1]));
            }
        }
        // The ordered map of all attributes.
        const AttributeMap& map() const;
        AttributeMap::const_iterator begin() const { return map().begin(); }
        AttributeMap::const_iterator end() const { return map().end(); }

      private:
        const char* const* mRaw;
        mutable std::unique_ptr<AttributeMap> mMap;
    };

    // The stream is handed to expat in blocks of kBlockSize bytes; while
    // expat holds back a longer unfinished token (a long attribute value,
    // comment or name), each block is as long as what it holds back, up to
    // kMaxBlockSize, so a long token costs time linear in its length.
    static constexpr std::size_t kBlockSize = 4096;
    static constexpr std::size_t kMaxBlockSize = std::size_t(256) << 20;

    UAbstractXMLParser();
    UAbstractXMLParser(const UAbstractXMLParser&) = delete;
    UAbstractXMLParser& operator=(const UAbstractXMLParser&) = delete;

    // Callbacks answer true to go on and false to stop the parse at once.
    virtual bool startElement(const ustring& localName, const ustring& namespaceURI,
                              const Attributes& attributes) = 0;
    virtual bool endElement(const ustring& localName, const ustring& namespaceURI) = 0;
    // Text between two tags may arrive in several pieces; subclasses join them.
    virtual bool characters(const ustring& text) = 0;

    virtual ~UAbstractXMLParser();

    // Reads the stream from its current position to its end (it is not
    // closed). True when the whole document was well-formed and no callback
    // stopped the parse. Subclasses may override it, call this one and add
    // their own verdict. An exception thrown by a callback reaches the caller
    // after the expat parser has been released.
    virtual bool parse(std::istream& input);

    virtual void startDocument() = 0;
    virtual void endDocument() = 0;

    // Splits an expat name "URI<FF>local" into (local name, namespace URI).
    static AttributeKey split_name(const char* name);
    // The same as views into the name.
    static std::pair<std::string_view, std::string_view> split_name_view(const char* name);

  private:
    struct Handlers;
};
