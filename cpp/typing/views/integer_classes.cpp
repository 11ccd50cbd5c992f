/*
 * Packs the classes of a row's leading integers into one word, so two rows are compared by one
 * equality of words, and only numbers past the word's reach are visited one by one.
 */
#include "typing/views/integer_classes.h"

#include <variant>

namespace bq::typing {
namespace {

// The integers past it are compared one by one.
constexpr std::size_t kClassesInAWord = 32;

}  // namespace

std::uint64_t integer_classes(std::span<const ComparisonTypingMemo::Number> numbers) {
  std::uint64_t classes = 0;
  // Integers -5, 1 and 7 give codes 1, 2 and 3, so the word is 1 + (2 << 2) + (3 << 4) = 57.
  for (std::size_t k = 0; k < numbers.size() && k < kClassesInAWord; ++k)
    if (const auto* value = std::get_if<std::int64_t>(&numbers[k]))
      classes |= std::uint64_t(integer_class(*value) + 1) << (2 * k);
  return classes;
}

bool same_integer_classes(std::span<const ComparisonTypingMemo::Number> a, std::uint64_t a_classes,
                          std::span<const ComparisonTypingMemo::Number> b,
                          std::uint64_t b_classes) {
  if (a.size() != b.size() || a_classes != b_classes) return false;
  // Does not run for rows of 32 numbers or fewer, which the words cover in full.
  for (std::size_t k = kClassesInAWord; k < a.size(); ++k) {
    const auto* x = std::get_if<std::int64_t>(&a[k]);
    const auto* y = std::get_if<std::int64_t>(&b[k]);
    if (x != nullptr && y != nullptr && integer_class(*x) != integer_class(*y)) return false;
  }
  return true;
}

}  // namespace bq::typing
