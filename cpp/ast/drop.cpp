// Non-recursive teardown of expression trees and type terms. When a node dies, its child
// cells are moved onto a per-thread queue instead of being released inside the node's
// destructor; the outermost destructor then releases queued cells one by one. Each released
// cell may queue its own children, so the stack depth stays constant whatever the depth of
// the tree. Expressions and types share the queue: a type inside an expression (or a bound
// expression inside a type) is queued like any other child. Out of memory for the queue, a
// node's remaining children die in place, recursively; while an exception unwinds or an
// interrupt waits, all but the first few thousand cells die on another thread.
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <variant>
#include <vector>

#include "ast/expr.h"
#include "ast/stack_restart.h"
#include "ast/term_sum.h"
#include "support/background_release.h"
#include "support/interrupt.h"
#include "support/main_thread.h"
#include "support/thread_drop_queue.h"

namespace bq::ast {

namespace {

struct DropQueue {
  std::vector<std::shared_ptr<const void>> pending;
  bool draining = false;
};

// How many threads release a queue at this moment. While none does, a dying node is not one
// released from a queue: a tree dropped on its own is told apart without the thread's queue.
// The count only saves work: a tree walked while its thread releases a queue would still die
// within the levels the walk allows.
std::atomic<int> queues_being_released{0};

// A tree dropped while an exception unwinds (Ctrl-C stopping a read or a compile of millions of
// nodes) would make the user wait for its release, a second and more, before the exception
// arrives; so would a tree dropped when Ctrl-C comes in the middle of its release (a destructor
// cannot throw to answer it), or one that a Python frame drops as the KeyboardInterrupt passes
// through it. Past this many cells released here, the rest of the queue then dies on a thread of
// its own (support/background_release.h). Cells are shared through atomic counts and hold
// nothing of the interpreter.
constexpr std::size_t kReleasedBeforeHandingOff = 4096;
// How often, in cells, a long release asks whether the user waits for it.
constexpr std::size_t kCellsBetweenQuestions = 256;

// An exception is on its way to the user, or the user asked to stop: not the restart of a
// traversal on the large stack, which goes on on this thread at once (another thread freeing
// beside it would only contend for the allocator).
bool user_waits_for_the_release() {
  if (std::uncaught_exceptions() > 0) return !detail::restarting_on_large_stack();
  if (support::on_release_thread()) return false;
  return support::interrupt_requested() || support::release_awaited();
}

// Leaves (names, literals) hold no child for the queue: they die on the spot, without reaching
// for the thread's queue.
template <class P, class Variant>
[[gnu::always_inline]] inline bool is_leaf(const Variant& node) {
  if constexpr (std::is_same_v<Variant, typename AstExpr<P>::Variant>) {
    using E = AstExpr<P>;
    return std::holds_alternative<typename E::FVar>(node) ||
           std::holds_alternative<typename E::BVar>(node) ||
           std::holds_alternative<typename E::IterCategoryLabels>(node) ||
           std::holds_alternative<typename E::CategoryLabelCount>(node) ||
           std::holds_alternative<typename E::Literal>(node);
  } else {
    return false;
  }
}

// A child that dies without a round through the queue: a leaf, or a cell shared with another
// owner (its count goes down, nothing dies). A count read as shared may reach zero meanwhile on
// another thread: that child then dies in place, its own children queued or dying as they decide.
// Asked of each child of each dying node: inlined where it is asked.
template <class P>
[[gnu::always_inline]] inline bool dies_alone(const ExprRef<P>& e) {
  return e.get() == nullptr || e.shared().use_count() > 1 || is_leaf<P>(e->inner.node);
}

template <class P>
struct ChildStealer {
  std::vector<std::shared_ptr<const void>>& out;

  void steal(ExprRef<P>& e) {
    if (e.get() == nullptr) return;  // null once moved from
    if (dies_alone(e)) {
      std::move(e).release().reset();
      return;
    }
    out.push_back(std::move(e).release());
  }
  void steal(TypeRef<P>& t) {
    if (t.get() != nullptr) out.push_back(std::move(t).release());
  }
  template <class T>
  void steal(std::vector<T>& v) {
    // A node of millions of children (a list of 10^6 labels) dying while the user waits: the
    // children go to another thread as they are, without a queue grown to hold each of them.
    if (v.size() > kReleasedBeforeHandingOff && user_waits_for_the_release()) {
      support::release_in_background(v);
      return;
    }
    for (auto& e : v) steal(e);
  }
  template <class T>
  void steal(std::optional<T>& e) {
    if (e) steal(*e);
  }
  void steal(DimSpec<P>& d) { steal(d.specified); }
  void steal(TensorSpec<P>& s) {
    steal(s.shape);
    steal(s.element);
  }
  void steal(JaggedSpec<P>& s) {
    steal(s.shape);
    steal(s.element);
  }
  void steal(Located<SliceSpec<P>>& s) {
    steal(s.inner.start);
    steal(s.inner.stop);
    steal(s.inner.step);
  }
  void steal(Located<SubscriptItems<P>>& l) {
    for (ExprRef<P>& e : l.inner) steal(e);
  }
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
  // Names, literals, patterns, operators, extensions: released normally (a type among them
  // queues its own children when it dies).
  template <class T>
  void steal(T&) {}

  template <class T>
  static T& as_mutable(const T& field) {
    // The node is under destruction: const no longer applies to it.
    return const_cast<T&>(field);
  }

  template <class Variant>
  void steal_all(Variant& node) {
    std::visit(
        [&](auto& n) {
          if constexpr (requires { n.sum; }) {
            // A compact sum: its records and base go with its payload.
            if (n.sum != nullptr) out.push_back(std::move(as_mutable(n.sum)));
          } else if constexpr (requires { n.texts; }) {
            // A compact list of texts: its texts go with its payload.
            if (n.texts != nullptr) out.push_back(std::move(as_mutable(n.texts)));
          } else {
            std::apply([&](const auto&... f) { (steal(as_mutable(f)), ...); }, n.fields());
          }
        },
        node);
  }
};

// The nodes a Python loop writes most (a product or a sum, a negation, a subscript, a
// comparison), written or typed, die without the queue when each child dies alone, or is, one
// level down, such a node whose own children die alone (it dies in place, and they with it).
// `c * x[i]` holds a literal and an element subscripted by literals: it needs no queue. A tree
// dropped on its own, not from the queue, also dies in place when the nodes below it that do
// not die alone are few and all of those kinds: `c * x[i] + x[i + 1]` holds a product and two
// elements. Each of those dies in its parent's destructor, so the stack grows by at most that
// many levels. Any other node takes the queue; a node released from the queue is not walked
// again (a chain built in a loop is released node by node).

// How many nodes below a tree dropped on its own may die in place with it: a row of a few terms.
constexpr int kNodesDyingInPlace = 6;

// A written node with metadata goes with the queue. A typed node's type and evidence are cells
// of their own, shared with the typing's other nodes; what they hold dies through their own
// teardown.
inline bool without_metadata(const LaTeXMetadata& ext) { return ext.is_empty(); }
inline bool without_metadata(const TypedExt&) { return true; }

// Whether `node` is of those kinds, without metadata, and `child` holds for each child.
template <class P, class Child>
inline bool children_all(const typename AstExpr<P>::Variant& node, Child&& child) {
  using E = AstExpr<P>;
  if (const auto* b = std::get_if<typename E::OverloadedBinaryNumeric>(&node))
    return without_metadata(b->ext) && child(b->lhs) && child(b->rhs);
  if (const auto* s = std::get_if<typename E::Subscript>(&node)) {
    if (!without_metadata(s->ext) || !child(s->body)) return false;
    for (const ExprRef<P>& index : s->subscripts.inner)
      if (!child(index)) return false;
    return true;
  }
  if (const auto* u = std::get_if<typename E::OverloadedUnaryNumeric>(&node))
    return without_metadata(u->ext) && child(u->arg);
  if (const auto* c = std::get_if<typename E::OverloadedComparison>(&node))
    return without_metadata(c->comparison.ext) && child(c->comparison.lhs) &&
           child(c->comparison.rhs);
  return false;
}

// The nodes below a dropped tree that a walk found to die in place with it, each taken off the
// list when its own teardown begins: it dies in place without being asked again (a row's nodes
// would each walk what is below them once more). A listed node is held by its dying parent alone,
// so it dies within the tree's teardown, on this thread. A walk that finds no room lists nothing.
struct NodesDyingInPlace {
  static constexpr int kCapacity = 2 * kNodesDyingInPlace;
  const void* nodes[kCapacity];
  int count;

  bool take(const void* node) {
    for (int k = count; k-- > 0;) {
      if (nodes[k] == node) {
        nodes[k] = nodes[--count];
        return true;
      }
    }
    return false;
  }
};
constinit thread_local NodesDyingInPlace nodes_dying_in_place{};
// The main thread's, reached without the thread-local lookup (support/main_thread.h).
constinit NodesDyingInPlace main_thread_nodes_dying_in_place{};

// Whether every node below `root` dies alone or, one of at most kNodesDyingInPlace, is of those
// kinds; those are listed in `listed` when there is room. Walked with a stack of its own: the
// walk asks no more than that many nodes for theirs.
template <class P>
bool dies_in_place(const typename AstExpr<P>::Variant& root, NodesDyingInPlace& listed) {
  const typename AstExpr<P>::Variant* walked[kNodesDyingInPlace + 1];
  int pending = 0;
  int count = 0;
  walked[count++] = &root;
  auto child = [&](const ExprRef<P>& e) {
    if (dies_alone(e)) return true;
    if (count == kNodesDyingInPlace + 1) return false;
    walked[count++] = &e->inner.node;
    return true;
  };
  // The nodes from `pending` on are still to be asked for their children.
  while (pending < count)
    if (!children_all<P>(*walked[pending++], child)) return false;
  if (listed.count + count - 1 <= NodesDyingInPlace::kCapacity) {
    for (int k = 1; k < count; ++k) listed.nodes[listed.count++] = walked[k];
  }
  return true;
}

template <class T>
bool shared_or_none(const std::shared_ptr<T>& cell) {
  return cell == nullptr || cell.use_count() > 1;
}

// A compact sum whose payload is shared, or holds only what is shared (the sum before a term
// added in a loop, `e = e + t`, shares its records and base with the sum after it): releasing
// it only counts down.
bool sum_dies_alone(const LatexExpr::TermSum& t) {
  if (!t.ext.is_empty()) return false;
  if (shared_or_none(t.sum)) return true;
  const TermSumNode<LatexPhase>& sum = *t.sum;
  return shared_or_none(sum.records) && shared_or_none(sum.steps) && shared_or_none(sum.typed) &&
         (!sum.base || dies_alone<LatexPhase>(*sum.base)) &&
         (!sum.list_ext || sum.list_ext->is_empty());
}

template <class P>
bool children_die_at_once(const typename AstExpr<P>::Variant& node) {
  if constexpr (std::is_same_v<P, LatexPhase>) {
    if (const auto* t = std::get_if<LatexExpr::TermSum>(&node)) return sum_dies_alone(*t);
  }
  return children_all<P>(node, [](const ExprRef<P>& e) {
    return dies_alone(e) ||
           children_all<P>(e->inner.node, [](const ExprRef<P>& g) { return dies_alone(g); });
  });
}

// The written and typed trees, whose teardown may skip the queue.
template <class P, class Variant>
constexpr bool kMayDieInPlace =
    std::is_same_v<Variant, typename AstExpr<P>::Variant> && !std::is_same_v<P, PlainPhase>;

// Queues the children of a dying node; the outermost destructor releases the queue.
template <class P, class Variant>
void drop_children(Variant& node) {
  if (is_leaf<P>(node)) return;
  if constexpr (kMayDieInPlace<P, Variant>) {
    NodesDyingInPlace& listed =
        support::on_main_thread() ? main_thread_nodes_dying_in_place : nodes_dying_in_place;
    if (listed.count > 0 && listed.take(&node)) return;
    if (children_die_at_once<P>(node)) return;
    // Past those, only a tree dropped on its own is walked: a chain released from a queue node
    // by node is not walked again at each node. While another thread releases a queue, this
    // thread's trees are not walked either.
    if (queues_being_released.load(std::memory_order_relaxed) == 0 &&
        dies_in_place<P>(node, listed))
      return;
  }
  support::with_drop_queue<DropQueue>([&](DropQueue& queue) {
    try {
      ChildStealer<P>{queue.pending}.steal_all(node);
    } catch (const std::bad_alloc&) {
      // No memory to grow the queue: the children not queued die in place, through the
      // node's own destructor (a destructor must not throw, or the process ends).
    }
    if (queue.draining) return;  // an outer destructor releases what is queued
    queue.draining = true;
    queues_being_released.fetch_add(1, std::memory_order_relaxed);
    std::size_t released = 0;
    bool handed_off = false;
    while (!queue.pending.empty()) {
      // Asked again and again past the first few thousand cells: an interrupt may come at any
      // point of a release of millions of cells.
      if (++released > kReleasedBeforeHandingOff && !handed_off &&
          released % kCellsBetweenQuestions == 0 && user_waits_for_the_release()) {
        handed_off = true;  // tried once: without a thread, the rest dies here after all
        std::vector<std::shared_ptr<const void>> rest;
        rest.swap(queue.pending);
        support::release_in_background(rest);
        rest.swap(queue.pending);
        continue;
      }
      std::shared_ptr<const void> cell = std::move(queue.pending.back());
      queue.pending.pop_back();
      cell.reset();
    }
    queues_being_released.fetch_sub(1, std::memory_order_relaxed);
    queue.draining = false;
  });
}

}  // namespace

template <class P>
AstExpr<P>::~AstExpr() {
  drop_children<P>(node);
}

template <class P>
Type<P>::~Type() {
  drop_children<P>(node);
}

template AstExpr<LatexPhase>::~AstExpr();
template AstExpr<TypedPhase>::~AstExpr();
template AstExpr<PlainPhase>::~AstExpr();
template Type<LatexPhase>::~Type();
template Type<TypedPhase>::~Type();
template Type<PlainPhase>::~Type();

}  // namespace bq::ast
