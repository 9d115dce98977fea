// The readable form of the typed record: indented JSON for people (traces,
// debug output, the JSON files packed into job archives). Small records and
// short arrays stay on one line; larger ones spread over lines with two
// spaces of indentation per level, single-line values aligned in one column.
#include "utils/record/umessage.h"

#include "utils/record/umessage_access.h"

#include <algorithm>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>

using namespace umessage_details;

namespace {

// Longest one-line form of a record or an array.
constexpr std::size_t kOneLineLimit = 40;
// Most items an array may have to stay on one line.
constexpr uint64_t kOneLineItems = 6;
// Most fields a record may have to stay on one line.
constexpr std::size_t kOneLineFields = 4;
// Piece size of the debugger channel.
constexpr std::size_t kDebugPiece = 4095;

ustring spaces(std::size_t n) {
    return ustring(n, ' ');
}

// The value text of a number, bool or string, as the JSON form writes it.
// Doubles use "%g" with precision 6 and always a '.' as decimal point.
ustring value_text(const dyn_array* f, uint64_t i) {
    switch (f->type()) {
    case type_int:
        return ustring(std::to_string(as<int>(f)->values[i]).c_str());
    case type_int64:
        return ustring(std::to_string(as<int64_t>(f)->values[i]).c_str());
    case type_bool:
        return as<bool>(f)->values[i] ? "true" : "false";
    case type_double: {
        std::ostringstream os;
        os.imbue(std::locale::classic());
        os << as<double>(f)->values[i];
        return ustring(std::string_view(os.str()));
    }
    case type_string: {
        std::ostringstream os;
        write_json_string(os, as<ustring>(f)->values[i]);
        return ustring(std::string_view(os.str()));
    }
    default:
        return ustring();
    }
}

const umessage& nested_at(const dyn_array* f, uint64_t i) {
    return *as<std::shared_ptr<umessage>>(f)->values[i];
}

bool shown_as_array(const dyn_array* f) {
    return f->size() > 1 || f->is_array;
}

ustring one_line_of(const dyn_array* f) {
    if (!f)
        return ustring();
    const bool record = f->type() == type_message;
    if (!shown_as_array(f)) {
        if (!record)
            return value_text(f, 0);
        ustring text = nested_at(f, 0).one_line();
        return text.size() <= kOneLineLimit ? text : ustring();
    }
    const uint64_t n = f->size();
    if (n == 0)
        return "[]";
    if (n > kOneLineItems)
        return ustring();
    ustring text = "[ ";
    for (uint64_t i = 0; i < n; ++i) {
        if (i)
            text += ", ";
        ustring item = record ? nested_at(f, i).one_line() : value_text(f, i);
        if (item.empty())
            return ustring();
        text += item;
        if (text.size() > kOneLineLimit)
            return ustring();
    }
    text += " ]";
    return text.size() <= kOneLineLimit ? text : ustring();
}

ustring multi_line_of(const dyn_array* f, int level) {
    if (!f)
        return ustring();
    const bool record = f->type() == type_message;
    if (!shown_as_array(f))
        return record ? nested_at(f, 0).multi_line(level) : value_text(f, 0);
    ustring text = "[\n";
    const ustring indent = spaces(2 * static_cast<std::size_t>(level) + 2);
    for (uint64_t i = 0; i < f->size(); ++i) {
        if (i)
            text += ",\n";
        text += indent;
        if (!record) {
            text += value_text(f, i);
            continue;
        }
        ustring item = nested_at(f, i).one_line();
        text += item.empty() ? nested_at(f, i).multi_line(level + 1) : item;
    }
    text += "\n";
    text += spaces(2 * static_cast<std::size_t>(level));
    text += "]";
    return text;
}

ustring readable_text(const umessage& record) {
    ustring text = record.one_line();
    return text.empty() ? record.multi_line(0) : text;
}

} // namespace

ustring umessage::one_line() const {
    if (m_entries.empty())
        return "{}";
    ustring text = "{ ";
    std::size_t count = 0;
    for (const auto& [name, f] : m_entries) {
        if (count)
            text += ", ";
        text += "\"";
        text += name;
        text += "\": ";
        ustring value = one_line_of(f.get());
        if (value.empty())
            return ustring();
        text += value;
        if (text.size() > kOneLineLimit || ++count > kOneLineFields)
            return ustring();
    }
    text += " }";
    return text.size() <= kOneLineLimit ? text : ustring();
}

ustring umessage::value_one_line(const ustring& name) const {
    return one_line_of(field(name));
}

ustring umessage::multi_line(int level) const {
    ustring text = "{\n";
    std::size_t width = 0;
    for (const auto& e : m_entries)
        width = std::max<std::size_t>(width, e.first.size());
    const ustring indent = spaces(2 * static_cast<std::size_t>(level) + 2);
    bool first = true;
    for (const auto& [name, f] : m_entries) {
        if (!first)
            text += ",\n";
        first = false;
        text += indent;
        text += "\"";
        text += name;
        text += "\":";
        ustring value = one_line_of(f.get());
        if (!value.empty()) {
            text += spaces(width - name.size() + 1);
            text += value;
        } else {
            text += " ";
            text += multi_line_of(f.get(), level + 1);
        }
    }
    text += "\n";
    text += spaces(2 * static_cast<std::size_t>(level));
    text += "}";
    return text;
}

ustring umessage::value_multi_line(const ustring& name, int level) const {
    return multi_line_of(field(name), level);
}

void umessage::write_pretty(std::ostream& os) const {
    const ustring text = readable_text(*this);
    os.write(text.c_str(), static_cast<std::streamsize>(text.size()));
    os.put('\n');
    os.flush();
}

void umessage::debug_dump() const {
    // There is no debugger output channel here: the text goes to standard
    // error, in the same pieces the debugger channel takes.
    ustring text = readable_text(*this);
    text += "\n";
    for (std::size_t pos = 0; pos < text.size(); pos += kDebugPiece) {
        const std::size_t n = std::min(kDebugPiece, text.size() - pos);
        std::cerr.write(text.c_str() + pos, static_cast<std::streamsize>(n));
    }
    std::cerr.write("\n\n", 2);
    std::cerr.flush();
}
