// Test helper: a text that shows everything a record holds, types and array
// flags included, so that tables of cases can state what a reader produced:
//     a:int=1; b:string="x"; c:bool*=true; d:umessage={e:double*=1,2.5}
// "*" marks is_array; doubles print with 17 significant digits.
#pragma once

#include "utils/record/umessage.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace umessage_test {

// Walks the fields in the record's own order and calls itself for nested records. Strings are
// printed without escaping, so a value containing quotes or semicolons can look like further
// fields; expected texts have to be written with that in mind.
inline std::string describe(const umessage& record) {
    using namespace umessage_details;
    std::string out;
    for (const auto& [name, f] : record) {
        if (!out.empty())
            out += "; ";
        out += name.str();
        // Indexed by the numeric type code, so the order must follow the codes: 1 is int, 5 is
        // umessage, 6 is int64.
        static const char* const kTypeNames[] = {"none",   "int",      "bool", "double",
                                                 "string", "umessage", "int64"};
        out += ':';
        // The range check keeps an unknown code from indexing past the table.
        out += (f->type() >= 0 && f->type() <= 6) ? kTypeNames[f->type()] : "?";
        if (f->is_array)
            out += '*';
        out += '=';
        for (uint64_t i = 0; i < f->size(); ++i) {
            if (i)
                out += ',';
            // The casts are unchecked: each case must name exactly the element type stored for
            // that code, or the values are read as something else.
            switch (f->type()) {
            case type_int:
                out += std::to_string(static_cast<const dyn_array_impl<int>*>(f.get())->values[i]);
                break;
            case type_int64:
                out +=
                    std::to_string(static_cast<const dyn_array_impl<int64_t>*>(f.get())->values[i]);
                break;
            case type_bool:
                out +=
                    static_cast<const dyn_array_impl<bool>*>(f.get())->values[i] ? "true" : "false";
                break;
            case type_double: {
                char buf[40];
                const auto r =
                    std::to_chars(buf, buf + sizeof buf,
                                  static_cast<const dyn_array_impl<double>*>(f.get())->values[i],
                                  std::chars_format::general, 17);
                // to_chars writes no terminating zero, so the end comes from r.ptr. Seventeen
                // digits tell any two different finite doubles apart, and the longest such text,
                // about 24 characters, fits the buffer.
                out.append(buf, r.ptr);
                break;
            }
            case type_string:
                out += '"';
                out += static_cast<const dyn_array_impl<ustring>*>(f.get())->values[i].str();
                out += '"';
                break;
            case type_message:
                out += '{';
                // The stored pointer is dereferenced directly, so a nested value must not be null.
                out +=
                    describe(*static_cast<const dyn_array_impl<std::shared_ptr<umessage>>*>(f.get())
                                  ->values[i]);
                out += '}';
                break;
            default:
                break;
            }
        }
    }
    return out;
}

} // namespace umessage_test
