// Path access to nested records: "a/b[1]/c" reaches the field c of the second
// nested record of b inside the first nested record of a; a final "?" stands
// for the record reached so far.
#include "utils/record/umessage.h"

#include "utils/record/umessage_access.h"

#include <climits>
#include <cstdlib>

using namespace umessage_details;

namespace {

// Index text read as atoi reads it (blanks, sign, digits up to the first
// non-digit); a negative index becomes one that no field reaches.
uint64_t parse_index(const char* text) {
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < 0)
        return UINT64_MAX;
    return static_cast<uint64_t>(v);
}

void parse_component(const ustring& comp, ustring& name, uint64_t& index, bool& query) {
    query = false;
    index = 0;
    if (comp == "?") {
        query = true;
        name = ustring();
        return;
    }
    auto open = comp.find_char('[');
    auto close = comp.find_char(']');
    if (open != ustring::npos && open > 0 && close != ustring::npos && close > open + 1) {
        name = comp.substr(0, open);
        // The component is NUL-terminated, so strtol stops inside it.
        index = parse_index(comp.c_str() + open + 1);
        return;
    }
    name = comp;
}

template <class Record>
bool resolve(Record* self, const ustring& path, Record*& holder, ustring& last_name,
             uint64_t& last_index, bool& query) {
    std::vector<ustring> parts = ustring::split(path, '/');
    if (parts.empty())
        return false;
    Record* current = self;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        ustring name;
        uint64_t index = 0;
        bool q = false;
        parse_component(parts[i], name, index, q);
        if (q)
            return false;
        std::shared_ptr<umessage> next;
        if (!current->get_message_ptr(name, index, next))
            return false;
        current = next.get();
    }
    parse_component(parts.back(), last_name, last_index, query);
    holder = current;
    return true;
}

// The holder's array for the last component, or null when the path does not
// resolve, ends in "?" or names no field.
const dyn_array* last_field(const umessage& self, const ustring& path, uint64_t& index) {
    const umessage* holder = nullptr;
    ustring name;
    bool query = false;
    if (!self.resolve_path(path, holder, name, index, query) || query)
        return nullptr;
    auto it = holder->find(name);
    return it == holder->end() ? nullptr : it->second.get();
}

} // namespace

bool umessage::resolve_path(const ustring& path, umessage*& holder, ustring& last_name,
                            uint64_t& last_index, bool& query) {
    return resolve<umessage>(this, path, holder, last_name, last_index, query);
}

bool umessage::resolve_path(const ustring& path, const umessage*& holder, ustring& last_name,
                            uint64_t& last_index, bool& query) const {
    return resolve<const umessage>(this, path, holder, last_name, last_index, query);
}

bool umessage::value_count_at_path(const ustring& path, uint64_t& count) const {
    const umessage* holder = nullptr;
    ustring name;
    uint64_t index = 0;
    bool query = false;
    count = 0;
    if (!resolve_path(path, holder, name, index, query))
        return false;
    if (query) {
        count = 1;
        return true;
    }
    holder->value_count(name, count);
    return index < count;
}

bool umessage::has_number_at_path(const ustring& path) const {
    uint64_t index = 0;
    const dyn_array* f = last_field(*this, path, index);
    return f && is_number_type(f->type()) && index < f->size();
}

// The field is looked up before its index is read: as two arguments of one
// call the two would be evaluated in no fixed order.
bool umessage::get_int_at_path(const ustring& path, int& out) const {
    uint64_t index = 0;
    const dyn_array* field = last_field(*this, path, index);
    return read_int(field, index, out);
}

bool umessage::get_double_at_path(const ustring& path, double& out) const {
    uint64_t index = 0;
    const dyn_array* field = last_field(*this, path, index);
    return read_double(field, index, out);
}

bool umessage::get_message_at_path(const ustring& path, umessage& out) const {
    const umessage* holder = nullptr;
    ustring name;
    uint64_t index = 0;
    bool query = false;
    if (!resolve_path(path, holder, name, index, query) || query)
        return false;
    return holder->get_message_at(name, index, out);
}

bool umessage::bool_at_path_or(const ustring& path, bool fallback) const {
    const umessage* holder = nullptr;
    ustring name;
    uint64_t index = 0;
    bool query = false;
    bool out = fallback;
    if (!resolve_path(path, holder, name, index, query) || query)
        return fallback;
    return holder->get_bool(name, index, out) ? out : fallback;
}

int umessage::int_at_path_or(const ustring& path, int fallback) const {
    int out = 0;
    return get_int_at_path(path, out) ? out : fallback;
}

std::shared_ptr<umessage>
umessage::message_ptr_at_path_or(const ustring& path, std::shared_ptr<umessage> fallback) const {
    const umessage* holder = nullptr;
    ustring name;
    uint64_t index = 0;
    bool query = false;
    std::shared_ptr<umessage> out;
    if (!resolve_path(path, holder, name, index, query) || query)
        return fallback;
    return holder->get_message_ptr(name, index, out) ? out : fallback;
}
