#include "utils/parse/UAbstractXMLParser.h"

#include <expat.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// Separator between namespace URI and local name in the names expat reports.
constexpr XML_Char kNamespaceSeparator = '\x0C';

// Namespace URIs already met in this parse. A document names few of them
// over and over, so each is made into text once; past kMaxKept distinct
// URIs the rest are made per use, which keeps the search bounded.
class NamespaceTexts {
  public:
    const ustring& text(std::string_view uri) {
        if (uri.empty())
            return mEmpty;
        for (const ustring& kept : mKept)
            if (kept.view() == uri)
                return kept;
        if (mKept.size() < kMaxKept) {
            mKept.emplace_back(uri.data(), uri.size());
            return mKept.back();
        }
        mSpare = ustring(uri.data(), uri.size());
        return mSpare;
    }

  private:
    static constexpr std::size_t kMaxKept = 16;
    std::vector<ustring> mKept;
    ustring mEmpty;
    ustring mSpare;
};

// State of one parse, reached from every handler through the expat parser.
struct ParseState {
    UAbstractXMLParser* owner = nullptr;
    bool stopped = false;
    std::exception_ptr error;
    NamespaceTexts namespaces;

    ParseState() = default;
    ParseState(const ParseState&) = delete;
    ParseState& operator=(const ParseState&) = delete;
};

// The bytes expat holds back after a parse call, unparsed: those past its
// last parse event (the position between calls). Everything fed when it
// names none.
std::uint64_t heldBack(XML_Parser parser, std::uint64_t fed) {
    const XML_Index at = XML_GetCurrentByteIndex(parser);
    if (at < 0 || static_cast<std::uint64_t>(at) > fed)
        return fed;
    return fed - static_cast<std::uint64_t>(at);
}

std::size_t nextBlockSize(std::uint64_t heldBackBytes) {
    if (heldBackBytes <= UAbstractXMLParser::kBlockSize)
        return UAbstractXMLParser::kBlockSize;
    if (heldBackBytes >= UAbstractXMLParser::kMaxBlockSize)
        return UAbstractXMLParser::kMaxBlockSize;
    return static_cast<std::size_t>(heldBackBytes);
}

} // namespace

struct UAbstractXMLParser::Handlers {
    static ParseState* state_of(void* parserArg) {
        return static_cast<ParseState*>(XML_GetUserData(static_cast<XML_Parser>(parserArg)));
    }

    // Runs one callback; a refusal or an exception stops the parser for good
    // and no later callback of this parse reaches the subclass.
    template <class F> static void dispatch(void* parserArg, F&& callback) {
        ParseState* state = state_of(parserArg);
        if (state->stopped)
            return;
        bool goOn = false;
        try {
            goOn = callback(*state->owner);
        } catch (...) {
            state->error = std::current_exception();
        }
        if (!goOn) {
            state->stopped = true;
            XML_StopParser(static_cast<XML_Parser>(parserArg), XML_FALSE);
        }
    }

    static void XMLCALL start(void* parserArg, const XML_Char* name, const XML_Char** atts) {
        dispatch(parserArg, [&](UAbstractXMLParser& owner) {
            const Attributes attributes(atts);
            const auto [localName, uri] = split_name_view(name);
            return owner.startElement(ustring(localName), state_of(parserArg)->namespaces.text(uri),
                                      attributes);
        });
    }

    static void XMLCALL end(void* parserArg, const XML_Char* name) {
        dispatch(parserArg, [&](UAbstractXMLParser& owner) {
            const auto [localName, uri] = split_name_view(name);
            return owner.endElement(ustring(localName), state_of(parserArg)->namespaces.text(uri));
        });
    }

    static void XMLCALL text(void* parserArg, const XML_Char* s, int len) {
        dispatch(parserArg, [&](UAbstractXMLParser& owner) {
            return owner.characters(ustring(s, len > 0 ? static_cast<std::size_t>(len) : 0));
        });
    }
};

UAbstractXMLParser::UAbstractXMLParser() = default;

UAbstractXMLParser::~UAbstractXMLParser() = default;

std::pair<std::string_view, std::string_view>
UAbstractXMLParser::split_name_view(const char* name) {
    const char* sep = std::strchr(name, kNamespaceSeparator);
    if (sep == nullptr)
        return {std::string_view(name), std::string_view()};
    return {std::string_view(sep + 1),
            std::string_view(name, static_cast<std::size_t>(sep - name))};
}

UAbstractXMLParser::AttributeKey UAbstractXMLParser::split_name(const char* name) {
    const auto [localName, uri] = split_name_view(name);
    return AttributeKey(ustring(localName), ustring(uri));
}

const UAbstractXMLParser::AttributeMap& UAbstractXMLParser::Attributes::map() const {
    if (!mMap) {
        auto built = std::make_unique<AttributeMap>();
        visit([&](std::string_view localName, std::string_view uri, std::string_view value) {
            (*built)[AttributeKey(ustring(localName), ustring(uri))] = ustring(value);
        });
        mMap = std::move(built);
    }
    return *mMap;
}

bool UAbstractXMLParser::parse(std::istream& input) {
    // No forced encoding: the declaration or byte-order mark decides.
    XML_Parser parser = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
    if (parser == nullptr)
        return false;
    ParseState state;
    state.owner = this;
    XML_SetUserData(parser, &state);
    XML_UseParserAsHandlerArg(parser);
    XML_SetElementHandler(parser, &Handlers::start, &Handlers::end);
    XML_SetCharacterDataHandler(parser, &Handlers::text);

    startDocument();
    bool result = false;
    // The bytes are read straight into expat's buffer. expat tokenizes the
    // bytes it holds back (a token not yet complete) again with every block:
    // each block is therefore at least as long as what is held back, so
    // that a token of any length is tokenized a bounded number of times over
    // and the cost stays linear in the input, while a document of short
    // tokens is read in small blocks.
    std::uint64_t fed = 0;
    std::size_t block = kBlockSize;
    for (;;) {
        void* buffer = XML_GetBuffer(parser, static_cast<int>(block));
        if (buffer == nullptr) {
            result = false; // a token too long for expat's buffer
            break;
        }
        input.read(static_cast<char*>(buffer), static_cast<std::streamsize>(block));
        const std::streamsize got = input.gcount();
        const bool final = input.eof() || got == 0;
        if (XML_ParseBuffer(parser, static_cast<int>(got), final ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            result = false;
            break;
        }
        if (final) {
            result = true;
            break;
        }
        fed += static_cast<std::uint64_t>(got);
        block = nextBlockSize(heldBack(parser, fed));
    }
    XML_ParserFree(parser);
    if (state.error)
        std::rethrow_exception(state.error);
    endDocument();
    return result;
}
