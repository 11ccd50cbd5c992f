// The depth of the trees that tests build far deeper than the ordinary stack, taken from the
// large stack's budget in force (the address sanitizer's large stack is far smaller).
#pragma once

#include <algorithm>
#include <cstddef>

#include "ast/deep_recursion.h"

namespace bq::ast::testing {

// A level of every traversal the tests run takes under 4 KiB of stack, even with the
// sanitizer's frames (decoding the engine's set comprehensions, the heaviest, about 3.1 KiB).
inline constexpr int kManyLevels =
    static_cast<int>(std::min<std::size_t>({200000, kDeepLevels / 2, kDeepStackBytes / 4096}));

}  // namespace bq::ast::testing
