/*
 * Splits one neutral term, one level deep, into lists of codes, sub-terms and values that other
 * code can walk without knowing its kind. neutral_parts visits the term and hands it to the
 * Collect overload for its kind, which appends the fields in a fixed order. The sub-terms and
 * values are pointers to what the term holds, so the lists must not outlive it. The kind itself is
 * not among the codes: a comparison by parts has to compare the kinds as well.
 */
#include "values/neutral_parts.h"

#include <type_traits>

namespace bq::values {
namespace {

struct Collect {
  NeutralParts& out;

  void code(std::uint64_t c) { out.codes.push_back(c); }
  void term(const NeutralBox& t) { out.terms.push_back(t.get()); }
  // Stores the address, so `v` has to be a field of the term, not a temporary.
  void value(const Value& v) { out.values.push_back(&v); }
  // The side that is stuck is a code of its own, so NeutralLeft(t, v) never meets
  // NeutralRight(v, t).
  void pair(const NeutralPair& p) {
    code(p.node.index());
    std::visit(
        [&](const auto& side) {
          using S = std::decay_t<decltype(side)>;
          if constexpr (std::is_same_v<S, NeutralPair::NeutralLeft>) {
            term(side.left);
            value(side.right);
          } else if constexpr (std::is_same_v<S, NeutralPair::NeutralRight>) {
            value(side.left);
            term(side.right);
          } else {
            term(side.left);
            term(side.right);
          }
        },
        p.node);
  }

  void operator()(const NeutralTerm::Var& t) { code(t.level); }
  void operator()(const NeutralTerm::App& t) {
    term(t.function);
    value(t.argument);
  }
  void operator()(const NeutralTerm::ShapeOp& t) {
    code(static_cast<std::uint64_t>(t.op.kind()));
    code(t.op.axis().inner);
    term(t.operand);
  }
  void operator()(const NeutralTerm::BinaryLogical& t) {
    code(static_cast<std::uint64_t>(t.op));
    term(t.left);
    value(t.right);
  }
  void operator()(const NeutralTerm::Roll& t) {
    // Shifted by one so that no axis (0) differs from axis 0 (1); axis 2 gives 3.
    code(t.axis ? 1 + *t.axis : 0);
    pair(t.operands);
  }
  void operator()(const NeutralTerm::Subscript& t) {
    code(t.indices.size());
    value(t.receiver);
    for (const Value& index : t.indices) value(index);
  }
  template <class Op>
  void operator()(const NeutralTerm::OperandWithOp<Op>& t) {
    code(static_cast<std::uint64_t>(t.op));
    term(t.operand);
  }
  template <class Op>
  void operator()(const NeutralTerm::PairWithOp<Op>& t) {
    code(static_cast<std::uint64_t>(t.op));
    pair(t.operands);
  }
  void operator()(const NeutralTerm::OneOperand& t) { term(t.operand); }
  void operator()(const NeutralTerm::OperandPair& t) { pair(t.operands); }
};

}  // namespace

NeutralParts neutral_parts(const NeutralTerm& term) {
  NeutralParts parts;
  Collect collect{parts};
  // Roll is kept out of the OperandPair branch because that overload would leave out its axis.
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        // The derived kinds are dispatched through their shared base.
        if constexpr (std::is_base_of_v<NeutralTerm::OneOperand, T>)
          collect(static_cast<const NeutralTerm::OneOperand&>(t));
        else if constexpr (std::is_base_of_v<NeutralTerm::OperandPair, T> &&
                           !std::is_same_v<T, NeutralTerm::Roll>)
          collect(static_cast<const NeutralTerm::OperandPair&>(t));
        else
          collect(t);
      },
      term.node);
  return parts;
}

}  // namespace bq::values
