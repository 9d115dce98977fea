// Internal helpers shared by the record's source files: typed access to a
// value array whose type code is known, and the numeric conversions of the
// getters. Not for use outside libs/utils/record.
#pragma once

#include "utils/record/umessage.h"

namespace umessage_details {

// The array behind a field. Valid only when f's type code is the code of
// stored type T; append refuses any other combination, so the code alone
// decides the array's class.
template <class T> const dyn_array_impl<T>* as(const dyn_array* f) {
    return static_cast<const dyn_array_impl<T>*>(f);
}
template <class T> dyn_array_impl<T>* as(dyn_array* f) {
    return static_cast<dyn_array_impl<T>*>(f);
}

// Numeric reads with the getters' conversions; false for a null array,
// another type or an index past the end.
bool read_int(const dyn_array* f, uint64_t index, int& out);
bool read_double(const dyn_array* f, uint64_t index, double& out);
bool read_int64(const dyn_array* f, uint64_t index, int64_t& out);

bool is_number_type(int32_t type);
// Not empty, no '/' and no '?'.
bool is_valid_name(const ustring& name);

} // namespace umessage_details
