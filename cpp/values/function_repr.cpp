#include "values/function_repr.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <utility>

#include "ast/deep_recursion.h"
#include "support/hash.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/memory_budget.h"
#include "support/out_of_memory.h"
#include "support/thread_drop_queue.h"
#include "values/sum_chain.h"

namespace bq::values {

namespace {

// Teardown without deep recursion: a dying node destroys its children in place while the
// teardown is shallow; below kInPlaceDepth levels it moves its inner children onto a
// per-thread queue instead, and the outermost destructor releases them one by one (each may
// again go kInPlaceDepth levels deep).
constexpr int kInPlaceDepth = 64;

struct FunctionDropQueue {
  int depth = 0;
  bool draining = false;
  std::vector<FunctionRepr> pending;
};

bool has_children(const FunctionRepr& f) {
  const auto kind = f.kind();
  return kind != FunctionRepr::Kind::DecVar && kind != FunctionRepr::Kind::Constant;
}

// Children still owned (a moved-from node owns none).
bool owns_children(const FunctionRepr::Node& node) {
  if (auto* u = std::get_if<FunctionRepr::Unary>(&node)) return u->operand != nullptr;
  if (auto* b = std::get_if<FunctionRepr::NonAssocBinary>(&node)) return b->lhs || b->rhs;
  if (auto* a = std::get_if<FunctionRepr::AssocOp>(&node)) return !a->terms.empty();
  // A sum's records hold no functions.
  if (auto* s = std::get_if<FunctionRepr::Sum>(&node)) return s->others && !s->others->empty();
  return false;
}

void queue_child(std::vector<FunctionRepr>& out, std::unique_ptr<FunctionRepr>& child) {
  if (child && has_children(*child)) out.push_back(std::move(*child));
}

void queue_children(std::vector<FunctionRepr>& out, FunctionRepr::Node& node) {
  if (auto* u = std::get_if<FunctionRepr::Unary>(&node)) {
    queue_child(out, u->operand);
  } else if (auto* b = std::get_if<FunctionRepr::NonAssocBinary>(&node)) {
    queue_child(out, b->lhs);
    queue_child(out, b->rhs);
  } else if (auto* a = std::get_if<FunctionRepr::AssocOp>(&node)) {
    for (auto& t : a->terms)
      if (has_children(t)) out.push_back(std::move(t));
  } else if (auto* s = std::get_if<FunctionRepr::Sum>(&node)) {
    if (s->others)
      for (auto& t : *s->others)
        if (has_children(t)) out.push_back(std::move(t));
  }
}

FunctionRepr clone_at_depth(const FunctionRepr& f);

std::vector<FunctionRepr> clone_terms(const std::vector<FunctionRepr>& terms) {
  std::vector<FunctionRepr> out;
  out.reserve(terms.size());
  for (const auto& t : terms) out.push_back(clone_at_depth(t));
  return out;
}

// A copy costs what the tree written out costs: a function built from a sub-expression that
// several parents share (`e = e * e` in a loop) is held once per use, so a copy can take far
// longer than its model. It stops on Ctrl-C like any long native work.
FunctionRepr clone_at_depth(const FunctionRepr& f) {
  ast::RecursionStep step;
  using F = FunctionRepr;
  if (has_children(f)) support::poll_interrupt();
  switch (f.kind()) {
    case F::Kind::DecVar:
      return F::dec_var(f.dec_var_id());
    case F::Kind::Constant:
      return F::constant(f.number());
    case F::Kind::Unary:
      return F::unary(f.unary_node().op, clone_at_depth(*f.unary_node().operand));
    case F::Kind::NonAssocBinary: {
      const auto& n = f.non_assoc_node();
      auto lhs = clone_at_depth(*n.lhs);
      return F::non_assoc(n.op, std::move(lhs), clone_at_depth(*n.rhs));
    }
    case F::Kind::AssocOp:
      return F::assoc(f.assoc_op().op, clone_terms(f.assoc_op().terms));
    case F::Kind::Sum: {
      const F::Sum& sum = f.sum_node();
      F::Sum copy{sum.terms, nullptr};
      if (sum.others)
        copy.others = std::make_unique<std::vector<FunctionRepr>>(clone_terms(*sum.others));
      return F::sum(std::move(copy));
    }
  }
  support::throw_internal_error("a function of an unknown kind");
}

// What a copy of a node takes besides its records: the node and its heap block (its own, or
// the share of its term list's), and of a sum's term record.
constexpr std::uint64_t kNodeBytes = sizeof(FunctionRepr) + 16;
constexpr std::uint64_t kRecordBytes = sizeof(FunctionRepr::SumTerm);

// Whether a copy of `f` would take more than `limit` bytes; the walk stops as soon as it knows,
// so it costs no more than the copy it guards.
bool copy_takes_more_than(const FunctionRepr& f, std::uint64_t limit) {
  using F = FunctionRepr;
  if (const auto* sum = std::get_if<F::Sum>(&f.node()); sum && !sum->others)  // the usual copy
    return kNodeBytes + sum->terms.size() * kRecordBytes > limit;
  std::uint64_t bytes = 0;
  std::vector<const F*> pending{&f};
  while (!pending.empty()) {
    const F* x = pending.back();
    pending.pop_back();
    bytes += kNodeBytes;
    switch (x->kind()) {
      case F::Kind::DecVar:
      case F::Kind::Constant:
        break;
      case F::Kind::Unary:
        pending.push_back(x->unary_node().operand.get());
        break;
      case F::Kind::NonAssocBinary:
        pending.push_back(x->non_assoc_node().lhs.get());
        pending.push_back(x->non_assoc_node().rhs.get());
        break;
      case F::Kind::AssocOp:
        for (const auto& t : x->assoc_op().terms) pending.push_back(&t);
        break;
      case F::Kind::Sum: {
        const F::Sum& sum = x->sum_node();
        bytes += sum.terms.size() * kRecordBytes;
        if (sum.others)
          for (const auto& t : *sum.others) pending.push_back(&t);
        break;
      }
    }
    if (bytes > limit) return true;
  }
  return false;
}

// The most a copy may take: kFunctionCopyBytes, or a sixteenth of the memory left when that is
// more (read only for copies past kFunctionCopyBytes, since reading it costs system calls).
std::uint64_t copy_bound() {
  return std::max(kFunctionCopyBytes, support::memory_budget_bytes() / kFunctionCopyShareOfMemory);
}

[[noreturn]] void refuse_copy(std::uint64_t bound) {
  support::OutOfMemory refusal;
  refusal.message = "a copy of a function of decision variables would take more than " +
                    std::to_string(bound >> 20) +
                    " MiB, a sixteenth of the memory this process may still allocate (a "
                    "sub-expression that several parents share is held once per use)";
  throw refusal;
}

[[noreturn]] void refuse_copy_without_room() {
  support::OutOfMemory refusal;
  refusal.message =
      "a copy of a function of decision variables would take more than the memory "
      "this process may still allocate (a sub-expression that several parents "
      "share is held once per use)";
  throw refusal;
}

}  // namespace

std::string_view non_assoc_binary_op_name(NonAssocBinaryOp op) {
  constexpr std::array<std::string_view, 4> names = {"Sub", "Div", "Rem", "Pow"};
  return names.at(static_cast<std::size_t>(op));
}

std::string_view assoc_binary_op_name(AssocBinaryOp op) {
  constexpr std::array<std::string_view, 4> names = {"Add", "Mul", "Min", "Max"};
  return names.at(static_cast<std::size_t>(op));
}

FunctionRepr FunctionRepr::dec_var(std::uint64_t id) { return FunctionRepr(Node(DecVar{id})); }

FunctionRepr FunctionRepr::constant(Number number) { return FunctionRepr(Node(Constant{number})); }

FunctionRepr FunctionRepr::unary(ast::UnaryNumericOp op, FunctionRepr operand) {
  return FunctionRepr(Node(Unary{op, std::make_unique<FunctionRepr>(std::move(operand))}));
}

FunctionRepr FunctionRepr::non_assoc(NonAssocBinaryOp op, FunctionRepr lhs, FunctionRepr rhs) {
  return FunctionRepr(Node(NonAssocBinary{op, std::make_unique<FunctionRepr>(std::move(lhs)),
                                          std::make_unique<FunctionRepr>(std::move(rhs))}));
}

FunctionRepr FunctionRepr::assoc(AssocBinaryOp op, std::vector<FunctionRepr> terms) {
  support::check_invariant(!terms.empty(), "AssocOp term list must be non-empty");
  if (op != AssocBinaryOp::Add) return FunctionRepr(Node(AssocOp{op, std::move(terms)}));
  Sum chain;
  chain.terms.reserve(terms.size());
  for (auto& t : terms) sum_append(chain, std::move(t));
  return FunctionRepr(Node(std::move(chain)));
}

FunctionRepr FunctionRepr::sum(Sum chain) {
  support::check_invariant(!chain.terms.empty(), "Sum term list must be non-empty");
  return FunctionRepr(Node(std::move(chain)));
}
// Out of line: every file that moves a function would otherwise instantiate the variant's move.
FunctionRepr::FunctionRepr(FunctionRepr&&) noexcept = default;
FunctionRepr& FunctionRepr::operator=(FunctionRepr&& other) noexcept {
  if (this == &other) return *this;
  if (!owns_children(node_)) {
    node_ = std::move(other.node_);
    return *this;
  }
  // The old tree dies through the destructor's release, not through the variant's assignment
  // (which could also destroy `other` first, were it one of its children).
  FunctionRepr old(std::move(*this));
  node_ = std::move(other.node_);
  return *this;
}

namespace {

void release_with(FunctionDropQueue& queue, FunctionRepr::Node& node) {
  if (queue.depth >= kInPlaceDepth) {
    try {
      queue_children(queue.pending, node);
    } catch (const std::bad_alloc&) {
      // No memory to grow the queue: the children not queued die in place, recursively (a
      // destructor must not throw, or the process ends).
    }
    return;
  }
  ++queue.depth;
  node.emplace<FunctionRepr::DecVar>(FunctionRepr::DecVar{0});  // the children die here
  --queue.depth;
  if (queue.depth != 0 || queue.draining) return;
  queue.draining = true;
  while (!queue.pending.empty()) {
    FunctionRepr next = std::move(queue.pending.back());
    queue.pending.pop_back();
  }  // `next` dies at depth 0 again
  queue.draining = false;
}

// Every child is a variable or a constant: the node's teardown cannot go deep.
bool only_leaf_children(const FunctionRepr::Node& node) {
  if (auto* a = std::get_if<FunctionRepr::AssocOp>(&node)) {
    for (const auto& t : a->terms)
      if (has_children(t)) return false;
    return true;
  }
  if (auto* s = std::get_if<FunctionRepr::Sum>(&node)) {
    if (s->others)
      for (const auto& t : *s->others)
        if (has_children(t)) return false;
    return true;
  }
  if (auto* u = std::get_if<FunctionRepr::Unary>(&node)) return !has_children(*u->operand);
  const auto& b = std::get<FunctionRepr::NonAssocBinary>(node);
  return (!b.lhs || !has_children(*b.lhs)) && (!b.rhs || !has_children(*b.rhs));
}

}  // namespace

void FunctionRepr::release_children() {
  if (!owns_children(node_)) return;
  // The common small node (a coefficient times a variable, say) needs no teardown queue.
  if (only_leaf_children(node_)) {
    node_.emplace<DecVar>(DecVar{0});
    return;
  }
  support::with_drop_queue<FunctionDropQueue>(
      [&](FunctionDropQueue& queue) { release_with(queue, node_); });
}

FunctionRepr FunctionRepr::clone() const {
  if (has_children(*this) && copy_takes_more_than(*this, kFunctionCopyBytes)) {
    const std::uint64_t bound = copy_bound();
    if (bound == kFunctionCopyBytes || copy_takes_more_than(*this, bound)) refuse_copy(bound);
  }
  try {
    return ast::run_guarded([&] { return clone_at_depth(*this); });
  } catch (const support::OutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    // A copy under the bound can still meet the end of memory when the copies before it hold
    // the rest: the failure names the copy, as a refusal would.
    refuse_copy_without_room();
  }
}

std::string_view function_kind_name(const FunctionRepr& f) {
  constexpr std::array<std::string_view, 6> names = {
      "DecisionVar",           "Constant",
      "Unary operator",        "binary operator",
      "associative operation", "associative operation"};
  return names[static_cast<std::size_t>(f.kind())];
}

bool function_repr_eq(const FunctionRepr& a, const FunctionRepr& b) {
  using F = FunctionRepr;
  std::vector<std::pair<const F*, const F*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x->kind() != y->kind()) return false;
    switch (x->kind()) {
      case F::Kind::DecVar:
        if (x->dec_var_id() != y->dec_var_id()) return false;
        break;
      case F::Kind::Constant:
        if (!(x->number() == y->number())) return false;
        break;
      case F::Kind::Unary:
        if (x->unary_node().op != y->unary_node().op) return false;
        pending.emplace_back(x->unary_node().operand.get(), y->unary_node().operand.get());
        break;
      case F::Kind::NonAssocBinary: {
        const auto& p = x->non_assoc_node();
        const auto& q = y->non_assoc_node();
        if (p.op != q.op) return false;
        pending.emplace_back(p.rhs.get(), q.rhs.get());
        pending.emplace_back(p.lhs.get(), q.lhs.get());
        break;
      }
      case F::Kind::AssocOp: {
        const auto& p = x->assoc_op();
        const auto& q = y->assoc_op();
        if (p.op != q.op || p.terms.size() != q.terms.size()) return false;
        for (std::size_t i = p.terms.size(); i-- > 0;)
          pending.emplace_back(&p.terms[i], &q.terms[i]);
        break;
      }
      case F::Kind::Sum: {
        const auto& p = x->sum_node();
        const auto& q = y->sum_node();
        if (p.terms.size() != q.terms.size()) return false;
        for (std::size_t i = p.terms.size(); i-- > 0;) {
          const SumTerm& s = p.terms[i];
          const SumTerm& t = q.terms[i];
          if (s.shape != t.shape) return false;
          if (s.shape == SumTerm::Shape::Other) {
            pending.emplace_back(&other_sum_term(p, s), &other_sum_term(q, t));
            continue;
          }
          if (s.shape != SumTerm::Shape::Constant && s.index != t.index) return false;
          if (is_pair_shape(s.shape) && s.second != t.second) return false;
          if (s.shape != SumTerm::Shape::DecVar && s.shape != SumTerm::Shape::VarTimesVar &&
              !(s.number == t.number))
            return false;
        }
        break;
      }
    }
  }
  return true;
}

std::uint64_t hash_function_repr(const FunctionRepr& f, std::uint64_t seed) {
  using F = FunctionRepr;
  std::uint64_t h = seed;
  auto feed = [&h](std::uint64_t v) { h = support::hash_combine(h, v); };
  // Pre-order: a node's kind and fields, then its children in order.
  std::vector<const F*> pending{&f};
  while (!pending.empty()) {
    const F* x = pending.back();
    pending.pop_back();
    feed(static_cast<std::uint64_t>(x->kind()));
    switch (x->kind()) {
      case F::Kind::DecVar:
        feed(x->dec_var_id());
        break;
      case F::Kind::Constant:
        feed(numbers::number_hash_bits(x->number()));
        break;
      case F::Kind::Unary:
        feed(static_cast<std::uint64_t>(x->unary_node().op));
        pending.push_back(x->unary_node().operand.get());
        break;
      case F::Kind::NonAssocBinary:
        feed(static_cast<std::uint64_t>(x->non_assoc_node().op));
        pending.push_back(x->non_assoc_node().rhs.get());
        pending.push_back(x->non_assoc_node().lhs.get());
        break;
      case F::Kind::AssocOp: {
        const auto& a = x->assoc_op();
        feed(static_cast<std::uint64_t>(a.op));
        feed(a.terms.size());
        for (std::size_t i = a.terms.size(); i-- > 0;) pending.push_back(&a.terms[i]);
        break;
      }
      case F::Kind::Sum: {
        const auto& a = x->sum_node();
        feed(a.terms.size());
        for (const SumTerm& t : a.terms) {
          feed(static_cast<std::uint64_t>(t.shape));
          if (t.shape == SumTerm::Shape::Other) continue;  // fed below, after this record
          if (t.shape != SumTerm::Shape::Constant) feed(t.index);
          if (is_pair_shape(t.shape)) feed(t.second);
          if (t.shape != SumTerm::Shape::DecVar && t.shape != SumTerm::Shape::VarTimesVar)
            feed(numbers::number_hash_bits(t.number));
        }
        if (a.others)
          for (std::size_t i = a.others->size(); i-- > 0;) pending.push_back(&(*a.others)[i]);
        break;
      }
    }
  }
  return h;
}

}  // namespace bq::values
