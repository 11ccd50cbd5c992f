// The classes of a row's integers, as integer literals are typed (integer_literal_type: below
// zero, zero or one, above): the comparison memo keeps a row typed for each classes of the
// integers of a row equal but for them, and finds the one a row needs by them.
#pragma once

#include <cstdint>
#include <span>

#include "typing/views/comparison_typing_memo.h"

namespace bq::typing {

// An integer literal's class: 0 below zero, 1 for zero or one, 2 above.
constexpr int integer_class(std::int64_t value) { return value < 0 ? 0 : (value <= 1 ? 1 : 2); }

// The classes of the first 32 of `numbers` in a word, two bits each (an integer's class and
// one; zero for another number).
std::uint64_t integer_classes(std::span<const ComparisonTypingMemo::Number> numbers);

// Whether the numbers of two rows of one form (in the walk's order, each pair of one kind) have
// their integers of the same classes; `a_classes` and `b_classes` their integer_classes.
bool same_integer_classes(std::span<const ComparisonTypingMemo::Number> a, std::uint64_t a_classes,
                          std::span<const ComparisonTypingMemo::Number> b, std::uint64_t b_classes);

}  // namespace bq::typing
