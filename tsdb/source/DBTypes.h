// Field kinds of the database records and the descriptor of one column.
#pragma once

#include "utils/string/ustring.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Identifier of a row of the reference data.
using DBID = int64_t;

// The 16-byte digest slot of a colour profile; it has no text form.
using md5Array_t = std::array<unsigned char, 16>;

// Bytes shared by reference count: copies of a record share the array.
struct DB_BLOB_t {
    std::shared_ptr<unsigned char[]> bytes;
    uint64_t length = 0;

    bool empty() const noexcept { return length == 0 || !bytes; }
    const unsigned char* data() const noexcept { return bytes.get(); }
    // Replaces the content by a copy of the given bytes.
    void assign(const void* data, uint64_t size);
    void clear() noexcept {
        bytes.reset();
        length = 0;
    }
};

// One column of a record: local column (and field) name, type word, the
// server reply's column that fills it ("NA" for none), primary-key flag.
struct DBFieldDescriptor {
    ustring localColumn;
    ustring typeName;
    ustring serverColumn;
    bool primaryKey = false;
};

using DBFieldDescriptorList = std::vector<DBFieldDescriptor>;
