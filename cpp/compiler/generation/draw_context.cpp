/*
 * Holds the arithmetic on element counts and byte sizes, and the wording of the refusals built
 * from it. Counts here can pass 64 bits, so each calculation saturates, moves to long double or
 * reports the overflow. The refusals only build a message and leave the budget unchanged.
 */
#include "compiler/generation/draw_context.h"

#include <limits>
#include <string>

#include "support/saturating.h"

namespace bq::compiler {
namespace {

constexpr auto kMaxCount = std::numeric_limits<std::uint64_t>::max();

// A count that may pass 64 bits, as the messages write it.
std::string count_text(long double count) {
  // Must come before the cast below, since converting a floating value beyond the integer's range
  // is undefined.
  if (count >= static_cast<long double>(kMaxCount)) return "more than " + std::to_string(kMaxCount);
  return std::to_string(static_cast<std::uint64_t>(count));
}

}  // namespace

bool DrawContext::fits(std::uint64_t count, std::uint64_t bytes) const {
  // A plain product could wrap and seem to fit: 2^61 elements of 16 bytes would come out as 0
  // bytes.
  return support::saturating_mul(count, bytes) <= memory_bytes;
}

CollectionTooLarge DrawContext::too_large(std::uint64_t count) const {
  return CollectionTooLarge{"cannot allocate random data for " + owner + ": " +
                            std::to_string(count) + " elements"};
}

CollectionTooLarge DrawContext::too_large_product() const {
  return CollectionTooLarge{"cannot allocate random data for " + owner + ": more than " +
                            std::to_string(kMaxCount) + " elements"};
}

CollectionTooLarge DrawContext::too_large_for_budget(std::uint64_t count,
                                                     std::uint64_t bytes) const {
  // The byte total is multiplied as long double because this refusal also serves products that
  // overflow 64 bits.
  return CollectionTooLarge{
      "cannot allocate random data for " + owner + ": " + std::to_string(count) + " elements (" +
      count_text(static_cast<long double>(count) * static_cast<long double>(bytes)) +
      " bytes), beyond the memory budget (" + std::to_string(memory_bytes) + " bytes left)"};
}

CollectionTooLarge DrawContext::too_large_beyond(std::uint64_t count) const {
  return CollectionTooLarge{"cannot allocate random data for " + owner + ": more than " +
                            std::to_string(count) + " elements, beyond the memory budget (" +
                            std::to_string(memory_bytes) + " bytes left)"};
}

CollectionTooLarge DrawContext::too_large_expected(long double expected, long double bytes) const {
  return CollectionTooLarge{"cannot allocate random data for " + owner + ": " +
                            count_text(expected) + " elements expected (" + count_text(bytes) +
                            " bytes), beyond the memory budget (" + std::to_string(memory_bytes) +
                            " bytes left)"};
}

std::optional<std::uint64_t> product_of_counts(const std::vector<std::uint64_t>& counts) {
  // Zeros are looked for first, as the loop below could overflow before reaching one: 2^40, 2^40,
  // 0 must give 0, not an overflow.
  for (std::uint64_t n : counts)
    if (n == 0) return 0;  // empty whatever the other counts
  std::uint64_t product = 1;
  for (std::uint64_t n : counts)
    if (__builtin_mul_overflow(product, n, &product)) return std::nullopt;
  return product;
}

}  // namespace bq::compiler
