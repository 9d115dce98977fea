// The typed record: fields, typed appends, getters with numeric conversion,
// replace and erase.
#include "utils/record/umessage.h"

#include "utils/record/umessage_access.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace umessage_details {

namespace {
// Serves int, bool and int64_t; for the other stored types the plain functions below win over the
// template.
template <class T> bool value_equal(const T& a, const T& b) {
    return a == b;
}
// Doubles compare numerically: NaN is unequal to everything, 0.0 == -0.0.
bool value_equal(double a, double b) {
    return a == b;
}
bool value_equal(const ustring& a, const ustring& b) {
    return a.equals(b);
}
// Two nested records are equal when their contents are, even behind different pointers. A null
// pointer equals only another null pointer.
bool value_equal(const std::shared_ptr<umessage>& a, const std::shared_ptr<umessage>& b) {
    if (!a || !b)
        return a == b;
    return *a == *b;
}

// Both value_copy forms must stay above dyn_array_impl::clone. Were the shared pointer form
// declared after it, clone would pick this template and copies would share their nested records.
template <class T> T value_copy(const T& v) {
    return v;
}
// Copies of a record never share its nested records.
std::shared_ptr<umessage> value_copy(const std::shared_ptr<umessage>& v) {
    return v ? std::make_shared<umessage>(*v) : std::make_shared<umessage>();
}
} // namespace

// The caller must take ownership of the returned pointer, as operator= does with a unique_ptr.
// Until release() the copy is held by a unique_ptr, so it is freed if copying a value throws.
template <class T> dyn_array* dyn_array_impl<T>::clone() const {
    auto copy = std::make_unique<dyn_array_impl<T>>(m_type, is_array);
    copy->values.reserve(values.size());
    for (const auto& v : values)
        copy->values.push_back(value_copy(static_cast<T>(v)));
    return copy.release();
}

// The cast result is tested first because the type code is stored apart from T; both must match
// before values are compared. Stops at the first unequal pair.
template <class T> bool dyn_array_impl<T>::equals(const dyn_array& other) const {
    auto* o = dynamic_cast<const dyn_array_impl<T>*>(&other);
    if (!o || o->type() != type() || o->values.size() != values.size())
        return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!value_equal(static_cast<T>(values[i]), static_cast<T>(o->values[i])))
            return false;
    }
    return true;
}

// clone and equals are defined in this file only, so other files link against these
// instantiations. A new stored type needs its own line here.
template class dyn_array_impl<int>;
template class dyn_array_impl<bool>;
template class dyn_array_impl<double>;
template class dyn_array_impl<ustring>;
template class dyn_array_impl<std::shared_ptr<umessage>>;
template class dyn_array_impl<int64_t>;

// Bool, string and record fields answer false and leave out untouched, as do a null array and an
// index past the end.
bool read_int(const dyn_array* f, uint64_t index, int& out) {
    if (!f || index >= f->size())
        return false;
    switch (f->type()) {
    case type_int:
        out = as<int>(f)->values[index];
        return true;
    case type_double: {
        // The bounds are open and lie one step outside the int range, because the fraction is cut
        // off: -2147483648.9 still gives -2147483648, while 2147483648.0 does not fit. Converting
        // a value that does not fit would be undefined behaviour.
        double d = as<double>(f)->values[index];
        // Truncation toward zero; NaN and values outside the int range give INT_MIN.
        if (d > -2147483649.0 && d < 2147483648.0)
            out = static_cast<int>(d);
        else
            out = std::numeric_limits<int>::min();
        return true;
    }
    case type_int64: {
        // Clamped to the int range: a large count or size never reads back as
        // a small or negative one.
        const int64_t v = as<int64_t>(f)->values[index];
        // For example, 5000000000 reads as 2147483647 and -5000000000 as -2147483648.
        out = static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
        return true;
    }
    default:
        return false;
    }
}

bool read_double(const dyn_array* f, uint64_t index, double& out) {
    if (!f || index >= f->size())
        return false;
    switch (f->type()) {
    case type_double:
        out = as<double>(f)->values[index];
        return true;
    case type_int:
        out = as<int>(f)->values[index];
        return true;
    case type_int64:
        // Whole numbers beyond 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
        out = static_cast<double>(as<int64_t>(f)->values[index]);
        return true;
    default:
        return false;
    }
}

bool read_int64(const dyn_array* f, uint64_t index, int64_t& out) {
    if (!f || index >= f->size())
        return false;
    switch (f->type()) {
    case type_int64:
        out = as<int64_t>(f)->values[index];
        return true;
    case type_int:
        out = as<int>(f)->values[index];
        return true;
    case type_double: {
        // Unlike in read_int, the lower bound is included: no double lies between -2^63 - 1 and
        // -2^63, so there is no fraction to allow for. Too large values give the minimum here, not
        // the maximum.
        double d = as<double>(f)->values[index];
        // 2^63 is exact in a double; NaN fails both tests.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            out = static_cast<int64_t>(d);
        else
            out = std::numeric_limits<int64_t>::min();
        return true;
    }
    default:
        return false;
    }
}

// Lists the types that read_int, read_double and read_int64 can convert. Keep the four in step, or
// has_number will disagree with the getters. A bool does not count as a number.
bool is_number_type(int32_t type) {
    return type == type_int || type == type_double || type == type_int64;
}

// '/' separates the components of a path and '?' is a component of its own, so a field name may
// hold neither.
bool is_valid_name(const ustring& name) {
    return !name.empty() && name.find_first_of("/?", 0, 2) == ustring::npos;
}

} // namespace umessage_details

using namespace umessage_details;

// ---- construction and bulk operations ---------------------------------------

umessage::umessage(const ustring& kind) {
    add_string("what", kind);
}

umessage::umessage(const umessage& other) {
    *this = other;
}

umessage::umessage(const umessage* other) {
    if (other)
        *this = *other;
}

umessage& umessage::operator=(const umessage& other) {
    if (this == &other)
        return *this;
    // Built aside first so that a failed copy leaves this record unchanged.
    std::vector<entry> copy;
    copy.reserve(other.m_entries.size());
    // The source is already sorted by name, so appending in its order keeps the copy sorted
    // without a search.
    for (const auto& e : other.m_entries)
        copy.emplace_back(e.first, std::unique_ptr<dyn_array>(e.second->clone()));
    // The old fields now sit in copy and are destroyed on return. A record can therefore be
    // assigned from a record nested inside itself: the source lives until it has been copied.
    m_entries.swap(copy);
    return *this;
}

// Fields are sorted, so the order in which they were added does not matter. The first pass
// compares only names, types and counts, which settles many cases before any nested record is
// walked. An int 1 and a double 1.0 are unequal, since their types differ.
bool umessage::operator==(const umessage& other) const {
    if (m_entries.size() != other.m_entries.size())
        return false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const auto& a = m_entries[i];
        const auto& b = other.m_entries[i];
        if (!a.first.equals(b.first) || a.second->type() != b.second->type() ||
            a.second->size() != b.second->size())
            return false;
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_entries[i].second->equals(*other.m_entries[i].second))
            return false;
    }
    return true;
}

std::vector<ustring> umessage::names() const {
    std::vector<ustring> out;
    out.reserve(m_entries.size());
    for (const auto& e : m_entries)
        out.push_back(e.first);
    return out;
}

// ---- lookup -------------------------------------------------------------------

namespace {
// Must order names just as m_entries is sorted, or the binary search misses fields that are there.
struct entry_less {
    bool operator()(const umessage::entry& e, const ustring& name) const { return e.first < name; }
};
} // namespace

// Gives the field's entry or, when absent, the place where it belongs: with "a" and "c" present,
// "b" yields the entry of "c". Callers must therefore check for the end and compare the name.
std::vector<umessage::entry>::iterator umessage::lower_bound(const ustring& name) {
    return std::lower_bound(m_entries.begin(), m_entries.end(), name, entry_less());
}

std::vector<umessage::entry>::const_iterator umessage::lower_bound(const ustring& name) const {
    return std::lower_bound(m_entries.begin(), m_entries.end(), name, entry_less());
}

umessage::const_iterator umessage::find(const ustring& name) const {
    auto it = lower_bound(name);
    return (it != m_entries.end() && it->first.equals(name)) ? it : m_entries.end();
}

// The array stays owned by the record. It lives on the heap, so the pointer survives the shifting
// of entries when other fields are added, but not the removal of this field or a new assignment to
// the record.
const dyn_array* umessage::field(const ustring& name) const {
    auto it = find(name);
    return it == m_entries.end() ? nullptr : it->second.get();
}

dyn_array* umessage::field(const ustring& name) {
    auto it = lower_bound(name);
    return (it != m_entries.end() && it->first.equals(name)) ? it->second.get() : nullptr;
}

template <class T>
const dyn_array_impl<T>* umessage::typed_field(const ustring& name, int32_t code) const {
    // No conversion happens here: a field of another type looks the same as an absent one. T is
    // the stored type, so nested records are asked for as shared pointers.
    const dyn_array* f = field(name);
    return (f && f->type() == code) ? as<T>(f) : nullptr;
}

// ---- queries --------------------------------------------------------------------

bool umessage::value_count(const ustring& name, uint64_t& count) const {
    const dyn_array* f = field(name);
    // An absent field also writes 0 to count; the return value tells that it is absent.
    count = f ? f->size() : 0;
    return f != nullptr;
}

bool umessage::contains(const ustring& name, int32_t type, uint64_t index) const {
    const dyn_array* f = field(name);
    return f && (type == type_none || f->type() == type) && index < f->size();
}

bool umessage::has_field(const ustring& name) const {
    const dyn_array* f = field(name);
    return f && f->size() > 0;
}

bool umessage::has_number(const ustring& name, uint64_t index) const {
    const dyn_array* f = field(name);
    return f && is_number_type(f->type()) && index < f->size();
}

// ---- appends --------------------------------------------------------------------

template <class T>
void umessage::append(const ustring& name, int32_t type,
                      const typename value_traits<T>::stored& value, bool is_array) {
    using stored = typename value_traits<T>::stored;
    using array = dyn_array_impl<stored>;
    // Every check that depends on the arguments alone comes before the lookup, and the check
    // against an existing field comes before the push, so a refused call changes nothing.
    if (type == type_none)
        throw std::invalid_argument("type is null");
    if (!is_valid_name(name))
        throw std::invalid_argument("empty or invalid name");
    // The code decides how the array is read back, so it must be T's own.
    if (type != value_traits<T>::code)
        throw std::logic_error("incompatible type");
    // Compiled for nested records only, as the other stored types have no null state. Refusing
    // null here lets operator== and get_message_at follow the pointers.
    if constexpr (std::is_same_v<T, umessage>) {
        if (!value)
            throw std::invalid_argument("null message");
    }
    auto it = lower_bound(name);
    if (it != m_entries.end() && it->first.equals(name)) {
        if (it->second->type() != type)
            throw std::logic_error("incompatible type");
        // The cast relies on the two code checks above: the field's code equals type, and type
        // equals T's own code.
        auto* arr = static_cast<array*>(it->second.get());
        arr->values.push_back(value);
        // For an existing field the is_array argument is ignored. Adding 1 and then 2 to a new
        // field turns the single value 1 into the array [1, 2].
        if (arr->values.size() > 1)
            arr->is_array = true;
        return;
    }
    // The array gets its value before it enters the record, so no field appears without one.
    auto arr = std::make_unique<array>(type, is_array);
    arr->values.push_back(value);
    // Inserting at the position found by lower_bound keeps the names sorted. The iterator is still
    // valid because m_entries has not changed since the lookup.
    m_entries.emplace(it, name, std::move(arr));
}

// The template body is visible in this file only; append for a type not listed here does not link
// elsewhere.
template void umessage::append<int>(const ustring&, int32_t, const int&, bool);
template void umessage::append<bool>(const ustring&, int32_t, const bool&, bool);
template void umessage::append<double>(const ustring&, int32_t, const double&, bool);
template void umessage::append<ustring>(const ustring&, int32_t, const ustring&, bool);
template void umessage::append<umessage>(const ustring&, int32_t, const std::shared_ptr<umessage>&,
                                         bool);
template void umessage::append<int64_t>(const ustring&, int32_t, const int64_t&, bool);

// Appends and does not overwrite: a second call with the same name makes a two-value field.
void umessage::add_string(const ustring& name, const ustring& text) {
    append<ustring>(name, type_string, text, false);
}

// 2147483647 is stored as an int and 2147483648 as a 64-bit int. Because the value picks the type,
// adding 5 and then 5000000000 under one name throws "incompatible type".
void umessage::add_whole(const ustring& name, int64_t value) {
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        append<int>(name, type_int, static_cast<int>(value), false);
    else
        append<int64_t>(name, type_int64, value, false);
}

// The copy is made before the append, so later changes to the argument do not reach this record,
// and a record may even be added to itself.
void umessage::add_message_copy(const ustring& name, const umessage& record) {
    append<umessage>(name, type_message, std::make_shared<umessage>(record), false);
}

// Differs from add_message_copy only in marking a new field as an array, so a list with one record
// is still shown as a list.
void umessage::append_message_copy(const ustring& name, const umessage& record) {
    append<umessage>(name, type_message, std::make_shared<umessage>(record), true);
}

// ---- getters --------------------------------------------------------------------

bool umessage::get_string(const ustring& name, uint64_t index, ustring& out) const {
    auto* f = typed_field<ustring>(name, type_string);
    if (!f || index >= f->values.size())
        return false;
    out = f->values[index];
    return true;
}

// Strict about the type: an int 1 is not read as true.
bool umessage::get_bool(const ustring& name, uint64_t index, bool& out) const {
    auto* f = typed_field<bool>(name, type_bool);
    if (!f || index >= f->values.size())
        return false;
    out = f->values[index];
    return true;
}

// Converts through read_int, so a double 2.7 reads as 2.
bool umessage::get_int(const ustring& name, uint64_t index, int& out) const {
    return read_int(field(name), index, out);
}

bool umessage::get_double(const ustring& name, uint64_t index, double& out) const {
    return read_double(field(name), index, out);
}

bool umessage::get_int64(const ustring& name, uint64_t index, int64_t& out) const {
    return read_int64(field(name), index, out);
}

bool umessage::get_message_ptr(const ustring& name, uint64_t index,
                               std::shared_ptr<umessage>& out) const {
    auto* f = typed_field<std::shared_ptr<umessage>>(name, type_message);
    if (!f || index >= f->values.size())
        return false;
    out = f->values[index];
    return true;
}

bool umessage::get_message_at(const ustring& name, uint64_t index, umessage& out) const {
    std::shared_ptr<umessage> p;
    if (!get_message_ptr(name, index, p))
        return false;
    // A deep copy. p keeps the nested record alive meanwhile, so out may be the very record that
    // holds it.
    out = *p;
    return true;
}

// An absent field, a wrong type and an index past the end all give an empty record, which looks
// the same as a stored empty one.
umessage umessage::message_at(const ustring& name, uint64_t index) const {
    umessage out;
    get_message_at(name, index, out);
    return out;
}

umessage umessage::get_message(const ustring& name) const {
    return message_at(name, 0);
}

ustring umessage::string_value(const ustring& name) const {
    return string_or(name, 0, ustring());
}

int umessage::int_value(const ustring& name) const {
    return int_or(name, 0, 0);
}

double umessage::double_value(const ustring& name) const {
    return double_or(name, 0, 0.0);
}

ustring umessage::string_or(const ustring& name, uint64_t index, const ustring& fallback) const {
    ustring out;
    return get_string(name, index, out) ? out : fallback;
}

// The fallback stands in only when get_int answers false. A double field holding NaN gives
// INT_MIN, not the fallback.
int umessage::int_or(const ustring& name, uint64_t index, int fallback) const {
    int out = 0;
    return get_int(name, index, out) ? out : fallback;
}

double umessage::double_or(const ustring& name, uint64_t index, double fallback) const {
    double out = 0.0;
    return get_double(name, index, out) ? out : fallback;
}

// ---- changing and removing ------------------------------------------------------

template <class T> void umessage::replace(const ustring& name, uint64_t index, const T& value) {
    using stored = typename value_traits<T>::stored;
    // Only an existing value can be replaced: the field is not created, and its value count and
    // is_array stay as they are.
    dyn_array* f = field(name);
    if (!f)
        throw std::invalid_argument("umessage::replace() : name not found");
    auto* arr = dynamic_cast<dyn_array_impl<stored>*>(f);
    if (!arr || f->type() != value_traits<T>::code)
        throw std::logic_error("umessage::replace() : incompatible type");
    if (index >= arr->values.size())
        throw std::out_of_range("umessage::replace() : index out of range");
    // The slot gets a new pointer. Anyone holding the old one from get_message_ptr keeps the old
    // record, and changes to it no longer show here.
    if constexpr (std::is_same_v<T, umessage>)
        arr->values[index] = std::make_shared<umessage>(value);
    else
        arr->values[index] = value;
}

// As with append, only the types listed here can be used from other files.
template void umessage::replace<int>(const ustring&, uint64_t, const int&);
template void umessage::replace<bool>(const ustring&, uint64_t, const bool&);
template void umessage::replace<double>(const ustring&, uint64_t, const double&);
template void umessage::replace<ustring>(const ustring&, uint64_t, const ustring&);
template void umessage::replace<umessage>(const ustring&, uint64_t, const umessage&);
template void umessage::replace<int64_t>(const ustring&, uint64_t, const int64_t&);

// Erasing first matters: add_string would otherwise append a second value, or throw if "what" held
// another type. An empty kind leaves no "what" at all, unlike the constructor, which stores the
// empty string.
void umessage::set_what(const ustring& kind) {
    erase("what");
    if (!kind.empty())
        add_string("what", kind);
}

void umessage::erase(const ustring& name) {
    auto it = lower_bound(name);
    if (it != m_entries.end() && it->first.equals(name))
        m_entries.erase(it);
}

// Later values move down by one, so erasing index 0 of [a, b, c] leaves b at index 0. Loops that
// erase several values should run from the highest index down.
void umessage::erase_value(const ustring& name, uint64_t index) {
    auto it = lower_bound(name);
    if (it == m_entries.end() || !it->first.equals(name))
        return;
    it->second->erase(index);
    // Dropping the emptied field lets its name be used again with a value of another type.
    if (it->second->size() == 0)
        m_entries.erase(it);
}

// ---- hex text -----------------------------------------------------------------------

ustring bytes_to_hex(const void* bytes, std::size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    ustring out;
    // A null pointer gives empty text whatever the length says.
    if (!bytes)
        return out;
    out.reserve(length * 2);
    // Read as unsigned, since a negative char would give a negative index into digits.
    auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < length; ++i) {
        // High half first: 0x3F gives 3 and then 15, which is "3F".
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 0x0F]);
    }
    return out;
}
