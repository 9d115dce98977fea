// The compact JSON form of the typed record: the writer emits no white space;
// the reader infers each field's type from the JSON it meets and accepts
// comments, missing and trailing commas and joined strings.
#include "utils/record/umessage.h"

#include "utils/log/Logger.h"
#include "utils/record/JSONParser.h"
#include "utils/record/umessage_access.h"
#include "utils/string/NumberText.h"
#include "utils/string/Utf8Text.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string_view>

using namespace umessage_details;

// ---- writing ----------------------------------------------------------------------

std::ostream& write_json_string(std::ostream& os, const ustring& text) {
    os.put('"');
    const char* p = text.c_str();
    const char* end = p + text.size();
    const char* run = p; // bytes written unchanged are passed on in runs
    for (; p != end; ++p) {
        const char* escape = nullptr;
        switch (*p) {
        case '"':
            escape = "\\\"";
            break;
        case '\\':
            escape = "\\\\";
            break;
        case '\b':
            escape = "\\b";
            break;
        case '\f':
            escape = "\\f";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '\t':
            escape = "\\t";
            break;
        default:
            // Other control bytes are not allowed raw inside a JSON string.
            if (static_cast<unsigned char>(*p) < 0x20)
                break;
            if (static_cast<unsigned char>(*p) < 0x80)
                continue;
            // Bytes of other encodings (say, a damaged metadata stream) must
            // not reach a reader that expects UTF-8: each ill-formed sequence
            // goes out as one U+FFFD, well-formed ones unchanged.
            const Utf8Sequence sequence = utf8_sequence_at(std::string_view(p, end - p));
            if (sequence.wellFormed) {
                p += sequence.length - 1;
                continue;
            }
            os.write(run, p - run);
            os.write("\xEF\xBF\xBD", 3);
            p += sequence.length - 1;
            run = p + 1;
            continue;
        }
        os.write(run, p - run);
        if (escape != nullptr) {
            os.write(escape, 2);
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            const unsigned char b = static_cast<unsigned char>(*p);
            const char unicode[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 15]};
            os.write(unicode, 6);
        }
        run = p + 1;
    }
    os.write(run, end - run);
    os.put('"');
    return os;
}

namespace {

// Whole numbers go out without the digit grouping a stream's locale may add.
template <class T> void write_value(std::ostream& os, const T& v) {
    os << tsu::NumberText(v).view();
}
// Doubles go out in the shortest text that reads back to the same value, and
// a whole value keeps a ".0" so that it reads back as a double, not an int.
void write_value(std::ostream& os, double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    os << text;
    if (std::isfinite(v) && text.find_first_of(".e") == std::string_view::npos)
        os << ".0";
}
void write_value(std::ostream& os, bool v) {
    os << (v ? "true" : "false");
}
void write_value(std::ostream& os, const ustring& v) {
    write_json_string(os, v);
}
void write_value(std::ostream& os, const std::shared_ptr<umessage>& v) {
    v->write(os);
}

template <class T> void write_values(std::ostream& os, const dyn_array* f) {
    const auto& values = as<T>(f)->values;
    const bool bracket = values.size() > 1 || f->is_array;
    if (bracket)
        os.put('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            os.put(',');
        write_value(os, static_cast<T>(values[i]));
    }
    if (bracket)
        os.put(']');
}

} // namespace

std::ostream& umessage::write(std::ostream& os) const {
    os.put('{');
    bool first = true;
    for (const auto& [name, f] : m_entries) {
        if (!first)
            os.put(',');
        first = false;
        // Names are JSON strings like any other: a name taken from a file may
        // hold quotes, control bytes or bytes that are not UTF-8.
        write_json_string(os, name);
        os.put(':');
        switch (f->type()) {
        case type_int:
            write_values<int>(os, f.get());
            break;
        case type_bool:
            write_values<bool>(os, f.get());
            break;
        case type_double:
            write_values<double>(os, f.get());
            break;
        case type_string:
            write_values<ustring>(os, f.get());
            break;
        case type_message:
            write_values<std::shared_ptr<umessage>>(os, f.get());
            break;
        case type_int64:
            write_values<int64_t>(os, f.get());
            break;
        default:
            break;
        }
    }
    os.put('}');
    return os;
}

void umessage::write_and_flush(std::ostream& os) const {
    write(os);
    os.flush();
}

// ---- reading ----------------------------------------------------------------------

namespace {

using Token = JSONParser::Token;

// A whole number is an int when it fits, a 64-bit int when it fits that, and
// otherwise a double, so that no value written by the writer comes back
// changed.
enum class Whole { int32, int64, real };

Whole whole_kind(const ustring& text, int64_t& value) {
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return Whole::real;
    value = v;
    return (v > INT_MAX || v < INT_MIN) ? Whole::int64 : Whole::int32;
}

// Real numbers convert as atof would, always with '.' as the decimal point
// whatever locale the program runs in.
double to_double(const ustring& text) {
    return tsu::read_double(text.c_str());
}

void expect(JSONParser& parser, JSON_Token kind) {
    Token t;
    if (!parser.next_token(t) || t.kind != kind)
        parser.raise_unexpected();
}

// After a member or element: a comma is consumed, anything else stays.
void skip_optional_comma(JSONParser& parser) {
    Token t;
    if (parser.next_token(t) && t.kind != JSON_Token::comma)
        parser.push_back_token(std::move(t));
}

void read_object(JSONParser& parser, umessage& target, int depth);

std::shared_ptr<umessage> read_nested(JSONParser& parser, int depth) {
    if (depth >= umessage::max_nesting_depth)
        parser.raise_unexpected();
    auto nested = std::make_shared<umessage>();
    read_object(parser, *nested, depth + 1);
    return nested;
}

// Rewrites the numbers read so far into a wider type: ints become 64-bit ints
// when a larger whole number turns up, and any whole numbers become doubles
// when a real number turns up.
template <class To> void widen_field(umessage& target, const ustring& name, int32_t to_type) {
    uint64_t count = 0;
    target.value_count(name, count);
    std::vector<To> so_far(count);
    for (uint64_t i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<To, double>)
            target.get_double(name, i, so_far[i]);
        else
            target.get_int64(name, i, so_far[i]);
    }
    target.erase(name);
    for (const To& v : so_far)
        target.append<To>(name, to_type, v, true);
}

void append_whole(umessage& target, const ustring& name, const ustring& text, bool is_array) {
    int64_t v = 0;
    switch (whole_kind(text, v)) {
    case Whole::int32:
        target.append<int>(name, type_int, static_cast<int>(v), is_array);
        break;
    case Whole::int64:
        target.append<int64_t>(name, type_int64, v, is_array);
        break;
    case Whole::real:
        target.append<double>(name, type_double, to_double(text), is_array);
        break;
    }
}

void read_array(JSONParser& parser, umessage& target, const ustring& name, int depth) {
    enum class Kind { none, string, record, whole, whole64, real, boolean };
    expect(parser, JSON_Token::array_start);
    Kind kind = Kind::none;
    for (;;) {
        Token t;
        if (!parser.next_token(t))
            parser.raise_unexpected();
        if (t.kind == JSON_Token::array_end)
            return;
        switch (t.kind) {
        case JSON_Token::string:
            if (kind != Kind::none && kind != Kind::string)
                parser.raise_unexpected();
            kind = Kind::string;
            target.append<ustring>(name, type_string, t.text, true);
            break;
        case JSON_Token::object_start:
            if (kind != Kind::none && kind != Kind::record)
                parser.raise_unexpected();
            kind = Kind::record;
            parser.push_back_token(std::move(t));
            target.append<umessage>(name, type_message, read_nested(parser, depth), true);
            break;
        case JSON_Token::true_word:
        case JSON_Token::false_word:
            if (kind != Kind::none && kind != Kind::boolean)
                parser.raise_unexpected();
            kind = Kind::boolean;
            target.append<bool>(name, type_bool, t.kind == JSON_Token::true_word, true);
            break;
        case JSON_Token::whole_number: {
            if (kind == Kind::real) {
                target.append<double>(name, type_double, to_double(t.text), true);
                break;
            }
            if (kind != Kind::none && kind != Kind::whole && kind != Kind::whole64)
                parser.raise_unexpected();
            int64_t v = 0;
            const Whole w = whole_kind(t.text, v);
            if (w == Whole::real) {
                if (kind != Kind::none)
                    widen_field<double>(target, name, type_double);
                kind = Kind::real;
                target.append<double>(name, type_double, to_double(t.text), true);
            } else if (w == Whole::int64 || kind == Kind::whole64) {
                if (kind == Kind::whole)
                    widen_field<int64_t>(target, name, type_int64);
                kind = Kind::whole64;
                target.append<int64_t>(name, type_int64, v, true);
            } else {
                kind = Kind::whole;
                target.append<int>(name, type_int, static_cast<int>(v), true);
            }
            break;
        }
        case JSON_Token::real_number:
            if (kind == Kind::whole || kind == Kind::whole64)
                widen_field<double>(target, name, type_double);
            else if (kind != Kind::none && kind != Kind::real)
                parser.raise_unexpected();
            kind = Kind::real;
            target.append<double>(name, type_double, to_double(t.text), true);
            break;
        default:
            parser.raise_unexpected();
        }
        skip_optional_comma(parser);
    }
}

void read_object(JSONParser& parser, umessage& target, int depth) {
    expect(parser, JSON_Token::object_start);
    for (;;) {
        Token t;
        if (!parser.next_token(t))
            parser.raise_unexpected();
        if (t.kind == JSON_Token::object_end)
            return;
        if (t.kind != JSON_Token::string)
            parser.raise_unexpected();
        const ustring name = t.text;
        if (target.find(name) != target.end())
            parser.raise_unexpected(); // duplicate field name
        expect(parser, JSON_Token::colon);
        Token v;
        if (!parser.next_token(v))
            parser.raise_unexpected();
        switch (v.kind) {
        case JSON_Token::object_start:
            parser.push_back_token(std::move(v));
            target.append<umessage>(name, type_message, read_nested(parser, depth), false);
            break;
        case JSON_Token::array_start:
            parser.push_back_token(std::move(v));
            read_array(parser, target, name, depth);
            break;
        case JSON_Token::true_word:
        case JSON_Token::false_word:
            target.append<bool>(name, type_bool, v.kind == JSON_Token::true_word, false);
            break;
        case JSON_Token::null_word:
            break;
        case JSON_Token::string:
            target.append<ustring>(name, type_string, v.text, false);
            break;
        case JSON_Token::whole_number:
            append_whole(target, name, v.text, false);
            break;
        case JSON_Token::real_number:
            target.append<double>(name, type_double, to_double(v.text), false);
            break;
        default:
            parser.raise_unexpected();
        }
        skip_optional_comma(parser);
    }
}

} // namespace

bool umessage::read(std::istream& is) {
    ustring error;
    if (read(is, error))
        return true;
    if (!error.empty())
        TS_LOG_ERROR("umessage::read") << error.view();
    return false;
}

bool umessage::read(std::istream& is, ustring& error) {
    clear();
    error.clear();
    try {
        JSONParser parser(is);
        // Too little input to tell the text mode: not a record.
        if (is.fail() || is.bad())
            return false;
        Token first;
        if (!parser.next_token(first) || first.kind != JSON_Token::object_start)
            parser.raise_unexpected();
        parser.push_back_token(std::move(first));
        read_object(parser, *this, 0);
        return true;
    } catch (const std::exception& e) {
        error = ustring(e.what());
        return false;
    }
}
