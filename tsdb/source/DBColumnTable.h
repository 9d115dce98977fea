// The column table of a record type: each column's descriptor and the member
// that holds it. Descriptor lists, setColumn, getColumn and blobColumn of
// every record are made from these tables, so the name, type and member of
// a column are written once.
#pragma once

#include "tsdb/source/DBTypes.h"

#include <limits>
#include <variant>

namespace tsdb {

// Text conversions of the record fields (the texts arrive trimmed). Numbers
// are read without the process locale. parseIntegerIn reads the leading
// decimal integer (0 for a text without digits); false, and out unchanged,
// for a number outside low..high.
bool parseIntegerIn(const ustring& text, int64_t low, int64_t high, int64_t& out) noexcept;
double parseDouble(const ustring& text) noexcept;
ustring integerText(int64_t value);
ustring doubleText(double value);

template <class R> struct DBColumn {
    const char* local;
    const char* type;
    const char* server;
    std::variant<int64_t R::*, int32_t R::*, double R::*, bool R::*, ustring R::*, md5Array_t R::*,
                 DB_BLOB_t R::*>
        member;
};

template <class R, std::size_t N>
DBFieldDescriptorList descriptorsOf(const std::array<DBColumn<R>, N>& columns) {
    DBFieldDescriptorList list;
    list.reserve(N);
    for (const auto& c : columns)
        list.push_back({ustring(c.local), ustring(c.type), ustring(c.server), false});
    return list;
}

template <class R, std::size_t N>
const DBColumn<R>* findColumn(const std::array<DBColumn<R>, N>& columns, const ustring& name) {
    for (const auto& c : columns)
        if (name.compare_cstr(c.local) == 0)
            return &c;
    return nullptr;
}

template <class R, std::size_t N>
void setColumnOf(R& record, const std::array<DBColumn<R>, N>& columns, const ustring& name,
                 const ustring& text) noexcept {
    const DBColumn<R>* column = findColumn(columns, name);
    if (column == nullptr)
        return;
    std::visit(
        [&](auto member) {
            using M = std::remove_reference_t<decltype(record.*member)>;
            // A number the field cannot hold leaves the field as it was.
            if constexpr (std::is_same_v<M, int64_t> || std::is_same_v<M, int32_t>) {
                int64_t value = 0;
                if (parseIntegerIn(text, std::numeric_limits<M>::min(),
                                   std::numeric_limits<M>::max(), value))
                    record.*member = static_cast<M>(value);
            } else if constexpr (std::is_same_v<M, double>)
                record.*member = parseDouble(text);
            else if constexpr (std::is_same_v<M, bool>)
                record.*member = text.compare_cstr("1") == 0;
            else if constexpr (std::is_same_v<M, ustring>)
                record.*member = text;
            // md5 and blob columns have no text form
        },
        column->member);
}

template <class R, std::size_t N>
ustring getColumnOf(const R& record, const std::array<DBColumn<R>, N>& columns,
                    const ustring& name) {
    const DBColumn<R>* column = findColumn(columns, name);
    if (column == nullptr)
        return ustring();
    return std::visit(
        [&](auto member) -> ustring {
            using M = std::remove_cv_t<std::remove_reference_t<decltype(record.*member)>>;
            if constexpr (std::is_same_v<M, int64_t> || std::is_same_v<M, int32_t>)
                return integerText(record.*member);
            else if constexpr (std::is_same_v<M, double>)
                return doubleText(record.*member);
            else if constexpr (std::is_same_v<M, bool>)
                return ustring(record.*member ? "1" : "0");
            else if constexpr (std::is_same_v<M, ustring>)
                return record.*member;
            else
                return ustring();
        },
        column->member);
}

template <class R, std::size_t N>
DB_BLOB_t* blobColumnOf(R& record, const std::array<DBColumn<R>, N>& columns, const ustring& name) {
    const DBColumn<R>* column = findColumn(columns, name);
    if (column == nullptr)
        return nullptr;
    if (auto* member = std::get_if<DB_BLOB_t R::*>(&column->member))
        return &(record.**member);
    return nullptr;
}

} // namespace tsdb

// The per-record operations the SQL layer calls, over the record's table.
#define TSDB_RECORD_OPERATIONS(Record)                                                             \
    static const DBFieldDescriptorList& fieldDescriptors();                                        \
    void setColumn(const ustring& name, const ustring& text) noexcept;                             \
    ustring getColumn(const ustring& name) const;                                                  \
    DB_BLOB_t* blobColumn(const ustring& name);
