// Number texts in the forms the peer OMMX library uses in its messages.
#pragma once

#include <string>

namespace bq::ommx {

// Shortest round-trip digits laid out without an exponent: 1, 1.5, -0, 0.0000001,
// 100000000000000000000, inf, -inf, NaN.
std::string plain_float_text(double value);

// The debug form: 1.0, 0.5, 1e-6, 1.5e20, 0.0, inf, NaN (an exponent below 1e-4 and from 1e16).
std::string debug_float_text(double value);

}  // namespace bq::ommx
