#include "compiler/generation/draw_context.h"

#include <limits>
#include <string>

namespace bq::compiler {

CollectionTooLarge DrawContext::too_large(std::uint64_t count) const {
  return CollectionTooLarge{"cannot allocate random data for " + owner + ": " +
                            std::to_string(count) + " elements"};
}

CollectionTooLarge DrawContext::too_large_product() const {
  return CollectionTooLarge{"cannot allocate random data for " + owner + ": more than " +
                            std::to_string(std::numeric_limits<std::uint64_t>::max()) +
                            " elements"};
}

CollectionTooLarge DrawContext::too_large_beyond(std::uint64_t count) const {
  return CollectionTooLarge{"cannot allocate random data for " + owner + ": more than " +
                            std::to_string(count) + " elements"};
}

CollectionTooLarge DrawContext::too_large_expected(long double expected) const {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const std::string count = expected >= static_cast<long double>(kMax)
                                ? "more than " + std::to_string(kMax)
                                : std::to_string(static_cast<std::uint64_t>(expected));
  return CollectionTooLarge{"cannot allocate random data for " + owner + ": " + count +
                            " elements expected"};
}

std::optional<std::uint64_t> product_of_counts(const std::vector<std::uint64_t>& counts) {
  for (std::uint64_t n : counts)
    if (n == 0) return 0;  // empty whatever the other counts
  std::uint64_t product = 1;
  for (std::uint64_t n : counts)
    if (__builtin_mul_overflow(product, n, &product)) return std::nullopt;
  return product;
}

}  // namespace bq::compiler
