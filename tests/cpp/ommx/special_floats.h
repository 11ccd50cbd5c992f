// The infinite and the not-a-number floats that OMMX refuses in most places.
#pragma once

#include <limits>

namespace bq::ommx::testing {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

}  // namespace bq::ommx::testing
