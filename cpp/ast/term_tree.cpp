// Building compact trees (term_tree.h) from the additions the Python API writes.
#include "ast/term_tree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "ast/cell_pool.h"
#include "ast/plain_term_templates.h"
#include "ast/small_list.h"
#include "ast/term_sum.h"
#include "ast/term_sum_builder.h"
#include "ast/written_terms.h"
#include "support/fast_roads.h"
#include "support/main_thread.h"

namespace bq::ast {

namespace {

// `T(args...)` in a shared block of the thread's pool (cell_pool.h): the pairs of a list make a
// compact tree, its steps and windows of it at every addition of a level and drop them a level
// later by the thousand, a heap block each otherwise, each given back to the heap's bins cold.
template <class T, class... Args>
std::shared_ptr<T> pooled_shared(Args&&... args) {
  return std::allocate_shared<T>(CellAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace

TermSteps::TermSteps() : store_(pooled_shared<Store>()) {}

std::uint32_t TermSteps::addition_for(const Located<BinaryNumericOp>& op, const SrcSpan& node_span,
                                      const LaTeXMetadata& node_ext) {
  SharedItems<TermAddition>& additions = store_->additions;
  const auto count = static_cast<std::uint32_t>(additions.size());
  for (std::uint32_t k = 0; k < count && k < kTemplatesSearched; ++k) {
    const std::uint32_t id = count - 1 - k;
    const TermAddition& known = additions[id];
    if (known.op.inner == op.inner && written::same_cell(known.op.src_span, op.src_span) &&
        written::same_cell(known.node_span, node_span) && known.node_ext == node_ext)
      return id;
  }
  additions.push_back(TermAddition{op, node_span, node_ext});
  return count;
}

// The wraps of a store chained by fingerprint: a chain scaled by a factor that repeats only
// after many levels (`e = (t - e) * (1 + (i % 1000) * 1e-7)`) finds its wrap again however far
// back, and one scaled by a new factor at every level tells it new at once, without a scan.
struct TermSteps::WrapIndex {
  // 1 + the latest id whose fingerprint falls in each bucket (0: none); a power of two in
  // size, at least twice the ids indexed.
  std::vector<std::uint32_t> latest;
  // 1 + the id before each one in its bucket (0: none).
  std::vector<std::uint32_t> earlier;
};

TermSteps::Store::Store() = default;
TermSteps::Store::~Store() = default;

namespace {

// Stores with fewer wraps than this are scanned: most trees hold a wrap or two.
constexpr std::uint32_t kIndexedWraps = 32;

std::size_t wrap_bucket_of(std::uint64_t fingerprint, int bucket_bits) {
  return static_cast<std::size_t>((fingerprint * 0x9e3779b97f4a7c15ULL) >> (64 - bucket_bits));
}

// The latest id of the first `count` whose wrap `same` tells, or `count`: every fingerprint
// read, the latest first.
template <class Same>
std::uint32_t latest_scanned(const SharedItems<TermWrap>& wraps, const std::uint64_t* fingerprints,
                             std::uint32_t count, std::uint64_t fingerprint, const Same& same) {
  for (std::uint32_t end = count; end > 0;) {
    const std::uint32_t id = last_with_fingerprint(fingerprints, 0, end, fingerprint);
    if (id == end) break;
    if (same(wraps[id])) return id;
    end = id;
  }
  return count;
}

}  // namespace

template <class Same, class Make>
std::uint32_t TermSteps::found_or_added_wrap(std::uint64_t fingerprint, const Same& same,
                                             const Make& make) {
  SharedItems<TermWrap>& wraps = store_->wraps;
  std::vector<std::uint64_t>& fingerprints = store_->wrap_fingerprints;
  const auto count = static_cast<std::uint32_t>(wraps.size());
  std::unique_ptr<WrapIndex>& index = store_->wrap_index;
  if (count < kIndexedWraps || support::general_road_only()) {
    const std::uint32_t id = latest_scanned(wraps, fingerprints.data(), count, fingerprint, same);
    if (id != count) return id;
  } else {
    // Made again when it misses some ids (a copy's, or those added on the general road) or
    // fills up.
    if (index == nullptr || index->earlier.size() != count || count + 1 > index->latest.size()) {
      // Every id indexed again, in a table at least twice as wide: a constant a wrap, amortized.
      if (index == nullptr) index = std::make_unique<WrapIndex>();
      const std::size_t buckets = std::bit_ceil(2 * std::size_t{count + 1});
      index->latest.assign(buckets, 0);
      index->earlier.resize(count);
      const int bits = std::countr_zero(buckets);
      for (std::uint32_t id = 0; id < count; ++id) {
        std::uint32_t& latest = index->latest[wrap_bucket_of(fingerprints[id], bits)];
        index->earlier[id] = latest;
        latest = id + 1;
      }
    }
    const int bits = std::countr_zero(index->latest.size());
    std::uint32_t& latest = index->latest[wrap_bucket_of(fingerprint, bits)];
    for (std::uint32_t next = latest; next != 0; next = index->earlier[next - 1]) {
      const std::uint32_t id = next - 1;
      if (fingerprints[id] == fingerprint && same(wraps[id])) return id;
    }
    index->earlier.push_back(latest);
    latest = count + 1;
  }
  wraps.push_back(make());
  fingerprints.push_back(fingerprint);
  return count;
}

std::uint32_t TermSteps::wrap_for(const TermWrap& w) {
  return found_or_added_wrap(
      wrap_fingerprint(w), [&](const TermWrap& known) { return same_wrap(known, w); },
      [&]() -> const TermWrap& { return w; });
}

std::uint32_t TermSteps::wrap_for(const WrapParts& parts) {
  return found_or_added_wrap(
      wrap_fingerprint(parts), [&](const TermWrap& known) { return same_wrap(known, parts); },
      [&] { return wrap_made_of(parts); });
}

bool tree_wraps_enabled() {
  static const bool enabled = [] {
    const char* setting = std::getenv("BQ_TREE_WRAPS");
    return setting == nullptr || std::strcmp(setting, "0") != 0;
  }();
  return enabled;
}

bool TermSteps::keep_window_only(std::size_t count) {
  if (store_.use_count() != 1) return false;
  std::atomic_thread_fence(std::memory_order_acquire);  // as TermRecords::keep_window_only
  return store_->steps.keep_only(first_, first_ + static_cast<std::ptrdiff_t>(count));
}

std::shared_ptr<TermSteps> TermSteps::copy_prefix(std::size_t count) const {
  auto copy = pooled_shared<TermSteps>();
  copy->store_->additions = store_->additions;
  copy->store_->wraps = store_->wraps;
  copy->store_->wrap_fingerprints = store_->wrap_fingerprints;
  store_->steps.for_each_stretch(first_, count, [&](std::span<const std::uint32_t> steps) {
    copy->store_->steps.append(steps);
  });
  return copy;
}

std::shared_ptr<TermSteps> TermSteps::window_from(std::size_t step) const {
  auto window = pooled_shared<TermSteps>(*this);
  window->first_ += static_cast<std::ptrdiff_t>(step);
  return window;
}

namespace {

// Whether ids renumbered by `ids` stay what they are.
bool keeps_ids(std::span<const std::uint32_t> ids) {
  for (std::size_t k = 0; k < ids.size(); ++k)
    if (ids[k] != k) return false;
  return true;
}

std::uint32_t renumbered_step(std::uint32_t step, std::span<const std::uint32_t> ids,
                              std::span<const std::uint32_t> wrap_ids) {
  if (step == TermSteps::kTerm) return step;
  if (TermSteps::is_wrap(step)) return TermSteps::kWrap + wrap_ids[step - TermSteps::kWrap];
  return ids[step - 1] + 1;
}

}  // namespace

void TermSteps::append_steps_of(const TermSteps& from, std::size_t count,
                                std::span<const std::uint32_t> ids,
                                std::span<const std::uint32_t> wrap_ids) {
  // Steps whose additions and wraps keep their ids (a tree of pairs added to another written at
  // the same places) are appended as they are.
  if (keeps_ids(ids) && keeps_ids(wrap_ids) && !support::general_road_only()) {
    from.store_->steps.for_each_stretch(
        from.first_, count,
        [&](std::span<const std::uint32_t> steps) { store_->steps.append(steps); });
    return;
  }
  // Else a stretch at a time through a small buffer, the additions renumbered on the way.
  constexpr std::size_t kBatch = 256;
  std::array<std::uint32_t, kBatch> batch;
  from.store_->steps.for_each_stretch(
      from.first_, count, [&](std::span<const std::uint32_t> steps) {
        while (!steps.empty()) {
          const std::size_t take = std::min(steps.size(), kBatch);
          for (std::size_t k = 0; k < take; ++k)
            batch[k] = renumbered_step(steps[k], ids, wrap_ids);
          store_->steps.append(std::span<const std::uint32_t>(batch.data(), take));
          steps = steps.subspan(take);
        }
      });
}

void TermSteps::prepend_steps_of(const TermSteps& from, std::size_t count,
                                 std::span<const std::uint32_t> ids,
                                 std::span<const std::uint32_t> wrap_ids) {
  // From the last to the first, each read before anything is pushed (`from` may be this store).
  for (std::size_t k = count; k-- > 0;) {
    const std::uint32_t step = from.at(k);
    store_->steps.push_front(renumbered_step(step, ids, wrap_ids));
  }
  first_ -= static_cast<std::ptrdiff_t>(count);
}

namespace {

using L = LatexExpr;
using LRef = ExprRef<LatexPhase>;
using Tree = TermSumNode<LatexPhase>;

// The compact tree `e` is, when its root keeps the metadata its last step does (a root given
// metadata of its own would become an addition whose metadata no step keeps).
const Tree* compact_tree(const LRef& e) {
  const auto* node = e->inner.get_if<L::TermSum>();
  if (node == nullptr || node->sum->form != TermSumForm::Tree) return nullptr;
  const Tree& tree = *node->sum;
  const TermSteps& steps = *tree.steps;
  if (!(node->ext == steps.addition(steps.at(tree.step_count - 1) - 1).node_ext)) return nullptr;
  return &tree;
}

// A tree of additions of terms as written, in the order of a walk of its steps.
struct WrittenStep {
  const LRef* node;  // a term, an addition or a wrap around the operand before it
  TermShape shape;
  TermValues values;
  bool term;
  bool wrap = false;  // `node` is a wrap (wrap_of), kept trivial to copy and drop
  // A term read as written as this term (same_term holds), the side's term before it.
  const LRef* written_as = nullptr;
};

// Whether the steps of two operands tell them apart as no two equal operands could be: other
// numbers of steps or kinds, or two terms of one shape with other values (the coefficients as
// numbers, so that 0.0 and -0.0 are not told apart here). A test before comparing their nodes.
bool steps_tell_apart(std::span<const WrittenStep> a, std::span<const WrittenStep> b) {
  if (a.size() != b.size()) return true;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].term != b[k].term) return true;
    if (!a[k].term || !(a[k].shape == b[k].shape)) continue;
    const TermShape& shape = a[k].shape;
    const TermValues& va = a[k].values;
    const TermValues& vb = b[k].values;
    if (has_coefficient(shape.form) &&
        (shape.float_coefficient ? va.float_coefficient() != vb.float_coefficient()
                                 : va.coefficient != vb.coefficient))
      return true;
    for (std::size_t i = 0; i < shape.index_count; ++i)
      if (va.indices[i] != vb.indices[i]) return true;
  }
  return false;
}

// How many nodes read_written may read: twice kMinTermSumLength terms and additions, and as many
// wraps besides (a negation or scaling at every level, `-(t + e)` in a loop, doubles the nodes of
// the levels it wraps), so that a long tree of other operands is never walked.
struct WrittenBudget {
  static constexpr std::size_t kNodes = 2 * kMinTermSumLength;
  static constexpr std::size_t kWraps = 2 * kMinTermSumLength;
  std::size_t nodes = 0;
  std::size_t wraps = 0;
};

// The one compact tree among the operands of written additions and wraps (a tree those were
// written around, the nodes kept while its stores were shared): the tree, and how many of the
// written steps come before it in a walk.
struct FramedTree {
  const Tree* tree = nullptr;
  std::size_t at = 0;
};

// The term read last among `steps`, when only a few additions follow it (the pairs of a list,
// whose terms are mostly written alike, are read a term after a few additions): a model to read
// the next term as. None on the general road, which reads each term on its own.
const WrittenStep* last_term_step(const std::vector<WrittenStep>& steps) {
  constexpr std::size_t kSearched = 8;
  if (support::general_road_only()) return nullptr;
  for (std::size_t k = steps.size(); k > 0 && steps.size() - k < kSearched; --k) {
    const WrittenStep& step = steps[k - 1];
    if (step.wrap) return nullptr;
    if (step.term) return &step;
  }
  return nullptr;
}

// The steps of `e` when it is a term or additions of terms, kMinTermSumLength terms at most, no
// addition of two equal operands among them (the general evaluation doubles an operand added to
// itself), maybe under wraps, and, given `frame`, one compact tree among the operands; false
// otherwise, after reading no more than `budget` allows.
bool read_written(const LRef& e, std::vector<WrittenStep>& out, std::size_t& terms,
                  WrittenBudget& budget, FramedTree* frame = nullptr) {
  // An addition is no term (a term is a literal, an element or a product).
  const auto* add = e->inner.get_if<L::OverloadedBinaryNumeric>();
  if (add != nullptr && written::additive(add->operator_.inner)) {
    if (++budget.nodes > WrittenBudget::kNodes) return false;
    const std::size_t left = out.size();
    if (!read_written(add->lhs, out, terms, budget, frame)) return false;
    const std::size_t right = out.size();
    if (!read_written(add->rhs, out, terms, budget, frame)) return false;
    const std::span<const WrittenStep> steps(out);
    if (!steps_tell_apart(steps.subspan(left, right - left), steps.subspan(right)) &&
        add->lhs->inner == add->rhs->inner)
      return false;
    out.emplace_back(&e, TermShape{}, TermValues{}, false);
    return true;
  }
  const WrittenStep* model = last_term_step(out);
  // Every form compares the roots' spans: a product's first, a one-leaf term's last, as its
  // leaf. So a one-leaf term written at another place than the model (the second term of
  // `x[i] - x[i + 1]`) is told apart here at once.
  if (model != nullptr &&
      (model->shape.form == TermForm::Element || model->shape.form == TermForm::Constant) &&
      e.get() != model->node->get() && e->src_span.get_if() != (*model->node)->src_span.get_if())
    model = nullptr;
  if (model != nullptr) {
    // Read in place, the step dropped when the term is not written as the model.
    const LRef* model_node = model->node;
    const TermShape model_shape = model->shape;
    WrittenStep& read = out.emplace_back(&e, model_shape, TermValues{}, true);
    if (written::read_written_as(e, *model_node, model_shape, read.values)) {
      read.written_as = model_node;
      return ++budget.nodes <= WrittenBudget::kNodes && ++terms <= kMinTermSumLength;
    }
    out.pop_back();
  }
  WrittenStep step{&e, {}, {}, true};
  const std::optional<TermShape> shape = written::read_term(e, step.values);
  if (!shape && tree_wraps_enabled()) {
    if (const LRef* operand = wrapped_operand(e)) {
      if (++budget.wraps > WrittenBudget::kWraps) return false;
      if (!read_written(*operand, out, terms, budget, frame)) return false;
      out.push_back({&e, {}, {}, false, true});
      return true;
    }
  }
  if (++budget.nodes > WrittenBudget::kNodes) return false;
  if (!shape && frame != nullptr && frame->tree == nullptr) {
    if (const Tree* tree = compact_tree(e)) {
      *frame = {tree, out.size()};
      return true;
    }
  }
  if (!shape || ++terms > kMinTermSumLength) return false;
  step.shape = *shape;
  out.push_back(step);
  return true;
}

bool same_values(const TermValues& a, const TermValues& b, const TermShape& shape) {
  if (a.coefficient != b.coefficient) return false;
  for (std::size_t k = 0; k < shape.index_count; ++k)
    if (a.indices[k] != b.indices[k]) return false;
  return true;
}

bool same_addition(const TermAddition& a, const TermAddition& b) {
  return a.op.inner == b.op.inner && written::same_cell(a.op.src_span, b.op.src_span) &&
         written::same_cell(a.node_span, b.node_span) && a.node_ext == b.node_ext;
}

// Two compact trees written alike: their records' values and terms, and their additions, at the
// same places of the user's code (their roots at their nodes' own).
bool trees_written_alike(const Tree& a, const Tree& b) {
  if (a.count != b.count || a.step_count != b.step_count) return false;
  TermRecords::Reader ra(*a.records, a.count), rb(*b.records, b.count);
  TermValues va, vb;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> alike;  // pairs of templates
  while (ra.next(va) && rb.next(vb)) {
    const TermTemplate& ta = a.records->template_at(va.template_id);
    const TermTemplate& tb = b.records->template_at(vb.template_id);
    if (!(ta.shape == tb.shape) || !same_values(va, vb, ta.shape)) return false;
    const std::pair ids{va.template_id, vb.template_id};
    if (std::find(alike.begin(), alike.end(), ids) != alike.end()) continue;
    if (!written::same_term(ta.term, tb.term, ta.shape)) return false;
    alike.push_back(ids);
  }
  for (std::size_t k = 0; k + 1 < a.step_count; ++k) {
    const std::uint32_t x = a.steps->at(k), y = b.steps->at(k);
    if ((x == TermSteps::kTerm) != (y == TermSteps::kTerm) ||
        TermSteps::is_wrap(x) != TermSteps::is_wrap(y))
      return false;
    if (x == TermSteps::kTerm) continue;
    if (TermSteps::is_wrap(x)) {
      if (!same_wrap(a.steps->wrap(x - TermSteps::kWrap), b.steps->wrap(y - TermSteps::kWrap)))
        return false;
      continue;
    }
    if (!same_addition(a.steps->addition(x - 1), b.steps->addition(y - 1))) return false;
  }
  return true;
}

// A pair of nodes written_alike has yet to compare. The pairs of a list are summed at one
// place, so that every addition of them walks its operands: the stack keeps the few a small
// sum's walk holds in place (SmallList), those past them on the heap.
struct PendingPair {
  const LRef* a;
  const LRef* b;
};
constexpr std::size_t kPendingPairsInPlace = 32;

// Whether two numeric literals differ in kind or in bits (any NaN among them reads as no term's
// coefficient); false when either is no integer or float literal.
bool literals_differ(const LRef& a, const LRef& b) {
  using Value = LiteralValue<LatexPhase>;
  const auto* x = a->inner.get_if<L::Literal>();
  const auto* y = b->inner.get_if<L::Literal>();
  if (x == nullptr || y == nullptr) return false;
  const Value& vx = x->literal.inner;
  const Value& vy = y->literal.inner;
  const auto* ix = vx.get_if<Value::Integer>();
  const auto* iy = vy.get_if<Value::Integer>();
  const auto* fx = vx.get_if<Value::Float>();
  const auto* fy = vy.get_if<Value::Float>();
  if ((ix == nullptr && fx == nullptr) || (iy == nullptr && fy == nullptr)) return false;
  if (ix != nullptr && iy != nullptr) return ix->value.inner != iy->value.inner;
  if (fx != nullptr && fy != nullptr)
    return std::bit_cast<std::uint64_t>(fx->value.inner) !=
           std::bit_cast<std::uint64_t>(fy->value.inner);
  return true;  // an integer and a float
}

// Whether two elements subscripted at the same positions by integer literals of other values.
bool subscripts_differ(const LRef& a, const LRef& b) {
  const auto* x = a->inner.get_if<L::Subscript>();
  const auto* y = b->inner.get_if<L::Subscript>();
  if (x == nullptr || y == nullptr) return false;
  const auto& ix = x->subscripts.inner;
  const auto& iy = y->subscripts.inner;
  for (std::size_t k = 0; k < ix.size() && k < iy.size(); ++k)
    if (literals_differ(ix[k], iy[k])) return true;
  return false;
}

// The kind and bits of an integer or float literal, as literals_differ tells them apart.
std::optional<std::uint64_t> literal_key(const LRef& e) {
  using Value = LiteralValue<LatexPhase>;
  const auto* literal = e->inner.get_if<L::Literal>();
  if (literal == nullptr) return std::nullopt;
  const Value& value = literal->literal.inner;
  if (const auto* i = value.get_if<Value::Integer>())
    return static_cast<std::uint64_t>(i->value.inner) * 0x9e3779b97f4a7c15ULL;
  if (const auto* f = value.get_if<Value::Float>())
    return std::bit_cast<std::uint64_t>(f->value.inner) * 0x9e3779b97f4a7c15ULL + 1;
  return std::nullopt;
}

std::uint64_t mixed(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

// A fingerprint of the literals of `x[i]` or `c * x[i]` (integer or float literals at every
// position and as the coefficient), of its form and its number of positions; 0 for any other
// operand. Two such terms of one form and as many positions whose fingerprints differ differ in
// a literal that leaves_tell_apart compares; two of other forms or other numbers of positions
// are read as terms of other shapes.
std::uint32_t term_literals_fingerprint(const LRef& e) {
  std::uint64_t h = 1;
  const LRef* element = &e;
  if (const auto* mul = e->inner.get_if<L::OverloadedBinaryNumeric>()) {
    if (mul->operator_.inner != BinaryNumericOp::Mul) return 0;
    const std::optional<std::uint64_t> coefficient = literal_key(mul->lhs);
    if (!coefficient) return 0;
    h = mixed(2, *coefficient);
    element = &mul->rhs;
  }
  const auto* subscript = (*element)->inner.get_if<L::Subscript>();
  if (subscript == nullptr) return 0;
  const auto& indices = subscript->subscripts.inner;
  h = mixed(h, indices.size());
  for (const LRef& index : indices) {
    const std::optional<std::uint64_t> key = literal_key(index);
    if (!key) return 0;
    h = mixed(h, *key);
  }
  const auto folded = static_cast<std::uint32_t>(h ^ (h >> 32));
  return folded == 0 ? 1 : folded;
}

// The fingerprint of the leftmost operand of `e`, an addition's left side: a term's, or that a
// counted addition keeps; 0 for any other.
std::uint32_t leftmost_term_fingerprint(const LRef& e) {
  if (const auto* add = e->inner.get_if<L::OverloadedBinaryNumeric>();
      add != nullptr && written::additive(add->operator_.inner))
    return add->operands.known() && add->operands.readable() ? add->operands.first_term() : 0;
  return term_literals_fingerprint(e);
}

// Whether two additions keep fingerprints of their leftmost operands that differ: written_alike
// walks down their left operands to those first, and leaves_tell_apart tells them apart there
// (or they are no terms of one shape), unless a pair on the way is one cell, whose leftmost
// operands are one.
bool first_terms_differ(const LRef& a, const LRef& b) {
  const auto* x = a->inner.get_if<L::OverloadedBinaryNumeric>();
  const auto* y = b->inner.get_if<L::OverloadedBinaryNumeric>();
  if (x == nullptr || y == nullptr || !written::additive(x->operator_.inner) ||
      !written::additive(y->operator_.inner))
    return false;
  const std::uint32_t fx = leftmost_term_fingerprint(a), fy = leftmost_term_fingerprint(b);
  return fx != 0 && fy != 0 && fx != fy;
}

// Whether a literal tells two operands apart before they are read: literals (or elements'
// integer subscripts) of other values, themselves or the operands of two binary nodes. No two
// operands written alike hold such leaves, since written_alike compares every pair of leaves
// (any term's among them, its coefficient and positions), and most terms of a list's pairs
// differ there; a test, like steps_tell_apart, that spares reading the terms.
bool leaves_tell_apart(const LRef& a, const LRef& b) {
  if (literals_differ(a, b) || subscripts_differ(a, b) || first_terms_differ(a, b)) return true;
  const auto* x = a->inner.get_if<L::OverloadedBinaryNumeric>();
  const auto* y = b->inner.get_if<L::OverloadedBinaryNumeric>();
  if (x == nullptr || y == nullptr) return false;
  return literals_differ(x->lhs, y->lhs) || literals_differ(x->rhs, y->rhs) ||
         subscripts_differ(x->lhs, y->lhs) || subscripts_differ(x->rhs, y->rhs);
}

// The walk of written_alike, past its first test (out of line: its stack of pending pairs is
// not set up for operands told apart at once).
[[gnu::noinline]] bool written_alike_walked(const LRef& lhs, const LRef& rhs) {
  SmallList<PendingPair, kPendingPairsInPlace> pending;
  pending.push_back({&lhs, &rhs});
  while (!pending.empty()) {
    const auto [pa, pb] = pending.pop_back();
    const LRef& a = *pa;
    const LRef& b = *pb;
    if (a.get() == b.get()) continue;
    if (!written::same_cell(a->src_span, b->src_span)) return false;
    if (leaves_tell_apart(a, b) && !support::general_road_only()) return false;
    const auto* ta = a->inner.get_if<L::TermSum>();
    const auto* tb = b->inner.get_if<L::TermSum>();
    if (ta != nullptr || tb != nullptr) {
      if (ta == nullptr || tb == nullptr || ta->sum->form != TermSumForm::Tree ||
          tb->sum->form != TermSumForm::Tree || !(ta->ext == tb->ext) ||
          !trees_written_alike(*ta->sum, *tb->sum))
        return false;
      continue;
    }
    TermValues va, vb;
    if (const std::optional<TermShape> shape = written::read_term(a, va)) {
      const std::optional<TermShape> other = written::read_term(b, vb);
      if (!other || !(*other == *shape) || !same_values(va, vb, *shape) ||
          !written::same_term(a, b, *shape))
        return false;
      continue;
    }
    if (const auto* x = a->inner.get_if<L::OverloadedUnaryNumeric>()) {
      const auto* y = b->inner.get_if<L::OverloadedUnaryNumeric>();
      if (y == nullptr || x->operator_.inner != y->operator_.inner ||
          !written::same_cell(x->operator_.src_span, y->operator_.src_span) || !(x->ext == y->ext))
        return false;
      pending.push_back({&x->arg, &y->arg});
      continue;
    }
    const auto* x = a->inner.get_if<L::OverloadedBinaryNumeric>();
    const auto* y = b->inner.get_if<L::OverloadedBinaryNumeric>();
    if (x == nullptr || y == nullptr || x->operator_.inner != y->operator_.inner ||
        !written::same_cell(x->operator_.src_span, y->operator_.src_span) || !(x->ext == y->ext))
      return false;
    pending.push_back({&x->rhs, &y->rhs});
    pending.push_back({&x->lhs, &y->lhs});
  }
  return true;
}

// Two operands written alike, which lowering makes one occurrence: one cell, compact trees
// written alike, or terms and additions written at the same places with the same values
// (compared a pair of nodes at a time, whatever the depth).
bool written_alike(const LRef& lhs, const LRef& rhs) {
  // Operands written at two places (the usual sum) differ at once: nothing to walk.
  if (lhs.get() != rhs.get() && !written::same_cell(lhs->src_span, rhs->src_span)) return false;
  return written_alike_walked(lhs, rhs);
}

void push_addition_step(Tree& sum, std::uint32_t id) {
  sum.steps->push_addition(id);
  sum.step_count += 1;
}

void push_addition_step(Tree& sum, const TermAddition& a) {
  push_addition_step(sum, sum.steps->addition_for(a));
}

void push_record_step(Tree& sum, const TermValues& values, const TermShape& shape) {
  sum.records->append(values);
  sum.count += 1;
  sum.index_count += shape.index_count;
  sum.steps->push_term();
  sum.step_count += 1;
}

// A plain term or addition as the next step of `sum`, as add_written adds the node it stands for.
void push_plain_step(Tree& sum, const PlainTreeStep& step, const std::function<LRef()>& make_term) {
  if (!step.is_term) {
    push_addition_step(sum, TermAddition{located(step.op), {}, {}});
    return;
  }
  const Located<BinaryNumericOp> no_op{BinaryNumericOp::Add, {}};
  TermValues values = step.term.values;
  values.template_id = plain_template_for(*sum.records, step.term, no_op, {}, make_term);
  push_record_step(sum, values, step.term.shape);
}

// Whether a tree's window reaches the ends of its stores that an addition grows in place: the
// end of its records and steps (a right operand added after them), or the front of both and the
// end of its steps (a left operand added before them, the addition after). A tree that others
// have grown from, at that end, no longer does.
bool owns_back(const Tree& tree) {
  return tree.records->at_back(tree.count, tree.index_count) &&
         tree.steps->at_back(tree.step_count);
}
bool owns_front(const Tree& tree) {
  return tree.records->at_front() && tree.steps->at_front() && tree.steps->at_back(tree.step_count);
}

// A tree whose stores no other sum holds owns them again: what the sums grown from it wrote
// there before they died is dropped, so that it grows in place at either end (of the spellings
// `(t - e, e + t)[k]` builds, the one kept grows on whatever the others left). False, nothing
// dropped, while another sum holds its records or steps.
bool reclaim(const Tree& tree) {
  if (tree.records.use_count() != 1 || tree.steps.use_count() != 1) return false;
  tree.records->keep_window_only(tree.count, tree.index_count);
  tree.steps->keep_window_only(tree.step_count);
  return true;
}

// The ends of its stores a tree owns, once what dead sums left there is dropped (each end asked
// once when it owns both, the usual case).
struct OwnedEnds {
  bool back;
  bool front;
};
OwnedEnds owned_ends(const Tree& tree) {
  const OwnedEnds ends{owns_back(tree), owns_front(tree)};
  if ((ends.back && ends.front) || !reclaim(tree)) return ends;
  return {owns_back(tree), owns_front(tree)};
}

// How an addition's tree is built: over copies of both sides (a left tree's copied with every
// template), or in place over the left tree's stores (the right side after it) or the right
// tree's (the left side before it).
enum class TreeGrowth : std::uint8_t { Fresh, AtBack, AtFront };

// What one side of an addition is for the choice: a compact tree (whether it owns its ends) or
// additions and subtractions of terms written as nodes (whether the top one takes a term on its
// left, on its right).
struct SideFacts {
  bool tree = false;
  std::size_t terms = 0;
  bool owns_back = false;
  bool owns_front = false;
  bool term_on_left = false;
  bool term_on_right = false;
};

// How two sides make a compact tree, if they do: enough terms; a term and written additions only
// when the additions' top takes its term on the other side (a term on the left and on the right
// in turn, which no chain takes: a top taking its term on the same side is a chain's to take, the
// chain builders gave it up, it stays a tree of nodes), whether each adds or subtracts (a tree's
// steps keep each operator and grouping); and no more than kMaxTreeCopy records copied, a tree
// growing in place when nothing else grows from the end it grows at (at its end first, as a tree
// grown term by term on the right always has).
std::optional<TreeGrowth> tree_growth(const SideFacts& left, const SideFacts& right) {
  if (left.terms + right.terms < kMinTermSumLength) return std::nullopt;
  if (!left.tree && !right.tree && (left.terms == 1 || right.terms == 1)) {
    if (!(left.terms == 1 ? right.term_on_right : left.term_on_left)) return std::nullopt;
  }
  const std::size_t left_copied = left.tree ? left.terms : 0;
  const std::size_t right_copied = right.tree ? right.terms : 0;
  if (left.tree && left.owns_back && right_copied <= kMaxTreeCopy) return TreeGrowth::AtBack;
  if (right.tree && right.owns_front && left_copied <= kMaxTreeCopy) return TreeGrowth::AtFront;
  if (left_copied + right_copied <= kMaxTreeCopy) return TreeGrowth::Fresh;
  return std::nullopt;
}

// A term and the step taking it, or an addition, to be written before a tree's window.
struct FrontStep {
  bool term;
  TermValues values;
  std::uint32_t addition;
  std::uint8_t index_count;
  bool wrap = false;  // `addition` is then a wrap's id
};

// Steps written before a tree's window, in their order (pushed from the last).
void push_front_steps(Tree& sum, std::span<const FrontStep> front) {
  for (auto step = front.rbegin(); step != front.rend(); ++step) {
    if (step->term) {
      sum.records->prepend(step->values);
      sum.count += 1;
      sum.index_count += step->index_count;
      sum.steps->push_front_step(TermSteps::kTerm);
    } else if (step->wrap) {
      sum.steps->push_front_step(TermSteps::kWrap + step->addition);
    } else {
      sum.steps->push_front_step(step->addition + 1);
    }
    sum.step_count += 1;
  }
}

// A plain term to be written before a tree's window, its template found as add_plain finds it.
FrontStep plain_front_term(Tree& sum, const PlainTerm& term,
                           const std::function<LRef()>& make_term) {
  const Located<BinaryNumericOp> no_op{BinaryNumericOp::Add, {}};
  TermValues values = term.values;
  values.template_id = plain_template_for(*sum.records, term, no_op, {}, make_term);
  return FrontStep{true, values, 0, term.shape.index_count};
}

// The root's addition, the last step of a tree.
void push_root_addition(Tree& sum, const Located<BinaryNumericOp>& op, const SrcSpan& span) {
  push_addition_step(sum, sum.steps->addition_for(op, span, LaTeXMetadata{}));
  sum.top_op = op.inner;
}

// Whether a tree's window is the whole of its stores' records and steps.
bool holds_whole_stores(const Tree& tree) {
  return tree.records->at_front() && tree.records->at_back(tree.count, tree.index_count) &&
         tree.steps->at_front() && tree.steps->at_back(tree.step_count);
}

// The templates the searches of add_written found last, across the additions that grow a tree (a
// builder's LastTemplate dies with it): `x[i] - x[i + 1]` added to a tree at every step of a loop
// searches for each of its terms, written at two places, where it finds the same two templates
// step after step. The search's result is a function of the store's templates, the arguments
// (add_written's are always the same) and the term up to same_term, an equivalence; the template
// found holds a term written as the one searched for (found so, or made of it). So a term written
// as the term of a template found when the store held as many templates as now finds that one
// again. Main thread only; none on the general road, which searches for every term.
struct FoundTemplate {
  std::weak_ptr<const void> store;  // keeps the address from being reused while remembered
  const void* address = nullptr;
  std::size_t templates = 0;  // the store's templates once it was found
  std::uint32_t id = 0;
  TermShape shape{};
};
struct FoundTemplates {
  std::array<FoundTemplate, 4> found;  // a few places of the user's code written in turn
  std::size_t older = 0;               // the one a new template replaces
};
// Never destroyed, as the reads of last_product_reads (term_sum_builder.cpp).
FoundTemplates& found_templates() {
  static auto* found = new FoundTemplates();
  return *found;
}

bool remembers_found_templates() {
  return support::on_main_thread() && !support::general_road_only();
}

std::optional<std::uint32_t> template_found_before(const TermRecords& records,
                                                   const WrittenStep& step) {
  if (!remembers_found_templates()) return std::nullopt;
  const void* address = records.templates_address();
  const std::size_t count = records.template_count();
  for (const FoundTemplate& f : found_templates().found) {
    if (f.address != address || f.templates != count || !(f.shape == step.shape) ||
        f.store.expired())
      continue;
    if (written::same_term(records.template_at(f.id).term, *step.node, step.shape)) return f.id;
  }
  return std::nullopt;
}

void remember_found_template(const TermRecords& records, std::uint32_t id, const TermShape& shape) {
  if (!remembers_found_templates()) return;
  FoundTemplates& found = found_templates();
  const void* address = records.templates_address();
  const std::size_t count = records.template_count();
  for (FoundTemplate& f : found.found) {
    if (f.address == address && f.id == id && !f.store.expired()) {
      f.templates = count;
      f.shape = shape;
      return;
    }
  }
  found.found[found.older] = {records.templates_owner(), address, count, id, shape};
  found.older = (found.older + 1) % found.found.size();
}

// A tree being built: its records and steps, which it owns to the ends it grows at.
class TreeBuilder {
 public:
  // Over `from`'s own stores when it grows in place (at the end given; at both, with windows of
  // their own, when `both_ends`), or over a copy of them (empty ones without `from`).
  TreeBuilder(const Tree* from, TreeGrowth growth, bool both_ends = false)
      : sum_(pooled_shared<Tree>()) {
    sum_->form = TermSumForm::Tree;
    if (from == nullptr || (growth == TreeGrowth::Fresh && !holds_whole_stores(*from))) {
      sum_->records = pooled_shared<TermRecords>();
      sum_->steps = pooled_shared<TermSteps>();
      // A window of stores that other sums wrote in too (a side handed over as one, a tree
      // others grew from): only the templates, additions and wraps it uses are copied, in the
      // order it uses them, as its steps written out would have them.
      if (from != nullptr) add_tree(*from);
      return;
    }
    *sum_ = *from;
    if (growth == TreeGrowth::AtFront || (growth == TreeGrowth::AtBack && both_ends)) {
      // Windows of their own, so that `from` keeps its start as this one's moves.
      sum_->records = pooled_shared<TermRecords>(*from->records);
      sum_->steps = pooled_shared<TermSteps>(*from->steps);
    } else if (growth == TreeGrowth::Fresh) {
      sum_->records = from->records->copy_prefix(from->count, from->index_count);
      sum_->steps = from->steps->copy_prefix(from->step_count);
    }
  }

  void add_written(std::span<const WrittenStep> steps) {
    const Located<BinaryNumericOp> no_op{BinaryNumericOp::Add, {}};
    // The steps gathered and appended a stretch at a time: the store's steps are apart from its
    // additions and wraps, which the steps' ids are found in on the way.
    constexpr std::size_t kStretch = 64;
    std::array<std::uint32_t, kStretch> stretch;
    std::size_t gathered = 0;
    const auto gather = [&](std::uint32_t step) {
      if (gathered == kStretch) {
        sum_->steps->append(stretch);
        gathered = 0;
      }
      stretch[gathered++] = step;
    };
    TermRecords& records = *sum_->records;
    LastTemplate& last = last_template_;
    for (const WrittenStep& step : steps) {
      if (step.wrap) {
        gather(TermSteps::kWrap + written_wrap_id(step));
        continue;
      }
      if (step.term) {
        if (last.finds(records, step)) {
          last.term = step.node;  // written alike: the next term, read as this one, finds it too
        } else {
          std::optional<std::uint32_t> id = template_found_before(records, step);
          if (!id) {
            id = written::template_for(records, *step.node, step.shape, no_op, {}, {}, {});
            remember_found_template(records, *id, step.shape);
          }
          last = {step.node, *id, records.template_count()};
        }
        records.append(step.values, last.id, step.shape.index_count);
        sum_->count += 1;
        sum_->index_count += step.shape.index_count;
        gather(TermSteps::kTerm);
        continue;
      }
      gather(written_addition_id(step) + 1);
    }
    sum_->steps->append(std::span<const std::uint32_t>(stretch.data(), gathered));
    sum_->step_count += steps.size();
  }

  // The written steps before the window, their templates and additions found in the order
  // written.
  void add_written_before(std::span<const WrittenStep> steps) {
    const Located<BinaryNumericOp> no_op{BinaryNumericOp::Add, {}};
    std::vector<FrontStep> front;
    front.reserve(steps.size());
    for (const WrittenStep& step : steps) {
      if (step.wrap) {
        front.push_back({false, {}, written_wrap_id(step), 0, true});
        continue;
      }
      if (!step.term) {
        front.push_back({false, {}, written_addition_id(step), 0});
        continue;
      }
      TermValues values = step.values;
      values.template_id =
          written::template_for(*sum_->records, *step.node, step.shape, no_op, {}, {}, {});
      front.push_back({true, values, 0, step.shape.index_count});
    }
    push_before(front);
  }

  // Every record and step of `tree` (another store's, or a window of this one's), its
  // templates and additions found or added once each, in the order they are first used; after
  // the window, or before it when `before`.
  void add_tree(const Tree& tree, bool before = false) {
    const TermRecords& from = *tree.records;
    IdMap templates, additions, wraps;
    map_templates(tree, templates);
    map_additions_and_wraps(tree, additions, wraps);
    if (before) {
      sum_->records->prepend_records_of(from, tree.count, tree.index_count, templates);
      sum_->steps->prepend_steps_of(*tree.steps, tree.step_count, additions, wraps);
    } else {
      sum_->records->append_records_of(from, tree.count, tree.index_count, templates);
      sum_->steps->append_steps_of(*tree.steps, tree.step_count, additions, wraps);
    }
    sum_->count += tree.count;
    sum_->index_count += tree.index_count;
    sum_->step_count += tree.step_count;
  }

  // The template add_written found last and the term it found it for. A term written as that
  // one (its shape and every cell but its literals' values) finds it again while no template
  // has been added since: written alike is an equivalence, so the newer templates the search
  // reads first, which that term's search did not take, are not this term's either. Terms
  // written at one place (the usual sum) compare with the last one and search no further.
  struct LastTemplate {
    const LRef* term = nullptr;
    std::uint32_t id = 0;
    std::size_t templates = 0;  // the store's templates once it was found

    bool finds(const TermRecords& records, const WrittenStep& step) const {
      if (term == nullptr || records.template_count() != templates || support::general_road_only())
        return false;
      const TermTemplate& t = records.template_at(id);
      if (!(t.shape == step.shape)) return false;
      // Read as written as this very term: same_term holds.
      return step.written_as == term || written::same_term(*term, *step.node, step.shape);
    }
  };

  // Where the templates, additions or wraps of an added tree are here, by their ids there: a
  // tree of a single template and addition (the pairs of a list summed, level after level) maps
  // them in place.
  class IdMap {
   public:
    static constexpr std::uint32_t kUnmapped = ~std::uint32_t{0};
    void assign(std::size_t count) {
      if (count > kInPlace) {
        spilled_.assign(count, kUnmapped);
        ids_ = spilled_;
        return;
      }
      std::fill_n(in_place_.begin(), count, kUnmapped);
      ids_ = std::span<std::uint32_t>(in_place_.data(), count);
    }
    std::uint32_t& operator[](std::size_t id) { return ids_[id]; }
    operator std::span<const std::uint32_t>() const { return ids_; }  // NOLINT(implicit)

   private:
    static constexpr std::size_t kInPlace = 4;
    std::array<std::uint32_t, kInPlace> in_place_;
    std::vector<std::uint32_t> spilled_;
    std::span<std::uint32_t> ids_;
  };

  // The templates of `tree`'s records found or added here once each, in the order they are
  // first used. A store of one template has its records use it: no record is read.
  void map_templates(const Tree& tree, IdMap& templates) {
    const TermRecords& from = *tree.records;
    templates.assign(from.template_count());
    const auto map = [&](std::uint32_t id) {
      if (templates[id] != IdMap::kUnmapped) return;
      const TermTemplate& t = from.template_at(id);
      templates[id] = written::template_for(*sum_->records, t.term, t.shape, t.op, t.node_span,
                                            t.node_ext, t.wraps);
    };
    if (from.template_count() == 1 && tree.count > 0 && !support::general_road_only()) {
      map(0);
      return;
    }
    from.for_each_template_id(tree.count, map);
  }

  // The additions and wraps of `tree`'s steps found or added here alike. A store of one addition
  // and no wrap has its steps take it (a tree of two terms or more adds them): no step is read.
  void map_additions_and_wraps(const Tree& tree, IdMap& additions, IdMap& wraps) {
    const TermSteps& from = *tree.steps;
    additions.assign(from.addition_count());
    wraps.assign(from.wrap_count());
    if (from.addition_count() == 1 && from.wrap_count() == 0 && tree.count > 1 &&
        !support::general_road_only()) {
      additions[0] = sum_->steps->addition_for(from.addition(0));
      return;
    }
    from.for_each_step(tree.step_count, [&](std::uint32_t step) {
      if (step == TermSteps::kTerm) return;
      if (TermSteps::is_wrap(step)) {
        std::uint32_t& id = wraps[step - TermSteps::kWrap];
        if (id == IdMap::kUnmapped) id = sum_->steps->wrap_for(from.wrap(step - TermSteps::kWrap));
        return;
      }
      std::uint32_t& id = additions[step - 1];
      if (id == IdMap::kUnmapped) id = sum_->steps->addition_for(from.addition(step - 1));
    });
  }

  // Plain terms and additions (PlainTreeStep), as add_written adds the nodes they stand for;
  // before the window when `before`.
  void add_plain(std::span<const PlainTreeStep> steps,
                 const std::function<LRef(std::uint64_t)>& make_term, bool before = false) {
    if (!before) {
      for (const PlainTreeStep& step : steps)
        push_plain_step(*sum_, step, [&] { return make_term(step.handle); });
      return;
    }
    std::vector<FrontStep> front;
    front.reserve(steps.size());
    for (const PlainTreeStep& step : steps) {
      if (!step.is_term) {
        front.push_back(
            {false, {}, sum_->steps->addition_for(TermAddition{located(step.op), {}, {}}), 0});
        continue;
      }
      front.push_back(plain_front_term(*sum_, step.term, [&] { return make_term(step.handle); }));
    }
    push_before(front);
  }

  // Wraps written around the operand made last (innermost first), after the window; or, when
  // `before`, before the window's first step (to be followed by the steps of that operand
  // prepended next).
  void push_wrap(const TermWrap& w) {
    sum_->steps->push_wrap(sum_->steps->wrap_for(w));
    sum_->step_count += 1;
  }

  void add_wraps(const std::vector<TermWrap>& wraps, bool before = false) {
    if (before) {
      for (auto w = wraps.rbegin(); w != wraps.rend(); ++w) {
        sum_->steps->push_front_step(TermSteps::kWrap + sum_->steps->wrap_for(*w));
        sum_->step_count += 1;
      }
      return;
    }
    for (const TermWrap& w : wraps) push_wrap(w);
  }

  // A term read with its template found (`values.template_id`): after the window, or before it
  // when `before`, as add_written and add_written_before add a term step.
  void add_found_term(const TermValues& values, const TermShape& shape, bool before) {
    if (!before) {
      push_record_step(*sum_, values, shape);
      return;
    }
    const FrontStep step{true, values, 0, shape.index_count};
    push_front_steps(*sum_, std::span<const FrontStep>(&step, 1));
  }

  // How far the tree is built: its records, their positions and its steps.
  struct Mark {
    std::size_t count = 0;
    std::size_t index_count = 0;
    std::size_t step_count = 0;
  };
  Mark mark() const { return {sum_->count, sum_->index_count, sum_->step_count}; }

  std::shared_ptr<Tree> finish_sum(const Located<BinaryNumericOp>& op, const SrcSpan& span) {
    push_root_addition(*sum_, op, span);
    return std::move(sum_);
  }

  LRef finish(const Located<BinaryNumericOp>& op, const SrcSpan& span) {
    return located_expr<LatexPhase>(L::TermSum{finish_sum(op, span), {}}, span);
  }

 private:
  // The id of the addition a written step read, found without copying its spans (each copy
  // of a span counts a reference; an addition of a list's pairs finds the last one).
  std::uint32_t written_addition_id(const WrittenStep& step) {
    const LRef& node = *step.node;
    const auto& add = *node->inner.get_if<L::OverloadedBinaryNumeric>();
    TermSteps& steps = *sum_->steps;
    if (last_addition_.finds(steps, add.operator_, node->src_span, add.ext))
      return last_addition_.id;
    last_addition_ = {steps.addition_for(add.operator_, node->src_span, add.ext),
                      steps.addition_count()};
    return last_addition_.id;
  }

  // The addition a written step found last. An addition written at its places (the pairs of a
  // list are summed at one place) finds it again while no addition has been added since: the
  // search, newest first, would stop there too.
  struct LastAddition {
    std::uint32_t id = 0;
    std::size_t additions = 0;  // the store's additions once it was found; 0: none found yet

    bool finds(const TermSteps& steps, const Located<BinaryNumericOp>& op, const SrcSpan& node_span,
               const LaTeXMetadata& node_ext) const {
      if (additions == 0 || steps.addition_count() != additions || support::general_road_only())
        return false;
      const TermAddition& known = steps.addition(id);
      return known.op.inner == op.inner && written::same_cell(known.op.src_span, op.src_span) &&
             written::same_cell(known.node_span, node_span) && known.node_ext == node_ext;
    }
  };

  // The id here of the wrap a written step read as one writes (wrap_of found it when reading):
  // looked up by the node's parts, the wrap made only when it is a new one (a loop's terms
  // scaled by the few coefficients it has find theirs at every step); on the general road made
  // first, then looked up.
  std::uint32_t written_wrap_id(const WrittenStep& step) {
    if (support::general_road_only()) {
      std::optional<std::pair<TermWrap, const LRef*>> w = wrap_of(*step.node);
      if (!w) support::throw_internal_error("a written wrap no longer a wrap");
      return sum_->steps->wrap_for(w->first);
    }
    const std::optional<std::pair<WrapParts, const LRef*>> parts = wrap_parts_of(*step.node);
    if (!parts) support::throw_internal_error("a written wrap no longer a wrap");
    return sum_->steps->wrap_for(parts->first);
  }

  // Steps written before the window, in their order.
  void push_before(const std::vector<FrontStep>& front) { push_front_steps(*sum_, front); }

  std::shared_ptr<Tree> sum_;
  LastAddition last_addition_;
  // Kept from one written side to the next: both sides of a list's pairs are written alike.
  LastTemplate last_template_;
};

// Room for the written steps of the sides being read, kept from one addition to the next: room
// for all that a side may read is a large block, and taking one from the allocator at every
// addition of a list's pairs would sweep its small free blocks each time. Each thread keeps its
// own; the main thread's is a global, as compacted_operands_here's, and never dies, so that an
// addition made while the process ends still finds it.
class WrittenRoom {
 public:
  using Steps = std::vector<WrittenStep>;
  static constexpr std::size_t kSteps = WrittenBudget::kNodes + WrittenBudget::kWraps;

  // Empty steps with room for kSteps.
  static Steps take() {
    std::vector<Steps>& kept = here().kept_;
    if (kept.empty()) {
      Steps steps;
      steps.reserve(kSteps);
      return steps;
    }
    Steps steps = std::move(kept.back());
    kept.pop_back();
    return steps;
  }
  // Kept for the next side, emptied, unless enough are (then let go).
  static void give(Steps&& steps) noexcept {
    std::vector<Steps>& kept = here().kept_;
    if (steps.capacity() < kSteps || kept.size() == kKept) return;
    steps.clear();
    kept.push_back(std::move(steps));  // within the room reserved: no allocation
  }

 private:
  // Sides alive at once in one thread: two per addition being made, and additions made while
  // reading one (an operand compacted on the way).
  static constexpr std::size_t kKept = 8;
  WrittenRoom() { kept_.reserve(kKept); }
  static WrittenRoom& here() {
    if (support::on_main_thread()) {
      static WrittenRoom* const main_thread_room = new WrittenRoom;
      return *main_thread_room;
    }
    thread_local WrittenRoom room;
    return room;
  }
  std::vector<Steps> kept_;
};

// One side of the addition: a compact tree, or the steps of a written one, or a compact tree
// framed by written steps (`framed`: the first `tree_at` of them before it in a walk, the others
// after it).
struct Side {
  Side() = default;
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;
  ~Side() { WrittenRoom::give(std::move(written)); }

  const Tree* tree = nullptr;
  const LRef* wrapped = nullptr;  // the wraps around the tree, written above it, if any
  std::vector<WrittenStep> written;
  std::size_t terms = 0;
  bool framed = false;
  std::size_t tree_at = 0;

  std::span<const WrittenStep> before_tree() const {
    return std::span<const WrittenStep>(written).first(tree_at);
  }
  std::span<const WrittenStep> after_tree() const {
    return std::span<const WrittenStep>(written).subspan(tree_at);
  }
};

// What one side of an addition is made of, found without reading a term: how many operands of
// additions it holds (the terms of a compact tree, else counted up to kMinTermSumLength + 1; a
// side found unreadable on the way counts past the limit) and whether read_side may read it. A
// side of more operands than read_written reads, or with an operand of a kind no term has (a
// second compact tree below plain additions), never is: once a long sum stays a tree of nodes,
// each addition gives it up after a few nodes, not a few terms read. `tree` is the compact tree
// the side is (under its wraps when `wrapped`), which read_side takes without looking again, or
// the one among its operands (`framed`), which read_side reads with the written steps around it.
struct SideOutline {
  std::size_t operands = 0;
  bool readable = true;
  const Tree* tree = nullptr;
  bool wrapped = false;
  bool framed = false;  // `tree` is an operand of the written additions and wraps of the side
  bool plain = false;   // the side is one plain term (plain_element_term)
};

// `x[i]`, `c * x[i]` or `x[i] * c` (the usual side of `a + b`): one operand that may be a term,
// whether or not the literal is peeled off as a wrap.
bool plain_element_term(const LRef& e) {
  if (e->inner.is<L::Subscript>()) return true;
  const auto* mul = e->inner.get_if<L::OverloadedBinaryNumeric>();
  if (mul == nullptr || mul->operator_.inner != BinaryNumericOp::Mul) return false;
  const auto& lhs = mul->lhs->inner;
  const auto& rhs = mul->rhs->inner;
  return (lhs.is<L::Literal>() && rhs.is<L::Subscript>()) ||
         (lhs.is<L::Subscript>() && rhs.is<L::Literal>());
}

SideOutline outline_side(const LRef& e) {
  if (plain_element_term(e)) return {.operands = 1, .readable = true, .plain = true};
  if (const Tree* tree = compact_tree(e)) return {tree->count, true, tree, false};
  // What the wraps around `e` hold: a compact tree, or written additions to walk.
  const bool wraps = tree_wraps_enabled();
  const LRef* below = wraps ? below_wraps_of(e) : &e;
  if (below != &e)
    if (const Tree* tree = compact_tree(*below)) return {tree->count, true, tree, true};
  // A single operand (the usual side of `a + b`, a term such as `c * x[i]` among them): no walk
  // to set up.
  if (const auto* add = (*below)->inner.get_if<L::OverloadedBinaryNumeric>();
      add == nullptr || !written::additive(add->operator_.inner))
    return {1, written::may_be_term(*below)};  // at most 1 either way
  // Each pending node holds one operand or more: once those met and pending pass the limit, so
  // do the side's. So the walk meets fewer than twice the limit's nodes.
  constexpr std::size_t kLimit = kMinTermSumLength;
  std::array<const LRef*, kLimit + 2> pending{&e};
  std::size_t open = 1, count = 0;
  // A compact tree among the operands, counted as one operand of the walk's.
  const Tree* framed = nullptr;
  const auto frames = [&](const LRef& node) {
    const Tree* tree = compact_tree(node);
    if (tree == nullptr || framed != nullptr) return false;
    framed = tree;
    ++count;
    return true;
  };
  while (open > 0) {
    if (count + open > kLimit) return {kLimit + 1, false};
    const LRef& node = *pending[--open];
    if (plain_element_term(node)) {
      ++count;
      continue;
    }
    const auto* add = node->inner.get_if<L::OverloadedBinaryNumeric>();
    // An addition made of sides counted already: its count, not a walk down to its leaves.
    if (add != nullptr && add->operands.known() && written::additive(add->operator_.inner)) {
      if (!add->operands.readable()) return {kLimit + 1, false};
      count += add->operands.operands();
      if (count + open > kLimit) return {kLimit + 1, false};
      continue;
    }
    if (wraps && (add == nullptr || !written::additive(add->operator_.inner))) {
      if (const LRef* below = below_wraps_of(node); below != &node) {
        pending[open++] = below;
        continue;
      }
    }
    if (add == nullptr || !written::additive(add->operator_.inner)) {
      if (frames(node)) continue;
      if (!written::may_be_term(node)) return {kLimit + 1, false};
      ++count;
      continue;
    }
    pending[open++] = &add->rhs;
    pending[open++] = &add->lhs;
  }
  if (framed != nullptr) return {count - 1 + framed->count, true, framed, false, true};
  return {count, true};
}

// What outline_side finds of an addition of sides it outlines as `lhs` and `rhs`, kept in the
// addition's node: what its walk would find there, as long as no compact tree is among them,
// and the fingerprint of the leftmost operand (of `left_operand`).
OperandCount operand_count_of(const SideOutline& lhs, const SideOutline& rhs,
                              const LRef& left_operand) {
  // A walk above gives up where the side's walk gave up (it meets as many operands by then).
  if (!lhs.readable || !rhs.readable) return OperandCount::unreadable();
  // A tree counts as one operand of a walk above, and once only.
  if (lhs.tree != nullptr || rhs.tree != nullptr) return {};
  const std::size_t operands = lhs.operands + rhs.operands;
  if (operands > kMinTermSumLength) return OperandCount::unreadable();
  return OperandCount::of(static_cast<std::uint8_t>(operands),
                          leftmost_term_fingerprint(left_operand));
}

// The side `outline` outlined: its tree (the wraps around it read, and copied, only once it is
// added), or its written steps.
bool read_side(const LRef& e, const SideOutline& outline, Side& out) {
  if (outline.tree != nullptr && !outline.framed) {
    out.tree = outline.tree;
    if (outline.wrapped) out.wrapped = &e;
    out.terms = out.tree->count;
    return true;
  }
  WrittenBudget budget;
  out.written = WrittenRoom::take();  // room for all it may read
  if (!outline.framed) return read_written(e, out.written, out.terms, budget);
  FramedTree frame;
  if (!read_written(e, out.written, out.terms, budget, &frame) || frame.tree == nullptr)
    return false;
  out.tree = frame.tree;
  out.framed = true;
  out.tree_at = frame.at;
  out.terms += frame.tree->count;
  return true;
}

SideFacts facts_of(const Side& side) {
  SideFacts facts;
  facts.terms = side.terms;
  if (side.tree != nullptr) {
    const Tree& tree = *side.tree;
    facts.tree = true;
    const OwnedEnds ends = owned_ends(tree);
    facts.owns_back = ends.back;
    facts.owns_front = ends.front;
    // The written steps around a framed tree go to both ends of its stores.
    if (side.framed && !(facts.owns_back && facts.owns_front))
      facts.owns_back = facts.owns_front = false;
  } else if (!side.written.back().term) {
    // An operand of a side read is a term when it is no addition. A term added on the right of
    // a top whose left operand is an addition is a left chain's, wrapped (`e = -(e + t)`, its
    // wraps peeled off the side and each left operand) or not; one added on the left of a top
    // whose right operand is an addition is a right chain's, which holds no wraps (a top under
    // a wrap, `e = -(t + e)`, is none).
    const auto addition = [](const LRef& e) {
      const auto* add = e->inner.get_if<L::OverloadedBinaryNumeric>();
      return add != nullptr && written::additive(add->operator_.inner) ? add : nullptr;
    };
    const LRef& node = *side.written.back().node;
    const auto* below = addition(*below_wraps_of(node));
    facts.term_on_left = below == nullptr || addition(*below_wraps_of(below->lhs)) == nullptr;
    const auto* top = addition(node);
    facts.term_on_right = top == nullptr || addition(top->rhs) == nullptr;
  }
  return facts;
}

// Whether a compact tree (under its wraps or not) and one plain term beside it, `c * x[i]`, stay
// a node, told before the term is read: a tree that cannot grow in place at the term's end would
// be copied, which copy_deferred defers for a term (the spellings of `(t - e, (e + t) * f)[k]`
// built after the first, whose tree the first grew). Reading the term could only refuse it too.
bool term_beside_shared_tree(const SideOutline& left, const SideOutline& right) {
  if (support::general_road_only()) return false;
  const bool tree_on_left = left.tree != nullptr && !left.framed && right.tree == nullptr;
  const bool tree_on_right = right.tree != nullptr && !right.framed && left.tree == nullptr;
  if (!(tree_on_left && right.plain) && !(tree_on_right && left.plain)) return false;
  const Tree& tree = tree_on_left ? *left.tree : *right.tree;
  // As facts_of reads it, what dead sums left dropped first.
  const OwnedEnds ends = owned_ends(tree);
  return tree_on_left ? !ends.back : !ends.front;
}

// Room for the wraps peeled off a side, kept from one addition to the next (as WrittenRoom's):
// a side under a wrap or two, met at every level of `e = -(e + t)`, would take a block from the
// allocator and give it back each time. Each thread keeps its own; the main thread's is a global
// that never dies.
std::vector<TermWrap>& peeled_wraps_room() {
  if (support::on_main_thread()) {
    static std::vector<TermWrap>* const main_thread_room = new std::vector<TermWrap>;
    return *main_thread_room;
  }
  thread_local std::vector<TermWrap> room;
  return room;
}

// The wraps written above a tree (`wrapped`, the side they make; none when null) added by the
// builder as steps.
void add_wraps_above(TreeBuilder& builder, const LRef* wrapped, bool before = false) {
  if (wrapped == nullptr) return;
  std::vector<TermWrap>& wraps = peeled_wraps_room();  // no addition is made while it is used
  peeled_wraps(*wrapped, wraps);
  builder.add_wraps(wraps, before);
  wraps.clear();  // their literals' cells not held past the addition
}

// The wraps around a side's tree (none for most) added by the builder as steps.
void add_wraps_of(TreeBuilder& builder, const Side& side, bool before = false) {
  add_wraps_above(builder, side.wrapped, before);
}

// What is written around a side's tree, added by the builder that grows from the tree: the wraps
// above it, or the written steps before and after it.
void add_frame_of(TreeBuilder& builder, const Side& side) {
  if (!side.framed) {
    add_wraps_of(builder, side);
    return;
  }
  builder.add_written_before(side.before_tree());
  builder.add_written(side.after_tree());
}

// The steps of one side added by the builder, before or after what it grows from.
void add_side(TreeBuilder& builder, const Side& side, bool before) {
  if (side.framed && before) {
    // Each pushed before what is there: the last steps first.
    builder.add_written_before(side.after_tree());
    builder.add_tree(*side.tree, /*before=*/true);
    builder.add_written_before(side.before_tree());
    return;
  }
  if (side.framed) {
    builder.add_written(side.before_tree());
    builder.add_tree(*side.tree);
    builder.add_written(side.after_tree());
    return;
  }
  if (side.tree != nullptr) {
    // Before the window, the wraps go first so that the tree's steps come before them.
    if (before) add_wraps_of(builder, side, true);
    builder.add_tree(*side.tree, before);
    if (!before) add_wraps_of(builder, side);
  } else if (before)
    builder.add_written_before(side.written);
  else
    builder.add_written(side.written);
}

// Whether a tree that others have grown from, added to written terms, stays a node above the
// tree for now instead of copied: the sums that shared it are often dropped at once (the
// spellings of `(t - e, e + t, -(e + t))[k]` but the one kept), and then the node is read
// again, framed tree and all, by the next addition, which grows the tree in place. A frame kept
// short enough for that read is copied once it grows past half of what is read.
bool copy_deferred(const Side& left, const Side& right) {
  if ((left.tree != nullptr) == (right.tree != nullptr)) return false;
  const std::size_t written_steps = left.written.size() + right.written.size();
  return written_steps + 2 <= WrittenBudget::kNodes / 2;
}

// Whether a tree owns both ends of its stores, once what dead sums left there is dropped.
bool owns_both_ends(const Tree& tree) {
  const OwnedEnds ends = owned_ends(tree);
  return ends.back && ends.front;
}

// `wrap` (a negation, or a scaling by a literal) around `operand` in place of its own operand.
LRef rewrapped(const LRef& wrap, const LRef* wrapped, LRef operand) {
  if (const auto* neg = wrap->inner.get_if<L::OverloadedUnaryNumeric>())
    return located_expr<LatexPhase>(
        L::OverloadedUnaryNumeric{neg->operator_, std::move(operand), neg->ext}, wrap->src_span);
  const auto& scale = *wrap->inner.get_if<L::OverloadedBinaryNumeric>();
  const bool on_the_left = wrapped == &scale.lhs;
  return located_expr<LatexPhase>(
      L::OverloadedBinaryNumeric{scale.operator_, on_the_left ? std::move(operand) : scale.lhs,
                                 on_the_left ? scale.rhs : std::move(operand), scale.ext},
      wrap->src_span);
}

// A plain term read as written as one of a tree's templates' terms (newest_template_written_as)
// before the tree grew, and the templates its store had then: while it has no other, the same
// term reads the same against any tree of that store, so that it is not read again.
struct EarlierTermRead {
  const LRef* term = nullptr;
  TermValues values;  // the template's id among them
  std::size_t templates = 0;
};

// A compact tree, under its wraps or not, and a plain term beside it at an end the tree owns
// (`t - e`, `e + t` at each level of a loop): the tree grown by the term in place, as the sides
// read would grow it (the wraps, then the term, at the end the term goes at), without reading
// the sides. Nothing for any other pair, or a term that reads as no term on its own (read as a
// wrap around one, the general road makes what it makes of it). Asked once term_beside_shared_tree
// said no for the same sides: for such a pair, the tree owns the term's end then, dead sums'
// steps and records dropped. `read`, when not null, is a read of one of the sides made before.
std::optional<LRef> tree_grown_by_term(const Located<BinaryNumericOp>& op, const LRef& lhs,
                                       const LRef& rhs, const SideOutline& left,
                                       const SideOutline& right, const SrcSpan& span,
                                       const EarlierTermRead* read) {
  if (support::general_road_only()) return std::nullopt;
  const bool tree_on_left = left.tree != nullptr && !left.framed && right.tree == nullptr;
  const bool tree_on_right = right.tree != nullptr && !right.framed && left.tree == nullptr;
  if (!tree_on_left && !tree_on_right) return std::nullopt;
  const LRef& term = tree_on_left ? rhs : lhs;
  const SideOutline& outline = tree_on_left ? left : right;
  const Tree& tree = *outline.tree;
  if (!(tree_on_left ? right : left).plain || tree.count + 1 < kMinTermSumLength)
    return std::nullopt;
  // The tree's templates are the store's, which the builder shares: one the search adds is its.
  TermValues values;
  std::optional<TermShape> shape;
  if (read != nullptr && read->term == &term && read->templates == tree.records->template_count()) {
    values = read->values;
    shape = tree.records->template_at(values.template_id).shape;
  } else {
    shape = read_with_template(*tree.records, term, values);
  }
  if (!shape) return std::nullopt;
  const LRef* wrapped = outline.wrapped ? &(tree_on_left ? lhs : rhs) : nullptr;
  TreeBuilder builder(&tree, tree_on_left ? TreeGrowth::AtBack : TreeGrowth::AtFront);
  add_wraps_above(builder, wrapped);
  builder.add_found_term(values, *shape, /*before=*/tree_on_right);
  return builder.finish(op, span);
}

// A side of written nodes around one compact tree, grown into a compact tree in place: its top
// addition as the tree, the wraps above it as nodes around the tree, the same tree as the side.
// Nothing when below its wraps is no addition without metadata of its own (the root of a tree
// keeps none) or the addition makes no tree. `outline`, when given, is set to what outline_side
// finds of the side made: its tree, under the wraps when there are any.
std::optional<LRef> compacted_side(const LRef& side, SideOutline* outline = nullptr) {
  // Each wrap and its operand, outermost first: one or two for the spellings met in loops, kept
  // in place.
  SmallList<std::pair<const LRef*, const LRef*>, 4> wraps;
  const LRef* at = &side;
  while (const LRef* operand = wrapped_operand(*at)) {
    wraps.push_back({at, operand});
    at = operand;
  }
  const auto* add = (*at)->inner.get_if<L::OverloadedBinaryNumeric>();
  if (add == nullptr || !written::additive(add->operator_.inner) || !(add->ext == LaTeXMetadata{}))
    return std::nullopt;
  std::optional<LRef> tree =
      tree_with_operands(add->operator_, add->lhs, add->rhs, (*at)->src_span);
  const Tree* compact = tree ? compact_tree(*tree) : nullptr;
  if (compact == nullptr) return std::nullopt;
  if (outline != nullptr) *outline = {compact->count, true, compact, !wraps.empty()};
  LRef out = std::move(*tree);
  for (std::size_t k = wraps.size(); k > 0; --k)
    out = rewrapped(*wraps[k - 1].first, wraps[k - 1].second, std::move(out));
  return out;
}

// Where the additions on this thread keep the operands they compact, if anywhere. Every
// operator slot of the binding opens a scope: the main thread's is a global, which spares a
// loop's operators the calls into the dynamic loader a thread_local costs (support/main_thread.h).
thread_local CompactedOperands* tls_compacted_operands = nullptr;
CompactedOperands* main_thread_compacted_operands = nullptr;

CompactedOperands*& compacted_operands_here() noexcept {
  return support::on_main_thread() ? main_thread_compacted_operands : tls_compacted_operands;
}

// An addition with a side written around a tree that it may grow in place: the side made a tree
// of its own first (kept for the caller, who holds the side), then the addition of the tree, so
// that the next additions to the side read it as a tree, not its nodes again.
std::optional<std::optional<LRef>> over_compacted_sides(const Located<BinaryNumericOp>& op,
                                                        const LRef& lhs, const LRef& rhs,
                                                        const Side& left, const Side& right,
                                                        const SrcSpan& span) {
  // A side's tree is owned, or not, once the other side has been made (both may hold one tree).
  std::optional<LRef> l, r;
  if (left.framed && owns_both_ends(*left.tree)) l = compacted_side(lhs);
  if (right.framed && owns_both_ends(*right.tree)) r = compacted_side(rhs);
  if (!l && !r) return std::nullopt;
  if (CompactedOperands* kept = compacted_operands_here()) {
    if (l) kept->operands().push_back({lhs.get(), *l});
    if (r) kept->operands().push_back({rhs.get(), *r});
  }
  return tree_with_operands(op, l ? *l : lhs, r ? *r : rhs, span);
}

// Whether `e` is an addition of the compact tree `tree` and a plain term (`c * x[i]`), in
// either order, wraps around the addition and the tree, WrittenBudget::kWraps at most: a side
// that read_side reads whenever compacted_side makes a tree of it, since both read the term
// alike and the wraps and the tree within any budget (no wrap around a sum is a term).
bool simply_framed(const LRef& e, const Tree& tree) {
  std::size_t wraps = 0;
  const auto below_wraps = [&](const LRef& node) -> const LRef* {
    const LRef* at = &node;
    while (const LRef* operand = wrapped_operand(*at)) {
      if (!tree_wraps_enabled() || ++wraps > WrittenBudget::kWraps) return nullptr;
      at = operand;
    }
    return at;
  };
  const LRef* below = below_wraps(e);
  if (below == nullptr) return false;
  const auto* add = (*below)->inner.get_if<L::OverloadedBinaryNumeric>();
  if (add == nullptr || !written::additive(add->operator_.inner)) return false;
  const bool term_first = plain_element_term(add->lhs);
  if (!term_first && !plain_element_term(add->rhs)) return false;
  const LRef* tree_side = below_wraps(term_first ? add->rhs : add->lhs);
  return tree_side != nullptr && compact_tree(*tree_side) == &tree;
}

// tree_with_operands of sides outline_side outlines as `left_outline` and `right_outline`, the
// side `read_left` or `read_right` (when not null) read already as read_side reads it from the
// same operand, or a plain term among them read as `term_read` says (when not null).
std::optional<LRef> tree_of_outlined_sides(const Located<BinaryNumericOp>& op, const LRef& lhs,
                                           const LRef& rhs, const SideOutline& left_outline,
                                           const SideOutline& right_outline, const SrcSpan& span,
                                           Side* read_left, Side* read_right,
                                           const EarlierTermRead* term_read = nullptr);

// over_compacted_sides for one side simply framed around a tree it owns (the spelling of
// `(t - e, -(e + t))[k]` kept, at the next level), made before that side is read: its written
// steps, which the compacted tree replaces, are never read. Nothing when the side is not such a
// side, its tree is not owned or its compaction makes no tree (the general road reads it); an
// empty result when the other side cannot be read, as the general road gives. The other side is
// read once: the addition of the compacted side takes it as read (the operand it is read from
// is the same, and a read depends on nothing else); a plain term is only told readable here,
// and read where the compacted tree grows by it (tree_grown_by_term, with its template).
std::optional<std::optional<LRef>> compacted_unread(const Located<BinaryNumericOp>& op,
                                                    const LRef& lhs, const LRef& rhs,
                                                    const SideOutline& left,
                                                    const SideOutline& right, const SrcSpan& span) {
  if (left.framed == right.framed || support::general_road_only()) return std::nullopt;
  const bool on_left = left.framed;
  const LRef& framed = on_left ? lhs : rhs;
  const Tree& tree = *(on_left ? left : right).tree;
  if (!simply_framed(framed, tree)) return std::nullopt;
  const LRef& operand = on_left ? rhs : lhs;
  Side other;
  Side* read = nullptr;
  // A plain term read_term reads is a side read_side reads: its one step. One written as a
  // template's term of the tree is read so, and taken so where the compacted tree grows by it
  // while the store has no other template.
  EarlierTermRead term_read;
  bool readable = false;
  if ((on_left ? right : left).plain) {
    if (const std::optional<std::uint32_t> id =
            newest_template_written_as(*tree.records, operand, term_read.values)) {
      term_read.term = &operand;
      term_read.values.template_id = *id;
      term_read.templates = tree.records->template_count();
      readable = true;
    } else {
      TermValues scratch;
      readable = written::read_term(operand, scratch).has_value();
    }
  }
  if (!readable) {
    if (!read_side(operand, on_left ? right : left, other)) return std::optional<LRef>{};
    read = &other;
  }
  const EarlierTermRead* read_as = term_read.term != nullptr ? &term_read : nullptr;
  if (!owns_both_ends(tree)) return std::nullopt;
  // The other side's outline is its own still; the compacted side's is what compacted_side made.
  SideOutline compact_outline;
  std::optional<LRef> compact = compacted_side(framed, &compact_outline);
  if (!compact) return std::nullopt;
  if (CompactedOperands* kept = compacted_operands_here())
    kept->operands().push_back({framed.get(), *compact});
  if (on_left) {
    if (written_alike(*compact, rhs))
      return located_expr<LatexPhase>(L::OverloadedBinaryNumeric{op, *compact, *compact, {}}, span);
    return tree_of_outlined_sides(op, *compact, rhs, compact_outline, right, span, nullptr, read,
                                  read_as);
  }
  if (written_alike(lhs, *compact))
    return located_expr<LatexPhase>(L::OverloadedBinaryNumeric{op, lhs, lhs, {}}, span);
  return tree_of_outlined_sides(op, lhs, *compact, left, compact_outline, span, read, nullptr,
                                read_as);
}

SideFacts plain_facts(const PlainTreeSide& side) {
  SideFacts facts;
  facts.terms = side.terms;
  if (side.kind == PlainTreeKind::Tree) {
    // A tree the reader only counts is one it builds for this addition alone.
    facts.tree = true;
    facts.owns_back = side.tree == nullptr || owns_back(*side.tree);
    facts.owns_front = side.tree == nullptr || owns_front(*side.tree);
    return facts;
  }
  const std::span<const PlainTreeStep> steps = side.written;
  if (steps.size() < 3) return facts;
  // The right operand's steps end before the top's; the left operand's before those.
  facts.term_on_right = steps[steps.size() - 2].is_term;
  std::size_t open = 1, k = steps.size() - 1;
  while (open > 0) {
    --k;
    open = steps[k].is_term ? open - 1 : open + 1;
  }
  facts.term_on_left = k == 1;
  return facts;
}

bool plain_sides_readable(const PlainTreeSide& lhs, const PlainTreeSide& rhs) {
  // A written side of more terms than read_written reads, or of another form, is no side.
  const auto readable = [](const PlainTreeSide& side) {
    return side.kind == PlainTreeKind::Tree ||
           (side.kind == PlainTreeKind::Written && side.terms <= kMinTermSumLength);
  };
  return readable(lhs) && readable(rhs);
}

// A written side of an addition whose compact tree (`made`) holds its terms and additions now,
// as the records and steps the builder wrote between the marks `from` and `to`: a window of the
// tree's stores over them, handed to the caller, who holds the side, to hold in its place. The
// side's nodes, which often nothing else holds (the lists of a sum of pairs summed level by
// level), are then let go while the addition has just read them, not later when the caller
// drops the side, cold. Only a side of fewer terms than a tree grown by one more term reaches
// (a term added to the side or to the window stays a node alike), its top an addition without
// metadata of its own (the root of a window keeps none); never on the general road.
void hand_over_written_side(const LRef& operand, const Side& side, const LRef& made,
                            const TreeBuilder::Mark& from, const TreeBuilder::Mark& to) {
  CompactedOperands* kept = compacted_operands_here();
  if (kept == nullptr || side.tree != nullptr || side.terms < 2 ||
      side.terms + 1 >= kMinTermSumLength || support::general_road_only())
    return;
  const WrittenStep& top = side.written.back();
  if (top.term || top.wrap || top.node != &operand) return;
  const auto* add = operand->inner.get_if<L::OverloadedBinaryNumeric>();
  if (add == nullptr || !(add->ext == LaTeXMetadata{})) return;
  const Tree& tree = *made->inner.get_if<L::TermSum>()->sum;
  auto window = pooled_shared<Tree>();
  window->form = TermSumForm::Tree;
  // A window from the tree's start shares the tree's window objects (no sum moves their start).
  window->records = from.count == 0 && from.index_count == 0
                        ? tree.records
                        : tree.records->window_from(from.count, from.index_count);
  window->steps = from.step_count == 0 ? tree.steps : tree.steps->window_from(from.step_count);
  window->count = to.count - from.count;
  window->index_count = to.index_count - from.index_count;
  window->step_count = to.step_count - from.step_count;
  window->top_op = add->operator_.inner;
  // The operands' list holds both sides in place (the pairs of a list hand over both).
  kept->operands().push_back(
      {operand.get(),
       located_expr<LatexPhase>(L::TermSum{std::move(window), {}}, operand->src_span)});
}

std::optional<LRef> tree_of_outlined_sides(const Located<BinaryNumericOp>& op, const LRef& lhs,
                                           const LRef& rhs, const SideOutline& left_outline,
                                           const SideOutline& right_outline, const SrcSpan& span,
                                           Side* read_left, Side* read_right,
                                           const EarlierTermRead* term_read) {
  // The small sums below a compact one (pairs of terms, pairs of those) are not read, nor (but
  // on the general road, which reads every side) a side that cannot be read.
  if (left_outline.operands + right_outline.operands < kMinTermSumLength) return std::nullopt;
  if ((!left_outline.readable || !right_outline.readable) && !support::general_road_only())
    return std::nullopt;
  if (term_beside_shared_tree(left_outline, right_outline)) return std::nullopt;
  if (auto grown = tree_grown_by_term(op, lhs, rhs, left_outline, right_outline, span, term_read))
    return grown;
  if (auto grown = compacted_unread(op, lhs, rhs, left_outline, right_outline, span)) return *grown;
  Side own_left, own_right;
  Side& left = read_left != nullptr ? *read_left : own_left;
  Side& right = read_right != nullptr ? *read_right : own_right;
  if ((read_left == nullptr && !read_side(lhs, left_outline, left)) ||
      (read_right == nullptr && !read_side(rhs, right_outline, right)))
    return std::nullopt;
  if (left.framed || right.framed) {
    if (auto grown = over_compacted_sides(op, lhs, rhs, left, right, span)) return *grown;
  }
  const std::optional<TreeGrowth> growth = tree_growth(facts_of(left), facts_of(right));
  if (!growth || (*growth == TreeGrowth::Fresh && copy_deferred(left, right))) return std::nullopt;
  if (*growth == TreeGrowth::AtFront) {
    TreeBuilder builder(right.tree, TreeGrowth::AtFront);
    add_frame_of(builder, right);
    const TreeBuilder::Mark before = builder.mark();
    add_side(builder, left, /*before=*/true);
    const TreeBuilder::Mark after = builder.mark();
    LRef made = builder.finish(op, span);
    // The left side's steps come first: the window starts where the tree does.
    hand_over_written_side(lhs, left, made, {},
                           {after.count - before.count, after.index_count - before.index_count,
                            after.step_count - before.step_count});
    return made;
  }
  TreeBuilder builder(left.tree, *growth, /*both_ends=*/left.framed);
  if (left.tree == nullptr)
    add_side(builder, left, /*before=*/false);
  else
    add_frame_of(builder, left);
  const TreeBuilder::Mark middle = builder.mark();
  add_side(builder, right, /*before=*/false);
  const TreeBuilder::Mark end = builder.mark();
  LRef made = builder.finish(op, span);
  hand_over_written_side(lhs, left, made, {}, middle);
  hand_over_written_side(rhs, right, made, middle, end);
  return made;
}

// The written additions of a few terms on both sides of an addition that reads them all (the
// pairs of a list summed level by level, at the level where they reach kMinTermSumLength terms):
// their cells were made levels before and are cold by now, and the reads below chase them a
// pointer at a time. Their nodes are loaded a depth at a time instead, the loads of one depth
// issued together, so that the reads wait on a few misses at once, not on each in turn. Out of
// line: every addition asks prefetch_written_sides, and few go on to the loads.
[[gnu::noinline]] void load_written_sides(const L::OverloadedBinaryNumeric* left,
                                          const L::OverloadedBinaryNumeric* right) {
  // The nodes of two such sides: their additions, terms and the terms' literals and subscripts,
  // fewer than kWidth at any depth and kLoads in all (a term of another form, a product over a
  // long sum, is loaded no further than that: the reads below give it up soon).
  constexpr std::size_t kWidth = 4 * kMinTermSumLength;
  constexpr std::size_t kLoads = 8 * kMinTermSumLength;
  std::array<const L*, kWidth> depth{}, below{};
  std::size_t count = 0, loads = 0;
  const auto load = [&](const LRef& e) {
    if (count == kWidth || loads == kLoads) return;
    ++loads;
    // A cell's node may reach into the line after its first one.
    __builtin_prefetch(e.get());
    __builtin_prefetch(reinterpret_cast<const char*>(e.get()) + 64);
    below[count++] = &e->inner;
  };
  load(left->lhs);
  load(left->rhs);
  load(right->lhs);
  load(right->rhs);
  while (count > 0) {
    const std::size_t width = count;
    std::copy_n(below.begin(), width, depth.begin());
    count = 0;
    for (std::size_t k = 0; k < width; ++k) {
      if (const auto* binary = depth[k]->get_if<L::OverloadedBinaryNumeric>()) {
        load(binary->lhs);
        load(binary->rhs);
      } else if (const auto* subscript = depth[k]->get_if<L::Subscript>()) {
        for (const LRef& index : subscript->subscripts.inner) load(index);
      }
    }
  }
}

// Whether `e` is an addition whose operands were counted unreadable when it was made: what
// outline_side finds of it, at once.
bool counted_unreadable(const LRef& e) {
  const auto* add = e->inner.get_if<L::OverloadedBinaryNumeric>();
  return add != nullptr && written::additive(add->operator_.inner) && add->operands.known() &&
         !add->operands.readable();
}

void prefetch_written_sides(const LRef& lhs, const LRef& rhs) {
  const auto counted_addition = [](const LRef& e) {
    const auto* add = e->inner.get_if<L::OverloadedBinaryNumeric>();
    return add != nullptr && written::additive(add->operator_.inner) && add->operands.known() &&
                   add->operands.readable()
               ? add
               : nullptr;
  };
  const auto* left = counted_addition(lhs);
  const auto* right = counted_addition(rhs);
  if (left == nullptr || right == nullptr ||
      left->operands.operands() + right->operands.operands() < kMinTermSumLength)
    return;
  load_written_sides(left, right);
}

}  // namespace

std::optional<LRef> tree_with_operands(const Located<BinaryNumericOp>& op, const LRef& lhs,
                                       const LRef& rhs, const SrcSpan& span,
                                       OperandCount* counted) {
  if (!written::additive(op.inner)) return std::nullopt;
  prefetch_written_sides(lhs, rhs);
  // Operands written alike are one cell, as lowering makes the trees they stand for one
  // occurrence (which the general evaluation doubles): compact trees inside them would not be.
  if (written_alike(lhs, rhs))
    return located_expr<LatexPhase>(L::OverloadedBinaryNumeric{op, lhs, lhs, {}}, span);
  // No tree is made of a side outline_side gives up on, whatever the other side is (but on the
  // general road, which reads every side), and the node counts its operands unreadable: a long
  // sum written a node a level (`e = e + c * d * d`, a product of sums no tree holds), counted
  // unreadable at its top, is told so before either side is outlined.
  const auto unreadable = [&] {
    if (counted != nullptr) *counted = OperandCount::unreadable();
    return std::nullopt;
  };
  if (counted_unreadable(lhs) && !support::general_road_only()) return unreadable();
  // Two plain terms (`x[i] - x[i + 1]`, a loop's difference before it is scaled or squared): too
  // few operands for a tree, counted as outline_side and operand_count_of count two plain sides.
  static_assert(kMinTermSumLength > 2);
  if (plain_element_term(lhs) && plain_element_term(rhs) && !support::general_road_only()) {
    if (counted != nullptr) *counted = OperandCount::of(2, leftmost_term_fingerprint(lhs));
    return std::nullopt;
  }
  const SideOutline left = outline_side(lhs);
  if (!left.readable && !support::general_road_only()) return unreadable();
  const SideOutline right = outline_side(rhs);
  if (counted != nullptr) *counted = operand_count_of(left, right, lhs);
  return tree_of_outlined_sides(op, lhs, rhs, left, right, span, nullptr, nullptr);
}

CompactedOperands::CompactedOperands() {
  CompactedOperands*& here = compacted_operands_here();
  outer_ = here;
  here = this;
}

CompactedOperands::~CompactedOperands() { compacted_operands_here() = outer_; }

bool plain_sides_make_tree(const PlainTreeSide& lhs, const PlainTreeSide& rhs) {
  return plain_sides_readable(lhs, rhs) && tree_growth(plain_facts(lhs), plain_facts(rhs));
}

bool plain_sides_left_to_general_road(const PlainTreeSide& lhs, const PlainTreeSide& rhs) {
  if (!plain_sides_readable(lhs, rhs)) return false;
  const bool written = lhs.kind == PlainTreeKind::Written && rhs.kind == PlainTreeKind::Written;
  if (written && (lhs.terms == 1 || rhs.terms == 1) && lhs.terms + rhs.terms >= kMinTermSumLength)
    return true;
  return tree_growth(plain_facts(lhs), plain_facts(rhs)) == TreeGrowth::AtFront;
}

std::shared_ptr<Tree> plain_tree_with_operands(
    BinaryNumericOp op, const PlainTreeSide& lhs, const PlainTreeSide& rhs,
    const std::function<LRef(std::uint64_t)>& make_term) {
  if (!written::additive(op) || !plain_sides_readable(lhs, rhs)) return nullptr;
  const std::optional<TreeGrowth> growth = tree_growth(plain_facts(lhs), plain_facts(rhs));
  if (!growth) return nullptr;
  const auto add = [&](TreeBuilder& builder, const PlainTreeSide& side, bool before) {
    if (side.tree != nullptr)
      builder.add_tree(*side.tree, before);
    else
      builder.add_plain(side.written, make_term, before);
  };
  if (*growth == TreeGrowth::AtFront) {
    TreeBuilder builder(rhs.tree, TreeGrowth::AtFront);
    add(builder, lhs, /*before=*/true);
    return builder.finish_sum(located(op), {});
  }
  TreeBuilder builder(lhs.tree, *growth);
  if (lhs.tree == nullptr) add(builder, lhs, /*before=*/false);
  add(builder, rhs, /*before=*/false);
  return builder.finish_sum(located(op), {});
}

bool grows_tree_with_plain_term(BinaryNumericOp op, const Tree& tree, bool term_first) {
  if (!written::additive(op) || tree.form != TermSumForm::Tree) return false;
  // The facts plain_tree_with_operands reads of a compact tree and of one written term.
  const PlainTreeStep step{};
  const SideFacts tree_facts =
      plain_facts(PlainTreeSide{PlainTreeKind::Tree, tree.count, &tree, {}});
  const SideFacts term_facts =
      plain_facts(PlainTreeSide{PlainTreeKind::Written, 1, nullptr, {&step, 1}});
  if (term_first) return tree_growth(term_facts, tree_facts) == TreeGrowth::AtFront;
  return tree_growth(tree_facts, term_facts) == TreeGrowth::AtBack;
}

void grow_tree_with_plain_term(Tree& tree, BinaryNumericOp op, const PlainTerm& term,
                               bool term_first, const std::function<LRef()>& make_term) {
  // TreeBuilder's steps over the tree's own stores: the term before the window or after it,
  // then the root's addition.
  if (term_first) {
    const FrontStep front = plain_front_term(tree, term, make_term);
    push_front_steps(tree, {&front, 1});
  } else {
    push_plain_step(tree, PlainTreeStep{true, term, BinaryNumericOp::Add, 0}, make_term);
  }
  push_root_addition(tree, located(op), {});
}

PlainTreeWriter::PlainTreeWriter() : sum_(pooled_shared<Tree>()) {
  sum_->form = TermSumForm::Tree;
  sum_->records = pooled_shared<TermRecords>();
  sum_->steps = pooled_shared<TermSteps>();
}

void PlainTreeWriter::add(const PlainTreeStep& step, const std::function<LRef()>& make_term) {
  if (!step.is_term) {
    push_plain_step(*sum_, step, make_term);
    sum_->top_op = step.op;
    return;
  }
  // No template is made between two terms, so a term written as the last one finds its template
  // first (any newer one written so would have been the last one's).
  const PlainTerm& term = step.term;
  if (last_template_ && term.shape == last_term_.shape && term.names == last_term_.names) {
    TermValues values = term.values;
    values.template_id = *last_template_;
    push_record_step(*sum_, values, term.shape);
    return;
  }
  push_plain_step(*sum_, step, make_term);
  last_template_ = sum_->records->template_id_of(sum_->count - 1);
  last_term_ = term;
}

std::shared_ptr<Tree> PlainTreeWriter::finish() { return std::move(sum_); }

}  // namespace bq::ast
