// A compact tree of additions, differences and sign wraps (negations, products and quotients by
// 1 or -1) read as sums of signed records, so that no function nested once per level is built,
// converted and freed.
//
// The general evaluation combines the tree's operands node by node: an addition splices sums
// into one (`Sum`), a difference or a wrap holds its operands as nodes of their own, and the
// conversion folds each key's coefficients through that nesting. Negation is exact (float sums
// are symmetric under it), so every key's coefficient is a tree of float additions over the
// signed coefficients of its terms. Each operand here is kept as one list of signed terms whose
// in-order fold gives every key's coefficient as that tree gives it: an operand is joined to
// another only where the fold stays so, a term of its own added last (adding one term commutes)
// and a sum's first two entries taken in either order; a join of two operands of several terms
// each that the fold cannot follow gives up. Only the tree's own node is made as the general
// evaluation makes it (a sum with its entries, a difference, a wrap), its operands below as
// sums of signed terms: nothing splices them, and they convert to the same term maps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "ast/operators.h"
#include "ast/term_tree.h"
#include "values/function_repr.h"

namespace bq::evaluation::detail {

class SignedTree {
 public:
  using WrapFunction = values::FunctionRepr (*)(const ast::TermWrap&, values::FunctionRepr);

  // Each step of the tree in order; false when the tree is none this reading makes exactly (two
  // numbers combined, which the general evaluation folds; a term that is not finite, whose place
  // in the fold could change which failure the conversion reports; a join the fold cannot
  // follow).
  bool term(const values::FunctionRepr::SumTerm& term);
  bool addition(ast::BinaryNumericOp op);
  // A wrap that turns the sign of what it wraps when `negative`, and keeps it otherwise.
  bool sign_wrap(const ast::TermWrap& wrap, bool negative);

  // The function of the tree, its own node made with `wrapped` for a wrap; nothing when a sign
  // cannot be turned (an integer with no negation).
  std::optional<values::FunctionRepr> finish(WrapFunction wrapped);

 private:
  enum class Shape : std::uint8_t { Term, Sum, Wrapped, Difference };

  // How a wrap or a difference holds its operands, over the operand's terms (a prefix of a
  // sum's): a wrap's operand is its terms with their signs turned when the wrap is negative; a
  // difference's left operand is `split` terms after the right one's when `right_first`, and
  // before them otherwise, the right one's signs turned.
  struct Node {
    Shape shape = Shape::Term;
    const ast::TermWrap* wrap = nullptr;
    bool negative = false;
    bool right_first = false;
    std::size_t split = 0;
    std::size_t length = 0;
  };

  static constexpr std::uint32_t kNoList = ~std::uint32_t{0};

  // Its terms in the order of their fold, stored with their signs turned when `negated` (a wrap
  // turns every sign at once): one term in `one`, several in the pool's list `many`. A sum's
  // entries are single terms but at most one, its `lead`, of several terms: entry 0 or 1, its
  // terms first. Trivial to copy: the tree's first steps push a term per step.
  struct Operand {
    Shape shape = Shape::Term;
    bool negated = false;
    std::uint8_t lead_at = 0;
    std::uint32_t many = kNoList;
    std::size_t count = 0;
    values::FunctionRepr::SumTerm one{values::FunctionRepr::SumTerm::Shape::Constant, 0, 0,
                                      numbers::Number::integer(0)};
    Node node;  // a wrap or a difference: its own
    Node lead;  // a sum: its entry of several terms, if any (shape Term when none)
    bool several() const { return count > 1; }
    bool number() const {
      return count == 1 && one.shape == values::FunctionRepr::SumTerm::Shape::Constant;
    }
  };
  using Terms = std::deque<values::FunctionRepr::SumTerm>;

  const values::FunctionRepr::SumTerm& at(const Operand& op, std::size_t k) const {
    return op.count == 1 ? op.one : (*lists_[op.many])[k];
  }
  // The list of an operand of several terms, made from its one term when it has only that.
  Terms& list_of(Operand& op);
  void push_back(Operand& op, const values::FunctionRepr::SumTerm& term);
  void push_front(Operand& op, const values::FunctionRepr::SumTerm& term);
  void insert(Operand& op, std::size_t at, const values::FunctionRepr::SumTerm& term);
  void release(Operand& op);

  bool add(Operand& left, Operand& right);
  bool subtract(Operand& left, Operand& right);
  // `term` as `into` stores it: its sign turned when `into` is negated.
  bool stored(values::FunctionRepr::SumTerm& term, bool negated, const Operand& into) const;
  values::FunctionRepr signed_function(const Operand& op, std::size_t first, std::size_t last,
                                       bool negated) const;
  values::FunctionRepr node_function(const Operand& op, const Node& node,
                                     WrapFunction wrapped) const;

  // The made operand `below` the last one.
  Operand& top(std::size_t below = 0) { return operands_[operands_.size() - 1 - below]; }
  // `into` made the operand of a term alone.
  static Operand& term_operand(Operand& into, const values::FunctionRepr::SumTerm& term);
  // The operand at the top of the stack, made an Operand if it is a term waiting.
  Operand& made_top();

  // The operands made and not yet combined, a stack of two kinds: a term alone (a tree nested on
  // the right keeps one waiting at each level, hundreds of thousands of them) kept as its record
  // in `waiting_`, any other an Operand in `operands_`; `waiting_slot_` tells, per slot from the
  // bottom, which. Each keeps its operands in the stack's order, so the top ones of either are
  // the last of its store. An Operand is four times a record: a first deep compile would touch
  // that many fresh pages per level.
  std::deque<values::FunctionRepr::SumTerm> waiting_;
  std::vector<bool> waiting_slot_;
  std::deque<Operand> operands_;
  Operand left_term_, right_term_;  // terms waiting, made operands to be combined
  // The lists of terms of operands of several terms, and those free to take again.
  std::vector<std::unique_ptr<Terms>> lists_;
  std::vector<std::uint32_t> free_lists_;
  mutable bool failed_ = false;  // a sign that could not be turned while making the function
};

}  // namespace bq::evaluation::detail
