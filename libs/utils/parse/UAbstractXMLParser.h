// Base of the event-driven XML readers. A subclass receives the start and end
// of every element, with names split into local name and namespace URI, the
// attributes in a map, and the character data, and builds its own model from
// them. The XML syntax is parsed by expat with its safe defaults: no external
// entity or DTD is ever loaded, and entity expansion is bounded.
#pragma once

#include "utils/string/ustring.h"

#include <istream>
#include <map>
#include <utility>

class UAbstractXMLParser {
  public:
    // Key (local name, namespace URI); an attribute without a namespace has
    // an empty URI. Ordered by local name, then URI, in ustring byte order.
    using AttributeKey = std::pair<ustring, ustring>;
    using Attributes = std::map<AttributeKey, ustring>;

    // Block size in which the stream is handed to expat.
    static constexpr std::size_t kBlockSize = 4096;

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

  private:
    struct Handlers;
};
