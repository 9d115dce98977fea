// Parses arbitrary bytes as an XML document through the parser base.
#include "utils/parse/UAbstractXMLParser.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Counts the nesting depth and the sizes of names, attribute values and text that the parser
// reports, so each string handed over is at least measured. The running total also steers the
// parse: a root element with a 13-character name, no namespace and no attributes gives 13 % 97 ==
// 13, so startElement returns false.
class CountingParser : public UAbstractXMLParser {
  public:
    std::size_t depth = 0, bytes = 0;
    bool startElement(const ustring& localName, const ustring& namespaceURI,
                      const Attributes& attributes) override {
        ++depth;
        bytes += localName.size() + namespaceURI.size();
        attributes.visit([&](std::string_view name, std::string_view uri, std::string_view value) {
            bytes += name.size() + uri.size() + value.size();
        });
        // The root has depth 1 and is walked by visit alone; elements at even depth go through the
        // iterators too, exercising both ways of reading attributes.
        if (depth % 2 == 0)
            for (const auto& [key, value] : attributes)
                bytes += key.first.size() + key.second.size() + value.size();
        // Refuse now and then so that stopping mid-document is exercised too.
        return (bytes % 97) != 13;
    }
    bool endElement(const ustring&, const ustring&) override {
        --depth;
        return true;
    }
    bool characters(const ustring& text) override {
        bytes += text.size();
        return true;
    }
    void startDocument() override {}
    void endDocument() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    CountingParser parser;
    // The result is ignored because refusing malformed input is as good an outcome as accepting
    // it.
    parser.parse(in);
    return 0;
}
