// InlineVector: a growable array that keeps its first few values inside the
// object. Colour components, Domain, Range, Encode and Decode arrays and the
// inputs and outputs of function evaluations travel in it, so that one- and
// two-input functions and colours of up to four components never allocate.
// Resizing keeps the values present and fills new places with 0; equality
// needs the same count and every value equal (a NaN makes two vectors
// unequal).
#pragma once

#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <cstdint>

template <class T, std::size_t N = 4> using InlineVector = boost::container::small_vector<T, N>;

using PdfDoubles = InlineVector<double>;
using PdfColor16 = InlineVector<uint16_t>;
