#include "evaluation/signed_tree.h"

#include <cmath>
#include <utility>

#include "values/function_arith.h"
#include "values/simple_term_arithmetic.h"
#include "values/sum_chain.h"

namespace bq::evaluation::detail {

using values::FunctionRepr;
using values::SumTerm;

namespace {

// Whether the term's number, for the shapes that have one, is finite: a NaN or an infinity fails
// the conversion, and in another place of the fold another failure could come first.
bool finite_signed_term(const SumTerm& t) {
  if (t.shape == SumTerm::Shape::DecVar || t.shape == SumTerm::Shape::VarTimesVar) return true;
  return !t.number.is_float() || std::isfinite(t.number.as_float());
}

}  // namespace

SignedTree::Terms& SignedTree::list_of(Operand& op) {
  if (op.many == kNoList) {
    if (free_lists_.empty()) {
      op.many = static_cast<std::uint32_t>(lists_.size());
      lists_.push_back(std::make_unique<Terms>());
    } else {
      op.many = free_lists_.back();
      free_lists_.pop_back();
    }
    if (op.count == 1) lists_[op.many]->push_back(op.one);
  }
  return *lists_[op.many];
}

void SignedTree::push_back(Operand& op, const SumTerm& term) {
  if (op.count == 0)
    op.one = term;
  else
    list_of(op).push_back(term);
  ++op.count;
}

void SignedTree::push_front(Operand& op, const SumTerm& term) {
  list_of(op).push_front(term);
  ++op.count;
}

void SignedTree::insert(Operand& op, std::size_t at, const SumTerm& term) {
  Terms& terms = list_of(op);
  terms.insert(terms.begin() + static_cast<std::ptrdiff_t>(at), term);
  ++op.count;
}

void SignedTree::release(Operand& op) {
  if (op.many == kNoList) return;
  lists_[op.many]->clear();
  free_lists_.push_back(op.many);
  op.many = kNoList;
}

bool SignedTree::stored(SumTerm& term, bool negated, const Operand& into) const {
  return negated == into.negated || values::negate_simple_term(term);
}

bool SignedTree::term(const SumTerm& term) {
  if (term.shape == SumTerm::Shape::Other || !finite_signed_term(term)) return false;
  waiting_.push_back(term);
  waiting_slot_.push_back(true);
  return true;
}

SignedTree::Operand& SignedTree::term_operand(Operand& into, const SumTerm& term) {
  // Each field set (no fresh Operand zeroed first: this runs once per level).
  into.shape = Shape::Term;
  into.negated = false;
  into.lead_at = 0;
  into.many = kNoList;
  into.count = 1;
  into.one = term;
  into.node = Node{};
  into.lead = Node{};
  return into;
}

SignedTree::Operand& SignedTree::made_top() {
  if (waiting_slot_.back()) {
    operands_.push_back(term_operand(left_term_, waiting_.back()));
    waiting_.pop_back();
    waiting_slot_.back() = false;
  }
  return operands_.back();
}

bool SignedTree::addition(ast::BinaryNumericOp op) {
  const std::size_t slots = waiting_slot_.size();
  if (slots < 2) return false;
  // A term waiting is combined as an operand of its own, made here; the result takes the left
  // operand's slot, a made one.
  const bool left_waits = waiting_slot_[slots - 2];
  const bool right_waits = waiting_slot_[slots - 1];
  Operand& right = right_waits ? term_operand(right_term_, waiting_.back()) : top(0);
  Operand& left = left_waits
                      ? term_operand(left_term_, waiting_[waiting_.size() - (right_waits ? 2 : 1)])
                      : top(right_waits ? 0 : 1);
  if (left.number() && right.number()) return false;  // folded into one number
  bool made = false;
  if (op == ast::BinaryNumericOp::Add)
    made = add(left, right);
  else if (op == ast::BinaryNumericOp::Sub)
    made = subtract(left, right);
  if (!made) return false;
  release(right);
  // The result replaces the right operand where that one was made (no block freed and taken
  // again at a deque's block boundary, level after level).
  if (!right_waits && left_waits)
    operands_.back() = left;
  else if (!right_waits)
    operands_.pop_back();
  else if (left_waits)
    operands_.push_back(left);
  waiting_.erase(waiting_.end() - (left_waits ? 1 : 0) - (right_waits ? 1 : 0), waiting_.end());
  waiting_slot_.pop_back();
  waiting_slot_.back() = false;
  return true;
}

// The sum splices its operands' entries: `left`'s, then `right`'s.
bool SignedTree::add(Operand& left, Operand& right) {
  if (!right.several()) {
    // One term added last: the fold takes it as the sum does.
    SumTerm t = right.one;
    if (!stored(t, right.negated, left)) return false;
    if (left.shape != Shape::Sum && left.several()) {
      left.lead = left.node;
      left.lead_at = 0;
    }
    push_back(left, t);
    left.shape = Shape::Sum;
    return true;
  }
  if (!left.several()) {
    // The sum's fold starts with the term and right's first entry, in either order: that entry
    // first. Past it, right's entries are single terms.
    SumTerm t = left.one;
    if (!stored(t, left.negated, right)) return false;
    if (right.shape != Shape::Sum) {
      right.lead = right.node;
      right.lead_at = 1;
      push_back(right, t);
    } else if (right.lead.shape == Shape::Term) {
      push_front(right, t);
    } else if (right.lead_at == 0) {
      insert(right, right.lead.length, t);
      right.lead_at = 1;
    } else {
      return false;  // the lead would be a third entry, added to two terms already summed
    }
    right.shape = Shape::Sum;
    std::swap(left, right);
    return true;
  }
  // Both of several terms: right's single terms follow left's fold, one at a time.
  if (right.shape != Shape::Sum || right.lead.shape != Shape::Term) return false;
  if (left.shape != Shape::Sum) {
    left.lead = left.node;
    left.lead_at = 0;
    left.shape = Shape::Sum;
  }
  if (left.count >= right.count) {
    for (SumTerm t : list_of(right)) {
      if (!stored(t, right.negated, left)) return false;
      push_back(left, t);
    }
    return true;
  }
  const Terms& front = list_of(left);
  for (auto k = front.rbegin(); k != front.rend(); ++k) {
    SumTerm t = *k;
    if (!stored(t, left.negated, right)) return false;
    push_front(right, t);
  }
  right.lead = left.lead;
  right.lead_at = left.lead_at;
  right.shape = Shape::Sum;
  std::swap(left, right);
  return true;
}

// The difference holds both operands: left's fold then the negated term of right, or right's
// negated fold then the term of left (adding one term commutes).
bool SignedTree::subtract(Operand& left, Operand& right) {
  if (!right.several()) {
    SumTerm t = right.one;
    if (!stored(t, !right.negated, left)) return false;
    left.node = {Shape::Difference, nullptr, false, false, left.count, left.count + 1};
    push_back(left, t);
    left.shape = Shape::Difference;
    left.lead = {};
    return true;
  }
  if (left.several()) return false;
  SumTerm t = left.one;
  right.negated = !right.negated;
  if (!stored(t, left.negated, right)) return false;
  right.node = {Shape::Difference, nullptr, false, true, right.count, right.count + 1};
  push_back(right, t);
  right.shape = Shape::Difference;
  right.lead = {};
  std::swap(left, right);
  return true;
}

bool SignedTree::sign_wrap(const ast::TermWrap& wrap, bool negative) {
  if (waiting_slot_.empty()) return false;
  Operand& op = made_top();
  if (op.number()) return false;  // folded into a number
  op.negated = op.negated != negative;
  op.node = {Shape::Wrapped, &wrap, negative, false, 0, op.count};
  op.shape = Shape::Wrapped;
  op.lead = {};
  return true;
}

FunctionRepr SignedTree::signed_function(const Operand& op, std::size_t first, std::size_t last,
                                         bool negated) const {
  const auto signed_term = [&](std::size_t k) {
    SumTerm t = at(op, k);
    if (negated && !values::negate_simple_term(t)) failed_ = true;
    return t;
  };
  if (last - first == 1) return values::simple_term_function(signed_term(first));
  FunctionRepr::Sum sum;
  sum.terms.reserve(last - first);
  for (std::size_t k = first; k < last; ++k) sum.terms.push_back(signed_term(k));
  return FunctionRepr::sum(std::move(sum));
}

FunctionRepr SignedTree::node_function(const Operand& op, const Node& node,
                                       WrapFunction wrapped) const {
  if (node.shape == Shape::Wrapped)
    return wrapped(*node.wrap, signed_function(op, 0, node.length, op.negated != node.negative));
  const std::size_t split = node.split;
  FunctionRepr first = signed_function(op, 0, split, op.negated != node.right_first);
  FunctionRepr second = signed_function(op, split, node.length, op.negated != !node.right_first);
  if (node.right_first) return values::function_sub(std::move(second), std::move(first));
  return values::function_sub(std::move(first), std::move(second));
}

std::optional<FunctionRepr> SignedTree::finish(WrapFunction wrapped) {
  if (waiting_slot_.size() != 1) return std::nullopt;
  const Operand& op = made_top();
  std::optional<FunctionRepr> made;
  switch (op.shape) {
    case Shape::Term:
      made = signed_function(op, 0, 1, op.negated);
      break;
    case Shape::Wrapped:
    case Shape::Difference:
      made = node_function(op, op.node, wrapped);
      break;
    case Shape::Sum: {
      // The sum's entries as the general evaluation splices them: its lead made as that node.
      // Room for its own entries: a lead of several terms is one of them, its terms in its own
      // function (room for them here would be left unwritten, and written fresh by the next
      // block to land on it).
      FunctionRepr::Sum sum;
      sum.terms.reserve(op.lead.shape != Shape::Term ? op.count - op.lead.length + 1 : op.count);
      const auto add_term = [&](std::size_t k) {
        SumTerm t = at(op, k);
        if (op.negated && !values::negate_simple_term(t)) failed_ = true;
        sum.terms.push_back(t);
      };
      std::size_t next = 0;
      if (op.lead.shape != Shape::Term) {
        next = op.lead.length;
        if (op.lead_at == 1) add_term(next++);
        values::sum_append(sum, node_function(op, op.lead, wrapped));
      }
      for (; next < op.count; ++next) add_term(next);
      made = FunctionRepr::sum(std::move(sum));
      break;
    }
  }
  if (failed_) return std::nullopt;
  return made;
}

}  // namespace bq::evaluation::detail
