// Non-recursive teardown of expression trees. When a node dies, its child cells are moved
// onto a per-thread queue instead of being released inside the node's destructor; the
// outermost destructor then releases queued cells one by one. Each released cell may queue
// its own children, so the stack depth stays constant whatever the depth of the tree.
#include <memory>
#include <vector>

#include "ast/expr.h"

namespace bq::ast {

namespace {

struct DropQueue {
  bool draining = false;
  std::vector<std::shared_ptr<const void>> pending;
};

thread_local DropQueue drop_queue;

template <class P>
struct ChildStealer {
  std::vector<std::shared_ptr<const void>>& out;

  void steal(ExprRef<P>& e) {
    if (e.get() != nullptr) out.push_back(std::move(e).release());  // null once moved from
  }
  void steal(std::vector<ExprRef<P>>& v) {
    for (auto& e : v) steal(e);
  }
  void steal(std::optional<ExprRef<P>>& e) {
    if (e) steal(*e);
  }
  void steal(Located<SliceSpec<P>>& s) {
    steal(s.inner.start);
    steal(s.inner.stop);
    steal(s.inner.step);
  }
  void steal(Located<std::vector<ExprRef<P>>>& l) { steal(l.inner); }
  void steal(RangeSpec<P>& r) {
    std::visit(
        [&](auto& b) { std::apply([&](auto&... f) { (steal(as_mutable(f)), ...); }, b.fields()); },
        r.node);
  }
  void steal(Comparison<P>& c) {
    steal(c.lhs);
    steal(c.rhs);
  }
  void steal(DictEntries<P>& d) {
    for (auto& [key, value] : std::move(d).take_entries()) {
      steal(key);
      steal(value);
    }
  }
  // Names, literals, types, patterns, operators, extensions: released normally.
  template <class T>
  void steal(T&) {}

  template <class T>
  static T& as_mutable(const T& field) {
    // The node is under destruction: const no longer applies to it.
    return const_cast<T&>(field);
  }

  void steal_all(typename AstExpr<P>::Variant& node) {
    std::visit(
        [&](auto& n) {
          std::apply([&](const auto&... f) { (steal(as_mutable(f)), ...); }, n.fields());
        },
        node);
  }
};

}  // namespace

template <class P>
AstExpr<P>::~AstExpr() {
  DropQueue& queue = drop_queue;
  ChildStealer<P>{queue.pending}.steal_all(node);
  if (queue.draining) return;  // an outer destructor releases what was queued
  queue.draining = true;
  while (!queue.pending.empty()) {
    std::shared_ptr<const void> cell = std::move(queue.pending.back());
    queue.pending.pop_back();
    cell.reset();
  }
  queue.draining = false;
}

template AstExpr<LatexPhase>::~AstExpr();
template AstExpr<TypedPhase>::~AstExpr();
template AstExpr<PlainPhase>::~AstExpr();

}  // namespace bq::ast
