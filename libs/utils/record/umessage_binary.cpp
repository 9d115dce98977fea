// The binary form of the typed record: version byte, a sorted table of every
// text of the record, then the fields with texts referred to by position.
// Counts and integers are big-endian prefix-length integers (varints).
//
// The reader trusts nothing in the data: every count and length is met by
// reading the bytes it announces (strings are read in bounded chunks, so a
// huge length costs no more memory than the bytes actually present), and
// nesting is limited to umessage::max_nesting_depth.
#include "utils/record/umessage.h"

#include "utils/log/Logger.h"
#include "utils/record/umessage_access.h"
#include "utils/string/TextHelpers.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

using namespace umessage_details;

namespace {

[[noreturn]] void throw_truncated() {
    throw std::runtime_error("umessage::unflatten() : unexpected end of data");
}

unsigned char read_byte(std::istream& is) {
    const auto c = is.get();
    if (c == std::char_traits<char>::eof())
        throw_truncated();
    return static_cast<unsigned char>(c);
}

// Number of bytes that follow a varint's first byte: its leading 1 bits.
int following_bytes(unsigned char first) {
    int n = 0;
    while (n < 8 && (first & (0x80u >> n)))
        ++n;
    return n;
}

void write_varint_bytes(std::ostream& os, uint64_t value) {
    int n = 0;
    while (n < 8 && value >= (uint64_t(1) << (7 * n + 7)))
        ++n;
    unsigned char bytes[9];
    // Prefix of n one bits and a zero bit (none for n = 8), then the value's
    // most significant bits.
    const unsigned prefix = (0xFF00u >> n) & 0xFFu;
    bytes[0] = static_cast<unsigned char>(prefix | (n < 8 ? (value >> (8 * n)) : 0));
    for (int i = 0; i < n; ++i)
        bytes[1 + i] = static_cast<unsigned char>(value >> (8 * (n - 1 - i)));
    os.write(reinterpret_cast<const char*>(bytes), n + 1);
}

uint64_t read_varint_bytes(std::istream& is, int max_following) {
    const unsigned char first = read_byte(is);
    const int n = following_bytes(first);
    if (n > max_following)
        throw std::runtime_error("umessage::unflatten() : invalid varint");
    uint64_t value = n < 8 ? (first & (0x7Fu >> n)) : 0;
    for (int i = 0; i < n; ++i)
        value = (value << 8) | read_byte(is);
    return value;
}

ustring read_text(std::istream& is, uint64_t length) {
    if (length > ustring::kMaxBuild)
        throw std::runtime_error("umessage::unflatten() : string too long");
    // Grown chunk by chunk as the bytes arrive, never sized from the length alone.
    constexpr std::size_t chunk = 64 * 1024;
    std::string bytes;
    uint64_t remaining = length;
    while (remaining > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(remaining, chunk));
        const std::size_t old = bytes.size();
        bytes.resize(old + n);
        is.read(bytes.data() + old, static_cast<std::streamsize>(n));
        if (static_cast<std::size_t>(is.gcount()) != n)
            throw_truncated();
        remaining -= n;
    }
    return ustring(bytes.data(), bytes.size());
}

const ustring& lookup(const std::vector<ustring>& table, uint64_t ref) {
    if (ref == 0 || ref > table.size())
        throw std::runtime_error("string not found");
    return table[ref - 1];
}

int32_t type_from_name(const ustring& name) {
    if (name == "int")
        return type_int;
    if (name == "bool")
        return type_bool;
    if (name == "float")
        return type_double;
    if (name == "string")
        return type_string;
    if (name == "umessage")
        return type_message;
    return type_none;
}

double read_double_le(std::istream& is) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(read_byte(is)) << (8 * i);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void write_double_le(std::ostream& os, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(bits >> (8 * i));
    os.write(bytes, 8);
}

void collect_strings(const umessage& record, umessage::string_table_index& table) {
    for (const auto& [name, f] : record) {
        table.emplace(name, 0);
        if (f->type() == type_string) {
            for (const auto& s : as<ustring>(f.get())->values)
                table.emplace(s, 0);
        } else if (f->type() == type_message) {
            for (const auto& m : as<std::shared_ptr<umessage>>(f.get())->values)
                collect_strings(*m, table);
        }
    }
}

// Moves the values of src behind those of dst; both hold stored type T.
template <class T> void move_values(dyn_array* dst, dyn_array* src) {
    auto& to = as<T>(dst)->values;
    auto& from = as<T>(src)->values;
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    if (to.size() > 1)
        dst->is_array = true;
}

// A repeated field name adds the later values to the earlier field.
void merge_field(dyn_array* dst, dyn_array* src) {
    if (dst->type() != src->type())
        throw std::logic_error("incompatible type");
    switch (dst->type()) {
    case type_int:
        return move_values<int>(dst, src);
    case type_bool:
        return move_values<bool>(dst, src);
    case type_double:
        return move_values<double>(dst, src);
    case type_string:
        return move_values<ustring>(dst, src);
    case type_message:
        return move_values<std::shared_ptr<umessage>>(dst, src);
    case type_int64:
        return move_values<int64_t>(dst, src);
    default:
        throw std::runtime_error("unknown type!");
    }
}

// An input stream over bytes held elsewhere, without copying them.
class memory_streambuf : public std::streambuf {
  public:
    memory_streambuf(const unsigned char* data, std::size_t size) {
        char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(p, p, p + size);
    }
};

} // namespace

// ---- varints --------------------------------------------------------------------

void umessage_write_varint32(std::ostream& os, uint32_t value) {
    write_varint_bytes(os, value);
}

void umessage_write_varint(std::ostream& os, uint64_t value) {
    write_varint_bytes(os, value);
}

uint32_t umessage_read_varint32(std::istream& is) {
    // At most four bytes follow the first; the low 32 bits are kept.
    return static_cast<uint32_t>(read_varint_bytes(is, 4));
}

uint64_t umessage_read_varint(std::istream& is) {
    return read_varint_bytes(is, 8);
}

// ---- writing ----------------------------------------------------------------------

void umessage::write_binary(std::ostream& os) const {
    os.put(4);
    string_table_index table;
    collect_strings(*this, table);
    umessage_write_varint(os, table.size());
    uint64_t position = 0;
    for (auto& [text, number] : table) {
        number = ++position;
        umessage_write_varint(os, text.size());
        os.write(text.c_str(), static_cast<std::streamsize>(text.size()));
    }
    flatten(os, table);
}

void umessage::write_binary(ByteBuffer& out) const {
    std::ostringstream os(std::ios::binary);
    write_binary(os);
    const std::string bytes = std::move(os).str();
    out.assign(bytes.data(), bytes.size());
}

void umessage::flatten(std::ostream& os, const string_table_index& table) const {
    umessage_write_varint(os, m_entries.size());
    for (const auto& [name, f] : m_entries) {
        umessage_write_varint(os, table.at(name));
        umessage_write_varint32(os, static_cast<uint32_t>(f->type()));
        os.put(f->is_array ? 1 : 0);
        umessage_write_varint(os, f->size());
        switch (f->type()) {
        case type_int:
            for (int v : as<int>(f.get())->values)
                umessage_write_varint32(os, static_cast<uint32_t>(v));
            break;
        case type_bool:
            for (bool v : as<bool>(f.get())->values)
                os.put(v ? 1 : 0);
            break;
        case type_double:
            for (double v : as<double>(f.get())->values)
                write_double_le(os, v);
            break;
        case type_string:
            for (const auto& v : as<ustring>(f.get())->values)
                umessage_write_varint(os, table.at(v));
            break;
        case type_message:
            for (const auto& v : as<std::shared_ptr<umessage>>(f.get())->values)
                v->flatten(os, table);
            break;
        case type_int64:
            for (int64_t v : as<int64_t>(f.get())->values)
                umessage_write_varint(os, static_cast<uint64_t>(v));
            break;
        default:
            break;
        }
    }
}

// ---- reading ----------------------------------------------------------------------

void umessage::unflatten(std::istream& is, uint32_t version, const std::vector<ustring>& table,
                         int depth, bool keep_read_fields) {
    if (depth > max_nesting_depth)
        throw std::runtime_error("umessage::unflatten() : nesting too deep");

    // Each field is read into a record of its own, with the append rules, and
    // the fields are sorted once at the end: inserting every field at its
    // sorted place would cost quadratic time on data written out of order.
    std::vector<entry> fields;
    if (version == 1) {
        const ustring& kind = lookup(table, umessage_read_varint(is));
        if (!kind.empty()) {
            umessage what;
            what.add_string("what", kind);
            fields.push_back(std::move(what.m_entries.front()));
        }
    }

    try {
        read_fields(is, version, table, depth, fields);
    } catch (const std::exception&) {
        if (keep_read_fields)
            add_read_fields(fields);
        throw;
    }
    add_read_fields(fields);
}

// The fields of one record, each read whole into fields.
void umessage::read_fields(std::istream& is, uint32_t version, const std::vector<ustring>& table,
                           int depth, std::vector<entry>& fields) {
    const uint64_t count = umessage_read_varint(is);
    if (count > max_binary_fields)
        throw std::runtime_error("umessage::unflatten() : too many entry");

    for (uint64_t i = 0; i < count; ++i) {
        const ustring& name = lookup(table, umessage_read_varint(is));
        const int32_t type = version >= 3 ? static_cast<int32_t>(umessage_read_varint32(is))
                                          : type_from_name(lookup(table, umessage_read_varint(is)));
        const bool flagged = version == 4 && read_byte(is) != 0;
        const uint64_t values = umessage_read_varint(is);
        if (type < type_int || type > type_int64)
            throw std::runtime_error("unknown type!");

        umessage one;
        // Every value takes at least one byte of input, so these loops end
        // with the data at the latest.
        for (uint64_t j = 0; j < values; ++j) {
            switch (type) {
            case type_int:
                one.append<int>(name, type, static_cast<int>(umessage_read_varint32(is)));
                break;
            case type_bool:
                one.append<bool>(name, type, read_byte(is) != 0);
                break;
            case type_double:
                one.append<double>(name, type, read_double_le(is));
                break;
            case type_string:
                one.append<ustring>(name, type, lookup(table, umessage_read_varint(is)));
                break;
            case type_message: {
                auto nested = std::make_shared<umessage>();
                nested->unflatten(is, version, table, depth + 1);
                one.append<umessage>(name, type, nested);
                break;
            }
            case type_int64:
                one.append<int64_t>(name, type, static_cast<int64_t>(umessage_read_varint(is)));
                break;
            }
        }
        if (one.m_entries.empty())
            continue; // a value count of 0 adds no field
        if (flagged)
            one.m_entries.front().second->is_array = true;
        fields.push_back(std::move(one.m_entries.front()));
    }
}

void umessage::add_read_fields(std::vector<entry>& fields) {
    std::stable_sort(fields.begin(), fields.end(),
                     [](const entry& a, const entry& b) { return a.first < b.first; });
    for (auto& f : fields) {
        auto it = lower_bound(f.first);
        if (it != m_entries.end() && it->first.equals(f.first))
            merge_field(it->second.get(), f.second.get());
        else if (it == m_entries.end())
            m_entries.push_back(std::move(f));
        else
            m_entries.insert(it, std::move(f));
    }
}

bool umessage::read_binary(std::istream& is) {
    return read_binary(is, false);
}

bool umessage::read_binary_keeping_fields(const ByteBuffer& bytes) {
    memory_streambuf buf(bytes.data(), static_cast<std::size_t>(bytes.size()));
    std::istream is(&buf);
    return read_binary(is, true);
}

bool umessage::read_binary(std::istream& is, bool keep_read_fields) {
    clear();
    uint32_t version = 0;
    try {
        version = umessage_read_varint32(is);
    } catch (const std::exception&) {
        return false; // no data or no version: not this form
    }
    if (version < 1 || version > 4)
        return false;
    try {
        std::vector<ustring> table;
        // Every entry takes at least one byte, so the table grows only as
        // far as the data goes.
        const uint64_t count = umessage_read_varint(is);
        for (uint64_t i = 0; i < count; ++i)
            table.push_back(read_text(is, umessage_read_varint(is)));
        unflatten(is, version, table, 0, keep_read_fields);
        return true;
    } catch (const std::exception& e) {
        if (!keep_read_fields)
            clear();
        TS_LOG_ERROR("umessage::unflatten") << e.what();
        return false;
    }
}

bool umessage::read_binary(const ByteBuffer& bytes) {
    memory_streambuf buf(bytes.data(), static_cast<std::size_t>(bytes.size()));
    std::istream is(&buf);
    return read_binary(is);
}

bool umessage::read_any(std::istream& is) {
    if (is.fail() || is.bad())
        return false;
    if (read(is))
        return true;
    is.clear();
    is.seekg(0);
    return read_binary(is);
}

bool umessage::read_file(const UFileSpecCore& path) {
    std::ifstream is;
    path.open_ifstream(is, std::ios::in | std::ios::binary);
    if (!is.is_open() || is.fail()) {
        clear();
        return false;
    }
    return read_any(is);
}
