// The depth of trees that typing tests build far deeper than the ordinary stack: 10^5 levels,
// or under the address sanitizer (a far smaller large stack, far larger frames) what its
// budget holds, still past the ordinary stack's.
#pragma once

#include <cstddef>

#include "ast/deep_recursion.h"

namespace bq::typing::testing_depth {

inline constexpr bool kFullLargeStack = ast::kDeepStackBytes >= (std::size_t{1} << 30);
inline constexpr int kDeepLevels = kFullLargeStack ? 100000 : 3000;

}  // namespace bq::typing::testing_depth
