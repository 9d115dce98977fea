#include "utils/parse/UAbstractXMLParser.h"

#include <expat.h>

#include <cstring>
#include <exception>

namespace {

// Separator between namespace URI and local name in the names expat reports.
constexpr XML_Char kNamespaceSeparator = '\x0C';

// State of one parse, reached from every handler through the expat parser.
struct ParseState {
    UAbstractXMLParser* owner = nullptr;
    bool stopped = false;
    std::exception_ptr error;
};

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
            Attributes attributes;
            for (std::size_t i = 0; atts[i] != nullptr && atts[i + 1] != nullptr; i += 2)
                attributes[split_name(atts[i])] = ustring(atts[i + 1]);
            const AttributeKey element = split_name(name);
            return owner.startElement(element.first, element.second, attributes);
        });
    }

    static void XMLCALL end(void* parserArg, const XML_Char* name) {
        dispatch(parserArg, [&](UAbstractXMLParser& owner) {
            const AttributeKey element = split_name(name);
            return owner.endElement(element.first, element.second);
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

UAbstractXMLParser::AttributeKey UAbstractXMLParser::split_name(const char* name) {
    const char* sep = std::strchr(name, kNamespaceSeparator);
    if (sep == nullptr)
        return AttributeKey(ustring(name), ustring());
    return AttributeKey(ustring(sep + 1), ustring(name, static_cast<std::size_t>(sep - name)));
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
    char buffer[kBlockSize];
    for (;;) {
        input.read(buffer, static_cast<std::streamsize>(sizeof buffer));
        const std::streamsize got = input.gcount();
        const bool final = input.eof() || got == 0;
        if (XML_Parse(parser, buffer, static_cast<int>(got), final ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            result = false;
            break;
        }
        if (final) {
            result = true;
            break;
        }
    }
    XML_ParserFree(parser);
    if (state.error)
        std::rethrow_exception(state.error);
    endDocument();
    return result;
}
