// OperandCount: what an addition node's operands are as the builder of compact trees counts
// them (term_tree.h), kept in the node that was made from counted sides, so that the additions
// above it read the count there and do not walk down to its leaves again.
#pragma once

#include <cstdint>

namespace bq::ast {

// Not counted (a node made elsewhere: a decoded one, a rebuilt one), `n` operands of written
// additions with no compact tree among them, or more than the builder reads or one it cannot
// read (then no addition above it reads its operands either). Not part of a node's value: every
// two compare equal.
class OperandCount {
 public:
  OperandCount() = default;
  // `first_term`: a fingerprint of the literals of the leftmost operand (term_tree.cpp), 0 for
  // none.
  static OperandCount of(std::uint8_t n, std::uint32_t first_term = 0) {
    return OperandCount(n, first_term);
  }
  static OperandCount unreadable() { return OperandCount(kUnreadable, 0); }

  bool known() const { return code_ != kUnknown; }
  bool readable() const { return code_ != kUnreadable; }
  // Precondition: known() && readable().
  std::uint8_t operands() const { return code_; }
  // The leftmost operand's fingerprint: two sums whose fingerprints differ (neither 0) are not
  // written alike, told without walking down to those operands.
  std::uint32_t first_term() const { return first_term_; }

  friend bool operator==(const OperandCount&, const OperandCount&) { return true; }

 private:
  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kUnreadable = 0xff;
  OperandCount(std::uint8_t code, std::uint32_t first_term)
      : code_(code), first_term_(first_term) {}
  // In the room an addition node has beside its fields: the fingerprint takes no more.
  std::uint8_t code_ = kUnknown;
  std::uint32_t first_term_ = 0;
};

}  // namespace bq::ast
