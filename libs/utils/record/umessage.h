// umessage: the system's universal typed record.
//
// A record is a set of named fields kept sorted by name (ustring byte order);
// each field is an array of values of one type (int, bool, double, ustring,
// nested record, 64-bit int). Records are plain values: copies are deep,
// equality compares field by field. Nested records are held by shared
// pointers; a record built by append<umessage> shares the nested record with
// the caller, copying a record never shares.
//
// Three external forms live beside the record:
//   - the compact JSON form (write / read), the form records cross process
//     boundaries in;
//   - the binary form (write_binary / read_binary), for blobs the program
//     writes and reads itself;
//   - the readable form (write_pretty / one_line / multi_line), indented JSON
//     for logs and traces.
//
// The append and replace operations throw std::invalid_argument,
// std::logic_error or std::out_of_range; getters, queries, removals and path
// operations never throw. The readers catch every std::exception, log it at
// ERROR level and answer false.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class umessage;
class ByteBuffer;

namespace umessage_details {

// Type codes of the value arrays. Code 0 means "no type" and is refused.
enum type_code : int32_t {
    type_none = 0,
    type_int = 1,
    type_bool = 2,
    type_double = 3,
    type_string = 4,
    type_message = 5,
    type_int64 = 6,
};

// Maps the type named in append<T> / replace<T> to the stored value type and
// its type code. Nested records are stored as shared pointers.
template <class T> struct value_traits;
template <> struct value_traits<int> {
    using stored = int;
    static constexpr int32_t code = type_int;
};
template <> struct value_traits<bool> {
    using stored = bool;
    static constexpr int32_t code = type_bool;
};
template <> struct value_traits<double> {
    using stored = double;
    static constexpr int32_t code = type_double;
};
template <> struct value_traits<ustring> {
    using stored = ustring;
    static constexpr int32_t code = type_string;
};
template <> struct value_traits<umessage> {
    using stored = std::shared_ptr<umessage>;
    static constexpr int32_t code = type_message;
};
template <> struct value_traits<int64_t> {
    using stored = int64_t;
    static constexpr int32_t code = type_int64;
};

// Abstract base of a field's value array.
class dyn_array {
  public:
    dyn_array(int32_t type_code, bool is_array) : is_array(is_array), m_type(type_code) {}
    virtual ~dyn_array() = default;
    dyn_array(const dyn_array&) = delete;
    dyn_array& operator=(const dyn_array&) = delete;

    virtual int32_t type() const { return m_type; }
    // A new array owned by the caller: same type, same is_array, copied
    // values (nested records copied deeply).
    virtual dyn_array* clone() const = 0;
    virtual uint64_t size() const = 0;
    // Same value type, code and count, values equal in order; is_array is
    // not compared.
    virtual bool equals(const dyn_array& other) const = 0;
    // Removes the value at index; an index past the end is ignored.
    virtual void erase(uint64_t index) = 0;

    // Shown as an array in the text forms even with one value. Set at
    // creation or when a second value is appended; never cleared.
    bool is_array;

  protected:
    int32_t m_type;
};

// The value array over one stored type. bool values are packed one bit per
// value by std::vector<bool>.
template <class T> class dyn_array_impl final : public dyn_array {
  public:
    dyn_array_impl(int32_t type_code, bool is_array) : dyn_array(type_code, is_array) {}

    dyn_array* clone() const override;
    uint64_t size() const override { return values.size(); }
    bool equals(const dyn_array& other) const override;
    void erase(uint64_t index) override {
        if (index < values.size())
            values.erase(values.begin() + static_cast<std::ptrdiff_t>(index));
    }

    std::vector<T> values;
};

} // namespace umessage_details

class umessage {
  public:
    using dyn_array = umessage_details::dyn_array;
    using entry = std::pair<ustring, std::unique_ptr<dyn_array>>;
    using const_iterator = std::vector<entry>::const_iterator;
    // Text -> 1-based position, the string table of the binary writer.
    using string_table_index = std::map<ustring, uint64_t>;

    // Nested records deeper than this make the readers fail; it keeps hostile
    // input from exhausting the stack.
    static constexpr int max_nesting_depth = 200;
    // Most fields the binary reader accepts in one record.
    static constexpr uint64_t max_binary_fields = 0x20000;

    // ---- construction, copy and bulk operations ---------------------------
    umessage() = default;
    // A record holding the single string field "what" = kind (also when empty).
    explicit umessage(const ustring& kind);
    umessage(const umessage& other);
    // Deep copy of *other, or an empty record for null.
    explicit umessage(const umessage* other);
    umessage(umessage&& other) noexcept = default;
    ~umessage() = default;

    umessage& operator=(const umessage& other);
    umessage& operator=(umessage&& other) noexcept = default;
    bool operator==(const umessage& other) const;
    bool operator!=(const umessage& other) const { return !(*this == other); }

    void swap(umessage& other) noexcept { m_entries.swap(other.m_entries); }
    void clear() noexcept { m_entries.clear(); }
    bool empty() const noexcept { return m_entries.empty(); }
    uint64_t size() const noexcept { return m_entries.size(); }
    std::vector<ustring> names() const;

    // Entries in name order, and the entry of a field (end() when absent).
    const_iterator begin() const noexcept { return m_entries.begin(); }
    const_iterator end() const noexcept { return m_entries.end(); }
    const_iterator find(const ustring& name) const;

    // ---- queries on one field ---------------------------------------------
    bool value_count(const ustring& name, uint64_t& count) const;
    // type 0 accepts any type.
    bool contains(const ustring& name, int32_t type, uint64_t index) const;
    bool has_field(const ustring& name) const;
    bool has_number(const ustring& name, uint64_t index) const;

    // ---- adding values ------------------------------------------------------
    // Appends one value of type T (int, bool, double, ustring, umessage,
    // int64_t) at the end of the field; type must be T's type code. For
    // umessage the value is a shared pointer that the record then shares.
    // Throws std::invalid_argument "type is null" / "empty or invalid name",
    // std::logic_error "incompatible type"; the record is then unchanged.
    template <class T>
    void append(const ustring& name, int32_t type,
                const typename umessage_details::value_traits<T>::stored& value,
                bool is_array = false);
    void add_string(const ustring& name, const ustring& text);
    void add_message_copy(const ustring& name, const umessage& record);
    // Adds a whole number as a single-valued field: an int when it fits and
    // a 64-bit int otherwise, the type the JSON form reads it back as, so
    // that the record reads back equal. get_int64 reads it either way.
    void add_whole(const ustring& name, int64_t value);
    void append_message_copy(const ustring& name, const umessage& record);

    // ---- reading values (false: nothing written to the out value) ----------
    bool get_string(const ustring& name, uint64_t index, ustring& out) const;
    bool get_bool(const ustring& name, uint64_t index, bool& out) const;
    bool get_int(const ustring& name, uint64_t index, int& out) const;
    bool get_double(const ustring& name, uint64_t index, double& out) const;
    bool get_int64(const ustring& name, uint64_t index, int64_t& out) const;
    bool get_message_at(const ustring& name, uint64_t index, umessage& out) const;
    umessage message_at(const ustring& name, uint64_t index) const;
    umessage get_message(const ustring& name) const;
    // The stored pointer itself: changes through it change this record.
    bool get_message_ptr(const ustring& name, uint64_t index, std::shared_ptr<umessage>& out) const;
    ustring string_value(const ustring& name) const;
    int int_value(const ustring& name) const;
    double double_value(const ustring& name) const;
    ustring string_or(const ustring& name, uint64_t index, const ustring& fallback) const;
    int int_or(const ustring& name, uint64_t index, int fallback) const;
    double double_or(const ustring& name, uint64_t index, double fallback) const;
    ustring what() const { return string_value("what"); }

    // ---- changing values in place ------------------------------------------
    // Overwrites the value at index of a field of exactly type T (int, bool,
    // double, ustring, int64_t; umessage stores a new shared copy).
    // Throws std::invalid_argument "umessage::replace() : name not found",
    // std::logic_error "umessage::replace() : incompatible type",
    // std::out_of_range for an index past the end.
    template <class T> void replace(const ustring& name, uint64_t index, const T& value);
    // Removes "what" and adds kind as its single value when not empty.
    void set_what(const ustring& kind);

    // ---- removing ------------------------------------------------------------
    void erase(const ustring& name);
    // Removes one value; the field goes when its last value does. An index
    // past the end changes nothing.
    void erase_value(const ustring& name, uint64_t index);

    // ---- paths ('/'-separated components "name", "name[i]" or "?") ---------
    bool resolve_path(const ustring& path, umessage*& holder, ustring& last_name,
                      uint64_t& last_index, bool& query);
    bool resolve_path(const ustring& path, const umessage*& holder, ustring& last_name,
                      uint64_t& last_index, bool& query) const;
    bool value_count_at_path(const ustring& path, uint64_t& count) const;
    bool has_number_at_path(const ustring& path) const;
    bool get_int_at_path(const ustring& path, int& out) const;
    bool get_double_at_path(const ustring& path, double& out) const;
    bool get_message_at_path(const ustring& path, umessage& out) const;
    bool bool_at_path_or(const ustring& path, bool fallback) const;
    int int_at_path_or(const ustring& path, int fallback) const;
    std::shared_ptr<umessage> message_ptr_at_path_or(const ustring& path,
                                                     std::shared_ptr<umessage> fallback) const;

    // ---- JSON form ------------------------------------------------------------
    // Compact JSON, no white space, no line end, no flush.
    std::ostream& write(std::ostream& os) const;
    void write_and_flush(std::ostream& os) const;
    // Replaces the content by the record read from the stream's position.
    bool read(std::istream& is);
    // The same without a log line: on failure error says what was wrong and
    // on which line (empty for a failed stream).
    bool read(std::istream& is, ustring& error);

    // ---- binary form ----------------------------------------------------------
    void write_binary(std::ostream& os) const;
    void write_binary(ByteBuffer& out) const;
    void flatten(std::ostream& os, const string_table_index& table) const;
    bool read_binary(std::istream& is);
    bool read_binary(const ByteBuffer& bytes);
    // As read_binary, except that damaged data keeps the top-level fields
    // read whole before the damage (the answer is still false). For data
    // whose readable part is worth more than nothing, such as settings.
    bool read_binary_keeping_fields(const ByteBuffer& bytes);
    // keep_read_fields: on damage, the fields read whole so far are added
    // before the error leaves.
    void unflatten(std::istream& is, uint32_t version, const std::vector<ustring>& table,
                   int depth = 0, bool keep_read_fields = false);
    // The JSON form, else the binary form from the stream's beginning.
    bool read_any(std::istream& is);
    // The same for a file opened in binary mode; false when it cannot be opened.
    bool read_file(const UFileSpecCore& path);

    // ---- readable form ---------------------------------------------------------
    void write_pretty(std::ostream& os) const;
    // The readable text to the diagnostic channel (standard error here).
    void debug_dump() const;
    ustring one_line() const;
    ustring value_one_line(const ustring& name) const;
    ustring multi_line(int level) const;
    ustring value_multi_line(const ustring& name, int level) const;

  private:
    bool read_binary(std::istream& is, bool keep_read_fields);
    void read_fields(std::istream& is, uint32_t version, const std::vector<ustring>& table,
                     int depth, std::vector<entry>& fields);
    void add_read_fields(std::vector<entry>& fields);
    std::vector<entry>::iterator lower_bound(const ustring& name);
    std::vector<entry>::const_iterator lower_bound(const ustring& name) const;
    const dyn_array* field(const ustring& name) const;
    dyn_array* field(const ustring& name);
    template <class T>
    const umessage_details::dyn_array_impl<T>* typed_field(const ustring& name, int32_t code) const;

    std::vector<entry> m_entries;
};

inline std::ostream& operator<<(std::ostream& os, const umessage& record) {
    return record.write(os);
}

// Writes one JSON string in double quotes with the escapes of the JSON form.
std::ostream& write_json_string(std::ostream& os, const ustring& text);

// Each byte as two upper-case hexadecimal digits, no separators.
ustring bytes_to_hex(const void* bytes, std::size_t length);

// Prefix-length integers of the binary form (big-endian, shortest form).
void umessage_write_varint32(std::ostream& os, uint32_t value);
void umessage_write_varint(std::ostream& os, uint64_t value);
// Throw std::runtime_error at the end of the data or on an invalid form.
uint32_t umessage_read_varint32(std::istream& is);
uint64_t umessage_read_varint(std::istream& is);
