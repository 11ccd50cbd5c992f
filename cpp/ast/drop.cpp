// Non-recursive teardown of expression trees and type terms. When a node dies, its child
// cells are moved onto a per-thread queue instead of being released inside the node's
// destructor; the outermost destructor then releases queued cells one by one. Each released
// cell may queue its own children, so the stack depth stays constant whatever the depth of
// the tree. Expressions and types share the queue: a type inside an expression (or a bound
// expression inside a type) is queued like any other child. Out of memory for the queue, a
// node's remaining children die in place, recursively; while an exception unwinds or an
// interrupt waits, all but the first few thousand cells die on another thread.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ast/expr.h"
#include "ast/stack_restart.h"
#include "ast/term_sum.h"
#include "ast/term_tree.h"
#include "support/background_release.h"
#include "support/main_thread.h"
#include "support/thread_drop_queue.h"
#include "support/user_waits.h"

namespace bq::ast {

namespace {

struct DropQueue {
  std::vector<std::shared_ptr<const void>> pending;
  bool draining = false;
};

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

// An exception unwinds through the release, or the user waits for it (support/user_waits.h: a
// signal answered by a poll before the stopped work's values die still counts): not the restart
// of a traversal on the large stack, which goes on on this thread at once (another thread
// freeing beside it would only contend for the allocator).
bool user_waits_for_the_release() {
  if (std::uncaught_exceptions() > 0) return !detail::restarting_on_large_stack();
  return support::user_waits_for_release();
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
            // A node moved from has no box to read its fields through, nor children.
            if constexpr (requires { n.spec.has_value(); }) {
              if (!n.spec.has_value()) return;
            }
            std::apply([&](const auto&... f) { (steal(as_mutable(f)), ...); }, n.fields());
          }
        },
        node);
  }
};

// The nodes a Python loop writes most (a product or a sum, a negation, a subscript, a
// comparison), written or typed and without metadata, release their children at once, inside
// their own teardown, down to kLevelsDyingInPlace levels below the outermost such node: a row
// `c * x[i] + x[i + 1] <= 1` dies without the queue and without a walk to decide it first (a
// walk asked each node for its children, and then each child died asking again). A child shared
// with another owner only counts down; a leaf dies on the spot. Past those levels, and for any
// other node, the children take the queue, so the stack grows by at most that many levels
// whatever the tree, and a chain built in a loop is released a few nodes per queued cell.
constexpr std::uint32_t kLevelsDyingInPlace = 4;

// How many levels of nodes releasing their children at once are on the stack of this thread.
constinit thread_local std::uint32_t levels_dying_in_place = 0;
// The main thread's, reached without the thread-local lookup (support/main_thread.h).
constinit std::uint32_t main_thread_levels_dying_in_place = 0;

inline std::uint32_t& this_threads_levels_dying_in_place() {
  return support::on_main_thread() ? main_thread_levels_dying_in_place : levels_dying_in_place;
}

// A written node with metadata goes with the queue. A typed node's type and evidence are cells
// of their own, shared with the typing's other nodes; what they hold dies through their own
// teardown.
inline bool without_metadata(const LaTeXMetadata& ext) { return ext.is_empty(); }
inline bool without_metadata(const TypedExt&) { return true; }

template <class P>
[[gnu::always_inline]] inline void release_now(ExprRef<P>& e) {
  if (e.get() != nullptr) std::move(e).release().reset();
}

// A cell's counts sit just before its value (allocate_shared puts them in the one block): its
// release reads them first. A list of written terms dies in a stream of cells no cache holds,
// and each child's counts wait for a read from memory: asked for together, the children of a
// node wait once. (A guess of the address: a prefetch never faults.)
template <class P>
[[gnu::always_inline]] inline void fetch_counts_ahead(const ExprRef<P>& e) {
  const char* value = reinterpret_cast<const char*>(e.get());
  if (value == nullptr) return;
  __builtin_prefetch(value - 2 * sizeof(void*), 1);
  __builtin_prefetch(value + sizeof(Located<AstExpr<P>>) - 1, 1);
}

// Releases the children of `node` here when it is of those kinds, without metadata; false, and
// nothing released, when it is not.
template <class P>
bool release_children_now(typename AstExpr<P>::Variant& node) {
  using E = AstExpr<P>;
  if (auto* b = std::get_if<typename E::OverloadedBinaryNumeric>(&node)) {
    if (!without_metadata(b->ext)) return false;
    fetch_counts_ahead<P>(b->lhs);
    fetch_counts_ahead<P>(b->rhs);
    release_now<P>(b->lhs);
    release_now<P>(b->rhs);
    return true;
  }
  if (auto* s = std::get_if<typename E::Subscript>(&node)) {
    if (!without_metadata(s->ext)) return false;
    for (const ExprRef<P>& index : s->subscripts.inner) fetch_counts_ahead<P>(index);
    release_now<P>(s->body);
    for (ExprRef<P>& index : s->subscripts.inner) release_now<P>(index);
    return true;
  }
  if (auto* c = std::get_if<typename E::OverloadedComparison>(&node)) {
    if (!without_metadata(c->comparison.ext)) return false;
    release_now<P>(c->comparison.lhs);
    release_now<P>(c->comparison.rhs);
    return true;
  }
  if (auto* u = std::get_if<typename E::OverloadedUnaryNumeric>(&node)) {
    if (!without_metadata(u->ext)) return false;
    release_now<P>(u->arg);
    return true;
  }
  return false;
}

template <class T>
bool shared_or_none(const std::shared_ptr<T>& cell) {
  return cell == nullptr || cell.use_count() > 1;
}

// A window of records or steps shared, or holding a store shared with other windows: releasing
// it frees at most the window.
template <class Window>
bool window_dies_alone(const std::shared_ptr<Window>& window) {
  return shared_or_none(window) || window->shares_store();
}

// A compact sum whose payload is shared, or holds only what is shared (the sum before a term
// added in a loop, `e = e + t`, shares its records and base with the sum after it; a spelling
// of `(t - e, e + t)[k]` dropped at once holds windows of the stores the one kept grew in):
// releasing it only counts down, or frees its payload and windows.
bool sum_dies_alone(const LatexExpr::TermSum& t) {
  if (!t.ext.is_empty()) return false;
  if (shared_or_none(t.sum)) return true;
  const TermSumNode<LatexPhase>& sum = *t.sum;
  return window_dies_alone(sum.records) && window_dies_alone(sum.steps) &&
         shared_or_none(sum.typed) && (!sum.base || dies_alone<LatexPhase>(*sum.base)) &&
         (!sum.list_ext || sum.list_ext->is_empty());
}

// Whether the children of `node` were released here, or need no queue.
template <class P>
bool children_released_in_place(typename AstExpr<P>::Variant& node) {
  if constexpr (std::is_same_v<P, LatexPhase>) {
    if (const auto* t = std::get_if<LatexExpr::TermSum>(&node)) return sum_dies_alone(*t);
  }
  std::uint32_t& levels = this_threads_levels_dying_in_place();
  if (levels >= kLevelsDyingInPlace) return false;
  ++levels;
  const bool released = release_children_now<P>(node);
  --levels;
  return released;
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
    if (children_released_in_place<P>(node)) return;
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
    // Each cell released from the queue starts its own levels of release in place: the queue is
    // released at most that many levels below the node that started it, and no deeper.
    std::uint32_t& levels = this_threads_levels_dying_in_place();
    const std::uint32_t levels_here = std::exchange(levels, 0);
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
    levels = levels_here;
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
