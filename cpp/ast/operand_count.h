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
  static OperandCount of(std::uint8_t n) { return OperandCount(n); }
  static OperandCount unreadable() { return OperandCount(kUnreadable); }

  bool known() const { return code_ != kUnknown; }
  bool readable() const { return code_ != kUnreadable; }
  // Precondition: known() && readable().
  std::uint8_t operands() const { return code_; }

  friend bool operator==(const OperandCount&, const OperandCount&) { return true; }

 private:
  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kUnreadable = 0xff;
  explicit OperandCount(std::uint8_t code) : code_(code) {}
  std::uint8_t code_ = kUnknown;
};

}  // namespace bq::ast
