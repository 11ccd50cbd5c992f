#include "ast/term_sum_builder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ast/cell_pool.h"
#include "ast/term_sum.h"
#include "ast/term_tree.h"
#include "ast/written_terms.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"
#include "support/main_thread.h"

namespace bq::ast {

namespace {

using L = LatexExpr;
using LRef = ExprRef<LatexPhase>;
using Value = LiteralValue<LatexPhase>;

// Spans are compared by their cells: a call site is captured once per place in the user's code,
// so the terms written at one place share every cell.
bool same_cell(const SrcSpan& a, const SrcSpan& b) { return a.get_if() == b.get_if(); }

const Value* literal_value(const LRef& e) {
  const auto* literal = e->inner.get_if<L::Literal>();
  return literal != nullptr ? &literal->literal.inner : nullptr;
}

const Value::Integer* integer_literal(const LRef& e) {
  const Value* value = literal_value(e);
  return value != nullptr ? value->get_if<Value::Integer>() : nullptr;
}

// x[i1, ..., ik]: a free name subscripted by integer literals.
std::optional<std::uint8_t> element_axes(const LRef& e) {
  const auto* subscript = e->inner.get_if<L::Subscript>();
  if (subscript == nullptr || !subscript->body->inner.is<L::FVar>()) return std::nullopt;
  const auto& indices = subscript->subscripts.inner;
  if (indices.empty() || indices.size() > kMaxTermIndices) return std::nullopt;
  for (const LRef& index : indices)
    if (integer_literal(index) == nullptr) return std::nullopt;
  return static_cast<std::uint8_t>(indices.size());
}

// An integer or (not NaN) float literal as the bits a record keeps.
std::optional<std::pair<bool, std::uint64_t>> coefficient_of(const LRef& e) {
  const Value* value = literal_value(e);
  if (value == nullptr) return std::nullopt;
  if (const auto* i = value->get_if<Value::Integer>())
    return std::pair{false, static_cast<std::uint64_t>(i->value.inner)};
  if (const auto* f = value->get_if<Value::Float>(); f != nullptr && !std::isnan(f->value.inner))
    return std::pair{true, std::bit_cast<std::uint64_t>(f->value.inner)};
  return std::nullopt;
}

void read_indices(const LRef& element, TermValues& out, std::size_t first) {
  const auto& indices = element->inner.get_if<L::Subscript>()->subscripts.inner;
  for (std::size_t k = 0; k < indices.size(); ++k)
    out.indices[first + k] = integer_literal(indices[k])->value.inner;
}

// `x[...] - y[...]`, the difference a squared difference's leaves are.
const L::OverloadedBinaryNumeric* element_difference(const LRef& e) {
  const auto* d = e->inner.get_if<L::OverloadedBinaryNumeric>();
  if (d == nullptr || d->operator_.inner != BinaryNumericOp::Sub) return nullptr;
  return d;
}

// The positions of a difference's elements read into `shape` and `out` (from the shape's
// count on, the first element's axes its first ones); false when it is not of two elements or
// they have too many positions.
bool read_difference(const L::OverloadedBinaryNumeric& d, TermShape& shape, TermValues& out) {
  const auto first = element_axes(d.lhs);
  const auto second = element_axes(d.rhs);
  if (!first || !second || *first + *second > kMaxTermIndices) return false;
  read_indices(d.lhs, out, 0);
  read_indices(d.rhs, out, *first);
  shape.first_axes = *first;
  shape.index_count = static_cast<std::uint8_t>(*first + *second);
  return true;
}

// The shape and values of a term written in `form`, or nothing when it is not.
std::optional<TermShape> read_term_of(const LRef& term, TermForm form, TermValues& out) {
  const TermLayout& layout = term_layout(form);
  const auto leaves = term_leaf_nodes(term, layout);
  if (!leaves) return std::nullopt;
  TermShape shape{form, false, 0, 0};
  out.coefficient = 0;
  bool first_element = true;
  const LRef* difference = nullptr;
  for (std::size_t k = 0; k < layout.count; ++k) {
    const LRef& leaf = *(*leaves)[k];
    switch (layout.leaves[k]) {
      case TermLeaf::Coefficient: {
        auto coefficient = coefficient_of(leaf);
        if (!coefficient) return std::nullopt;
        shape.float_coefficient = coefficient->first;
        out.coefficient = coefficient->second;
        break;
      }
      case TermLeaf::Element: {
        auto axes = element_axes(leaf);
        if (!axes || shape.index_count + *axes > kMaxTermIndices) return std::nullopt;
        read_indices(leaf, out, shape.index_count);
        if (first_element) shape.first_axes = *axes;
        first_element = false;
        shape.index_count = static_cast<std::uint8_t>(shape.index_count + *axes);
        break;
      }
      case TermLeaf::Difference:
        // One cell met at each leaf: a difference written again (`d * e`, e alike) is a
        // product of two sums.
        if (difference != nullptr) {
          if (leaf.get() != difference->get()) return std::nullopt;
          break;
        }
        difference = &leaf;
        if (const auto* d = element_difference(leaf);
            d == nullptr || !read_difference(*d, shape, out))
          return std::nullopt;
        break;
    }
  }
  return shape;
}

// The product terms read last on the main thread: a level of `(t - e, e + t, -(e + t))[k]`
// reads its `t` in each spelling, and the `t` of the level before with it when a side around a
// tree is compacted. Each cell is held weakly, which keeps its block from being reused while it
// is remembered, so that an equal address is the same immutable cell. Never destroyed: a block
// given back at exit would reach a pool torn down before it.
struct ProductRead {
  std::weak_ptr<const Located<L>> cell;
  const Located<L>* address = nullptr;
  TermShape shape;
  TermValues values;
};
struct LastProductReads {
  std::array<ProductRead, 2> reads;
  std::size_t older = 0;  // the one a new read replaces
};
LastProductReads& last_product_reads() {
  static auto* last = new LastProductReads();
  return *last;
}

std::optional<TermShape> read_product_term(const LRef& term, TermValues& out) {
  // A product whose right factor is a difference can only square it.
  const bool squares =
      element_difference(term->inner.get_if<L::OverloadedBinaryNumeric>()->rhs) != nullptr;
  for (TermForm form : kTermForms) {
    if (term_layout(form).count == 1 || squares_difference(form) != squares) continue;
    if (auto shape = read_term_of(term, form, out)) return shape;
  }
  return std::nullopt;
}

bool is_product(const L& e) {
  const auto* op = e.get_if<L::OverloadedBinaryNumeric>();
  return op != nullptr && op->operator_.inner == BinaryNumericOp::Mul;
}

bool is_term_leaf(const L& e) { return e.is<L::Literal>() || e.is<L::Subscript>(); }

}  // namespace

bool squared_differences_enabled() {
  static const bool enabled = [] {
    const char* setting = std::getenv("BQ_SQUARED_DIFFERENCE_TERMS");
    return setting == nullptr || std::strcmp(setting, "0") != 0;
  }();
  return enabled &&
         support::fast_road_state.squared_difference_terms.load(std::memory_order_relaxed);
}

namespace {

// Whether a product's operands are where some product form puts leaves and products: a leaf or a
// product on the left (a product of a sum, `(e + t) * c`, a wrap met at every level, is none), and
// on the right a leaf, or a product under a literal, `c * (x[...] * y[...])`. What every form
// would read first, told without trying each: `(c * d) * d` with `d = x[i] - x[j]`, written in a
// loop, is no term.
bool product_may_be_term(const L::OverloadedBinaryNumeric& product) {
  const L& lhs = product.lhs->inner;
  const L& rhs = product.rhs->inner;
  // A squared difference, `d * d` or `(c * d) * d`: the difference one cell on both sides.
  if (element_difference(product.rhs) != nullptr && squared_differences_enabled()) {
    if (product.lhs.get() == product.rhs.get()) return true;
    const auto* scaled = lhs.get_if<L::OverloadedBinaryNumeric>();
    return scaled != nullptr && scaled->operator_.inner == BinaryNumericOp::Mul &&
           scaled->lhs->inner.is<L::Literal>() && scaled->rhs.get() == product.rhs.get();
  }
  if (!is_term_leaf(lhs) && !is_product(lhs)) return false;
  return is_term_leaf(rhs) || (lhs.is<L::Literal>() && is_product(rhs));
}

// Whether read_term may read `term` as a term: false only when every form fails at its root's
// operands, which read_term tells before reading a leaf.
bool may_read_as_term(const LRef& term) {
  if (is_term_leaf(term->inner)) return true;
  const auto* op = term->inner.get_if<L::OverloadedBinaryNumeric>();
  return op != nullptr && op->operator_.inner == BinaryNumericOp::Mul && product_may_be_term(*op);
}

// The shape and values of a term, or nothing for an expression of another form.
std::optional<TermShape> read_term(const LRef& term, TermValues& out) {
  // Every form is an element, a literal or a product at its root: any other node (an addition
  // of a long sum, met at every addition) is none, without trying each. A subscript can only be
  // an element and a literal a constant, the forms of one leaf; a product is one of the others,
  // tried in their order.
  if (term->inner.is<L::Subscript>()) return read_term_of(term, TermForm::Element, out);
  if (term->inner.is<L::Literal>()) return read_term_of(term, TermForm::Constant, out);
  const auto* op = term->inner.get_if<L::OverloadedBinaryNumeric>();
  if (op == nullptr || op->operator_.inner != BinaryNumericOp::Mul) return std::nullopt;
  // A product that is of no form fails each form having set only the coefficient (what a failed
  // read leaves is read by no caller).
  if (!product_may_be_term(*op)) {
    out.coefficient = 0;
    return std::nullopt;
  }
  if (!support::on_main_thread() || support::general_road_only())
    return read_product_term(term, out);
  LastProductReads& last = last_product_reads();
  for (std::size_t k = 0; k < last.reads.size(); ++k) {
    const ProductRead& read = last.reads[k];
    // An expired cell's block may hold a new cell where shared pointers were made apart.
    if (read.address != term.get() || read.cell.expired()) continue;
    out.coefficient = read.values.coefficient;
    std::copy_n(read.values.indices.begin(), read.shape.index_count, out.indices.begin());
    last.older = 1 - k;
    return read.shape;
  }
  const std::optional<TermShape> shape = read_product_term(term, out);
  if (shape) {
    ProductRead& read = last.reads[last.older];
    read.cell = term.shared();
    read.address = term.get();
    read.shape = *shape;
    read.values = out;
    last.older = 1 - last.older;
  }
  return shape;
}

// Two literals of the same kind written alike: spans and metadata, not values.
bool same_literal(const LRef& a, const LRef& b) {
  // One cell (a number or index a site writes again, shared by the literals made last).
  if (a.get() == b.get()) return true;
  const auto& la = *a->inner.get_if<L::Literal>();
  const auto& lb = *b->inner.get_if<L::Literal>();
  if (!same_cell(a->src_span, b->src_span) ||
      !same_cell(la.literal.src_span, lb.literal.src_span) || !(la.ext == lb.ext) ||
      la.literal.inner.node.index() != lb.literal.inner.node.index())
    return false;
  // The numbers of terms, without a visit.
  if (const auto* ia = la.literal.inner.get_if<Value::Integer>()) {
    const auto& ib = *lb.literal.inner.get_if<Value::Integer>();
    return same_cell(ia->value.src_span, ib.value.src_span) && ia->ext == ib.ext;
  }
  if (const auto* fa = la.literal.inner.get_if<Value::Float>()) {
    const auto& fb = *lb.literal.inner.get_if<Value::Float>();
    return same_cell(fa->value.src_span, fb.value.src_span) && fa->ext == fb.ext;
  }
  return std::visit(
      [&](const auto& va) {
        using V = std::decay_t<decltype(va)>;
        const V& vb = *lb.literal.inner.template get_if<V>();
        return same_cell(va.value.src_span, vb.value.src_span) && va.ext == vb.ext;
      },
      la.literal.inner.node);
}

bool same_element(const LRef& a, const LRef& b) {
  const auto& sa = *a->inner.get_if<L::Subscript>();
  const auto& sb = *b->inner.get_if<L::Subscript>();
  if (!same_cell(a->src_span, b->src_span) || !(sa.ext == sb.ext) ||
      !same_cell(sa.subscripts.src_span, sb.subscripts.src_span) ||
      sa.subscripts.inner.size() != sb.subscripts.inner.size())
    return false;
  // One cell of the name (a variable's, shared by its subscripts) is alike to itself.
  if (sa.body.get() != sb.body.get()) {
    const auto& na = *sa.body->inner.get_if<L::FVar>();
    const auto& nb = *sb.body->inner.get_if<L::FVar>();
    if (na.name != nb.name || !(na.ext == nb.ext) ||
        !same_cell(sa.body->src_span, sb.body->src_span))
      return false;
  }
  for (std::size_t k = 0; k < sa.subscripts.inner.size(); ++k)
    if (!same_literal(sa.subscripts.inner[k], sb.subscripts.inner[k])) return false;
  return true;
}

// Two differences of elements written alike: the node's and the operator's spans, the
// annotation and the elements.
bool same_difference(const LRef& a, const LRef& b) {
  const auto& da = *a->inner.get_if<L::OverloadedBinaryNumeric>();
  const auto& db = *b->inner.get_if<L::OverloadedBinaryNumeric>();
  return same_cell(a->src_span, b->src_span) &&
         same_cell(da.operator_.src_span, db.operator_.src_span) && da.ext == db.ext &&
         same_element(da.lhs, db.lhs) && same_element(da.rhs, db.rhs);
}

// Two products written alike: the node's and the operator's spans and the annotation. Inlined:
// a loop's every term compares its products.
[[gnu::always_inline]] inline bool same_product(const LRef& a, const LRef& b) {
  const auto& pa = *a->inner.get_if<L::OverloadedBinaryNumeric>();
  const auto& pb = *b->inner.get_if<L::OverloadedBinaryNumeric>();
  return same_cell(a->src_span, b->src_span) &&
         same_cell(pa.operator_.src_span, pb.operator_.src_span) && pa.ext == pb.ext;
}

// The products of two terms of one layout written alike. Precondition: both are of the layout.
// Inlined as same_product.
[[gnu::always_inline]] inline bool same_products(const LRef& a, const LRef& b,
                                                 const TermLayout& layout) {
  if (layout.count < 2) return true;
  if (!same_product(a, b)) return false;
  if (layout.count == 2) return true;
  const auto& pa = *a->inner.get_if<L::OverloadedBinaryNumeric>();
  const auto& pb = *b->inner.get_if<L::OverloadedBinaryNumeric>();
  return layout.right_nested ? same_product(pa.rhs, pb.rhs) : same_product(pa.lhs, pb.lhs);
}

// Two terms of one shape written alike: everything but their literal values.
bool same_term(const LRef& a, const LRef& b, const TermShape& shape) {
  // Every form compares the roots' spans first (a literal written again is one cell): two terms
  // written at other places, searched past at every addition, are told apart here.
  if (a.get() != b.get() && !same_cell(a->src_span, b->src_span)) return false;
  const TermLayout& layout = term_layout(shape.form);
  if (!same_products(a, b, layout)) return false;
  const auto leaves_a = *term_leaf_nodes(a, layout);
  const auto leaves_b = *term_leaf_nodes(b, layout);
  for (std::size_t k = 0; k < layout.count; ++k) {
    switch (layout.leaves[k]) {
      case TermLeaf::Coefficient:
        if (!same_literal(*leaves_a[k], *leaves_b[k])) return false;
        break;
      case TermLeaf::Element:
        if (!same_element(*leaves_a[k], *leaves_b[k])) return false;
        break;
      case TermLeaf::Difference:
        // Both of the form: their leaves are one cell each, compared once.
        if (k == 0 || layout.leaves[k - 1] != TermLeaf::Difference) {
          if (!same_difference(*leaves_a[k], *leaves_b[k])) return false;
        }
        break;
    }
  }
  return true;
}

// Reads `term` into `out` when it is written as `model`, a template's term of `shape`: what
// read_term (a term of that shape) and same_term(model, term, shape) decide together, in one
// walk. The forms exclude each other, so a term read in the model's form is read in no other.
bool read_written_as(const LRef& term, const LRef& model, const TermShape& shape, TermValues& out) {
  const TermLayout& layout = term_layout(shape.form);
  const auto leaves = term_leaf_nodes(term, layout);
  if (!leaves || !same_products(model, term, layout)) return false;
  const auto model_leaves = *term_leaf_nodes(model, layout);
  out.coefficient = 0;
  std::size_t position = 0;
  const LRef* difference = nullptr;
  for (std::size_t k = 0; k < layout.count; ++k) {
    const LRef& leaf = *(*leaves)[k];
    const LRef& model_leaf = *model_leaves[k];
    switch (layout.leaves[k]) {
      case TermLeaf::Coefficient: {
        const auto coefficient = coefficient_of(leaf);
        if (!coefficient || coefficient->first != shape.float_coefficient ||
            !same_literal(model_leaf, leaf))
          return false;
        out.coefficient = coefficient->second;
        break;
      }
      case TermLeaf::Element: {
        // same_element compares the counts of positions, so that the shape's follow.
        const auto axes = element_axes(leaf);
        if (!axes || !same_element(model_leaf, leaf)) return false;
        read_indices(leaf, out, position);
        position += *axes;
        break;
      }
      case TermLeaf::Difference: {
        if (difference != nullptr) {
          if (leaf.get() != difference->get()) return false;
          break;
        }
        difference = &leaf;
        const auto* d = element_difference(leaf);
        TermShape read;
        if (d == nullptr || !read_difference(*d, read, out) || !same_difference(model_leaf, leaf))
          return false;
        break;
      }
    }
  }
  return true;
}

}  // namespace

namespace {

// same_wrap's literals when one wrap keeps its literal's node and the other its number alone
// (or none at all): compared as the nodes, the number's made again.
[[gnu::noinline]] bool same_mixed_literals(const TermWrap& a, const TermWrap& b) {
  if (!a.has_constant() || !b.has_constant()) return false;
  const LRef ca = a.constant(), cb = b.constant();
  return coefficient_of(ca) == coefficient_of(cb) && same_literal(ca, cb);
}

}  // namespace

bool same_wrap(const TermWrap& a, const TermWrap& b) {
  if (a.form != b.form || !same_cell(a.op_span, b.op_span) ||
      !same_cell(a.node_span, b.node_span) || !(a.ext == b.ext))
    return false;
  if (a.constant_node && b.constant_node)
    return coefficient_of(*a.constant_node) == coefficient_of(*b.constant_node) &&
           same_literal(*a.constant_node, *b.constant_node);
  if (a.constant_node || b.constant_node) return same_mixed_literals(a, b);
  // Numbers kept alone were written without spans or metadata: they are written alike when
  // their numbers are, as coefficient_of reads them (any NaN one value); none kept is no literal.
  return a.kept == b.kept &&
         (a.kept_bits == b.kept_bits ||
          (a.kept == KeptNumber::Float && std::isnan(std::bit_cast<double>(a.kept_bits)) &&
           std::isnan(std::bit_cast<double>(b.kept_bits))));
}

bool same_wrap(const TermWrap& a, const WrapParts& b) {
  if (a.form != b.form || !same_cell(a.op_span, *b.op_span) ||
      !same_cell(a.node_span, *b.node_span) || !(a.ext == *b.ext))
    return false;
  // One literal cell (a coefficient the site wrote before) is one value, as equal as it is.
  if (a.constant_node && b.keeps_literal())
    return a.constant_node->get() == b.literal->get() ||
           (coefficient_of(*a.constant_node) == coefficient_of(*b.literal) &&
            same_literal(*a.constant_node, *b.literal));
  // A literal's node against a number alone: as the wraps compare once made.
  if (a.constant_node || b.keeps_literal()) return same_wrap(a, wrap_made_of(b));
  return a.kept == b.number.kept &&
         (a.kept_bits == b.number.bits ||
          (a.kept == KeptNumber::Float && std::isnan(std::bit_cast<double>(a.kept_bits)) &&
           std::isnan(std::bit_cast<double>(b.number.bits))));
}

bool same_wraps(const std::vector<TermWrap>& a, const std::vector<TermWrap>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (!same_wrap(a[k], b[k])) return false;
  return true;
}

namespace {

bool recent_templates_enabled();

// The last template id in [first, end) whose wraps have `fingerprint`, or `end`: told by the
// store's slots of fingerprints (most searches of a chain scaled by a new factor at every level
// find none without a scan), unless the tests ask for the scan of every one.
std::uint32_t last_searched_with_fingerprint(TermRecords& records, std::uint32_t first,
                                             std::uint32_t end, std::uint64_t fingerprint) {
  if (!recent_templates_enabled() || support::general_road_only())
    return last_with_fingerprint(records.template_fingerprints(), first, end, fingerprint);
  return records.last_template_with_fingerprint(first, end, fingerprint);
}

// The template of a term added by `op` with `wraps` before it: the latest of the buffer's last
// ones written alike with the same wraps, or else a new one, which takes the term cell of the
// latest written alike but for its wraps (a chain scaled by a new literal at every level keeps
// one term), or the one `make_term` gives. `written_as(t)` tells whether a template's term `t`
// is written as the term is.
// `Wraps` is a vector of TermWrap, moved into a new template when the caller gives it up.
template <class Wraps, class WrittenAs, class MakeTerm>
std::uint32_t searched_template(TermRecords& records, const TermShape& shape,
                                const Located<BinaryNumericOp>& op, const SrcSpan& node_span,
                                const LaTeXMetadata& node_ext, Wraps&& wraps,
                                const WrittenAs& written_as, const MakeTerm& make_term) {
  const auto count = static_cast<std::uint32_t>(records.template_count());
  const TermTemplate* unwrapped = nullptr;
  const std::uint64_t fingerprint = wraps_fingerprint(wraps);
  const std::uint64_t* fingerprints = records.template_fingerprints();
  const auto written_alike = [&](const TermTemplate& t) {
    return t.shape == shape && t.op.inner == op.inner && same_cell(t.op.src_span, op.src_span) &&
           same_cell(t.node_span, node_span) && t.node_ext == node_ext;
  };
  const std::uint32_t searched = std::min(count, kTemplatesSearched);
  std::uint32_t k = 0;
  for (; k < searched; ++k) {
    const std::uint32_t id = count - 1 - k;
    const TermTemplate& t = records.template_at(id);
    if (!written_alike(t)) continue;
    if (fingerprints[id] == fingerprint && same_wraps(t.wraps, wraps)) {
      if (written_as(t.term)) return id;
    } else if (written_as(t.term)) {
      unwrapped = &t;
      ++k;
      break;
    }
  }
  // Once a term cell to take is found, only templates with the same wraps are read.
  if (unwrapped != nullptr) {
    // The ids left, from count - 1 - k down to count - searched.
    const std::uint32_t first = count - searched;
    for (std::uint32_t end = count - k; end > first;) {
      const std::uint32_t id = last_searched_with_fingerprint(records, first, end, fingerprint);
      if (id == end) break;
      const TermTemplate& t = records.template_at(id);
      if (written_alike(t) && same_wraps(t.wraps, wraps) && written_as(t.term)) return id;
      end = id;
    }
  }
  if (unwrapped != nullptr)
    return records.add_template(TermTemplate{unwrapped->term, shape, op, node_span, node_ext,
                                             std::forward<Wraps>(wraps), unwrapped->term_id},
                                fingerprint);
  return records.add_template(
      TermTemplate{make_term(), shape, op, node_span, node_ext, std::forward<Wraps>(wraps)},
      fingerprint);
}

template <class Wraps>
std::uint32_t template_for(TermRecords& records, const LRef& term, const TermShape& shape,
                           const Located<BinaryNumericOp>& op, const SrcSpan& node_span,
                           const LaTeXMetadata& node_ext, Wraps&& wraps) {
  return searched_template(
      records, shape, op, node_span, node_ext, std::forward<Wraps>(wraps),
      [&](const LRef& t) { return same_term(t, term, shape); }, [&] { return term; });
}

// `wraps` is moved into the template when a new one is made.
void append_term(TermRecords& records, const LRef& term, const TermShape& shape, TermValues values,
                 const Located<BinaryNumericOp>& op, const SrcSpan& node_span,
                 const LaTeXMetadata& node_ext, std::vector<TermWrap> wraps = {}) {
  values.template_id =
      template_for(records, term, shape, op, node_span, node_ext, std::move(wraps));
  records.append(values);
}

// The wrap of `op` (a product or a quotient written at `op_span`) around `lhs` or `rhs`, the
// other being a numeric literal, and which it wraps (0 or 1); nothing otherwise.
// Which operand (0 or 1) a product or quotient `lhs op rhs` with a numeric literal scales.
std::optional<int> scaled_operand(BinaryNumericOp op, const LRef& lhs, const LRef& rhs) {
  if ((op == BinaryNumericOp::Mul || op == BinaryNumericOp::Div) && coefficient_of(rhs)) return 0;
  if (op == BinaryNumericOp::Mul && coefficient_of(lhs)) return 1;
  return std::nullopt;
}

}  // namespace

const LRef* wrapped_operand(const LRef& e) {
  if (const auto* neg = e->inner.get_if<L::OverloadedUnaryNumeric>();
      neg != nullptr && neg->operator_.inner == UnaryNumericOp::Neg)
    return &neg->arg;
  if (const auto* bin = e->inner.get_if<L::OverloadedBinaryNumeric>()) {
    if (const std::optional<int> scaled = scaled_operand(bin->operator_.inner, bin->lhs, bin->rhs))
      return *scaled == 0 ? &bin->lhs : &bin->rhs;
  }
  return nullptr;
}

std::uint32_t template_written_as(TermRecords& records, const TermShape& shape,
                                  const Located<BinaryNumericOp>& op,
                                  const std::vector<TermWrap>& wraps,
                                  const std::function<bool(const LRef&)>& written_as,
                                  const std::function<LRef()>& make_term) {
  return searched_template(records, shape, op, {}, {}, wraps, written_as, make_term);
}

const LRef* below_wraps_of(const LRef& e) {
  const LRef* inside = &e;
  while (const LRef* operand = wrapped_operand(*inside)) inside = operand;
  return inside;
}

std::optional<std::pair<WrapParts, const LRef*>> wrap_parts_of(const LRef& e) {
  if (const auto* neg = e->inner.get_if<L::OverloadedUnaryNumeric>();
      neg != nullptr && neg->operator_.inner == UnaryNumericOp::Neg) {
    WrapParts parts;
    parts.form = WrapForm::Negated;
    parts.op_span = &neg->operator_.src_span;
    parts.node_span = &e->src_span;
    parts.ext = &neg->ext;
    return std::pair{parts, &neg->arg};
  }
  const auto* bin = e->inner.get_if<L::OverloadedBinaryNumeric>();
  if (bin == nullptr) return std::nullopt;
  const std::optional<int> scaled = scaled_operand(bin->operator_.inner, bin->lhs, bin->rhs);
  if (!scaled) return std::nullopt;
  WrapParts parts;
  parts.form = *scaled == 1                                   ? WrapForm::ConstantTimes
               : bin->operator_.inner == BinaryNumericOp::Mul ? WrapForm::TimesConstant
                                                              : WrapForm::OverConstant;
  parts.op_span = &bin->operator_.src_span;
  parts.node_span = &e->src_span;
  parts.ext = &bin->ext;
  parts.literal = *scaled == 1 ? &bin->lhs : &bin->rhs;
  parts.number = kept_literal(*parts.literal);
  return std::pair{parts, *scaled == 0 ? &bin->lhs : &bin->rhs};
}

TermWrap wrap_made_of(const WrapParts& parts) {
  TermWrap wrap{parts.form, *parts.op_span, *parts.node_span, *parts.ext, std::nullopt};
  if (parts.keeps_literal()) wrap.constant_node = *parts.literal;
  wrap.kept = parts.number.kept;
  wrap.kept_bits = parts.number.bits;
  return wrap;
}

std::optional<std::pair<TermWrap, const LRef*>> wrap_of(const LRef& e) {
  std::optional<std::pair<WrapParts, const LRef*>> parts = wrap_parts_of(e);
  if (!parts) return std::nullopt;
  return std::pair{wrap_made_of(parts->first), parts->second};
}

namespace {

// The wrap `e` is, written into `out` where it is kept (wrap_of without moving it on), and the
// operand it wraps; null when `e` is no wrap, `out` untouched then.
const LRef* wrap_written_into(const LRef& e, std::vector<TermWrap>& out) {
  if (const auto* neg = e->inner.get_if<L::OverloadedUnaryNumeric>();
      neg != nullptr && neg->operator_.inner == UnaryNumericOp::Neg) {
    out.push_back(
        TermWrap{WrapForm::Negated, neg->operator_.src_span, e->src_span, neg->ext, std::nullopt});
    return &neg->arg;
  }
  const auto* bin = e->inner.get_if<L::OverloadedBinaryNumeric>();
  if (bin == nullptr) return nullptr;
  const std::optional<int> scaled = scaled_operand(bin->operator_.inner, bin->lhs, bin->rhs);
  if (!scaled) return nullptr;
  const WrapForm form = *scaled == 1                                   ? WrapForm::ConstantTimes
                        : bin->operator_.inner == BinaryNumericOp::Mul ? WrapForm::TimesConstant
                                                                       : WrapForm::OverConstant;
  out.push_back(TermWrap{form, bin->operator_.src_span, e->src_span, bin->ext,
                         *scaled == 1 ? bin->lhs : bin->rhs});
  keep_number(out.back());
  return *scaled == 1 ? &bin->rhs : &bin->lhs;
}

}  // namespace

const LRef& peeled_wraps(const LRef& e, std::vector<TermWrap>& wraps) {
  wraps.clear();
  const LRef* at = &e;
  while (const LRef* inside = wrap_written_into(*at, wraps)) at = inside;
  std::reverse(wraps.begin(), wraps.end());
  return *at;
}

namespace {

LRef chain_node(std::shared_ptr<TermSumNode<LatexPhase>> sum, const SrcSpan& span) {
  return located_node<LatexPhase>(L::TermSum{std::move(sum), {}}, span);
}

// Whether the environment leaves the setting `name` on: unset, or anything but "0".
bool setting_not_off(const char* name) {
  const char* setting = std::getenv(name);
  return setting == nullptr || std::strcmp(setting, "0") != 0;
}

}  // namespace

bool compact_sums_enabled() {
  static const bool enabled = setting_not_off("BQ_COMPACT_SUMS");
  return enabled;
}

namespace {

// A sum to grow from `from` by a record: over its records, or over a branch of them when it is
// no longer its store's longest (`e + t` taken after `e - t` from one `e`). A loop makes one
// and drops the one before at every addition: its block comes from the thread's cell blocks.
std::shared_ptr<TermSumNode<LatexPhase>> sum_grown_from(const TermSumNode<LatexPhase>& from) {
  auto sum =
      std::allocate_shared<TermSumNode<LatexPhase>>(CellAllocator<TermSumNode<LatexPhase>>{}, from);
  if (from.records->size() != from.count)
    sum->records = from.records->branch(from.count, from.index_count);
  return sum;
}

// `lhs op rhs` as a compact chain of `form`, `term` being the side that is a term (of `shape`,
// with `values`) and `rest` the other: a compact chain of that form grows in place; a tree
// whose last additions (on `rest`'s side) are enough terms becomes one.
std::optional<LRef> chain_of_form(TermSumForm form, const Located<BinaryNumericOp>& op,
                                  const LRef& term, const TermShape& shape,
                                  const TermValues& values, const LRef& rest, const SrcSpan& span) {
  const bool on_the_right = form == TermSumForm::RightChain;
  // A compact chain grows in place, unless its root was given metadata of its own (the root
  // would become an addition whose metadata no record keeps).
  if (const auto* chain = rest->inner.get_if<L::TermSum>();
      chain != nullptr && chain->sum->form == form &&
      chain->ext == chain->sum->records->template_of_record(chain->sum->count - 1).node_ext) {
    auto sum = sum_grown_from(*chain->sum);
    append_term(*sum->records, term, shape, values, op, span, {});
    sum->count += 1;
    sum->index_count += shape.index_count;
    sum->top_op = op.inner;
    return chain_node(std::move(sum), span);
  }
  // A tree ending in enough terms: its last additions become the records.
  std::vector<const L::OverloadedBinaryNumeric*> levels;  // top first
  const LRef* below = &rest;
  TermValues scratch;
  while (levels.size() + 1 < kMinTermSumLength) {
    const auto* add = (*below)->inner.get_if<L::OverloadedBinaryNumeric>();
    if (add == nullptr || !written::additive(add->operator_.inner) ||
        !read_term(on_the_right ? add->lhs : add->rhs, scratch))
      return std::nullopt;
    levels.push_back(add);
    below = on_the_right ? &add->rhs : &add->lhs;
  }
  auto sum = std::make_shared<TermSumNode<LatexPhase>>();
  sum->form = form;
  sum->records = std::make_shared<TermRecords>();
  sum->base = *below;
  // The level's own span is the span of the node holding it: the one above it, or `rest`.
  for (std::size_t k = levels.size(); k-- > 0;) {
    const L::OverloadedBinaryNumeric& add = *levels[k];
    const LRef& level_term = on_the_right ? add.lhs : add.rhs;
    const SrcSpan& node_span =
        k == 0 ? rest->src_span
               : (on_the_right ? levels[k - 1]->rhs : levels[k - 1]->lhs)->src_span;
    TermValues v;
    const TermShape term_shape = *read_term(level_term, v);
    append_term(*sum->records, level_term, term_shape, v, add.operator_, node_span, add.ext);
    sum->count += 1;
    sum->index_count += term_shape.index_count;
  }
  append_term(*sum->records, term, shape, values, op, span, {});
  sum->count += 1;
  sum->index_count += shape.index_count;
  sum->top_op = op.inner;
  return chain_node(std::move(sum), span);
}

// `rest op term` as a compact wrapped chain (its records may wrap the sum before them): a
// compact chain on the left, or wraps around one, grows in place (the wraps becoming the new
// record's); a tree whose last additions are enough terms, each maybe over wraps of the sum
// below, becomes one.
std::optional<LRef> wrapped_chain(const Located<BinaryNumericOp>& op, const LRef& term,
                                  const TermShape& shape, const TermValues& values,
                                  const LRef& rest, const SrcSpan& span) {
  // The caller has told that `rest`, below its wraps, is a chain or an addition.
  std::vector<TermWrap> rest_wraps;
  const LRef& below_wrap = peeled_wraps(rest, rest_wraps);
  if (const auto* chain = below_wrap->inner.get_if<L::TermSum>();
      chain != nullptr &&
      (chain->sum->form == TermSumForm::Chain || chain->sum->form == TermSumForm::WrappedChain)) {
    const TermSumNode<LatexPhase>& from = *chain->sum;
    // The root's metadata must be the one its record's template keeps.
    if (!(chain->ext == from.records->template_of_record(from.count - 1).node_ext))
      return std::nullopt;
    auto sum = sum_grown_from(from);
    sum->form = TermSumForm::WrappedChain;
    append_term(*sum->records, term, shape, values, op, span, {}, std::move(rest_wraps));
    sum->count += 1;
    sum->index_count += shape.index_count;
    sum->top_op = op.inner;
    return chain_node(std::move(sum), span);
  }
  struct Level {
    const LRef* node;             // the addition
    std::vector<TermWrap> wraps;  // around its left operand
  };
  std::vector<Level> levels;  // top first
  const LRef* below = &below_wrap;
  TermValues scratch;
  while (levels.size() + 1 < kMinTermSumLength) {
    const auto* add = (*below)->inner.get_if<L::OverloadedBinaryNumeric>();
    if (add == nullptr || !written::additive(add->operator_.inner) || !read_term(add->rhs, scratch))
      return std::nullopt;
    Level level{below, {}};
    below = &peeled_wraps(add->lhs, level.wraps);
    levels.push_back(std::move(level));
  }
  auto sum = std::make_shared<TermSumNode<LatexPhase>>();
  sum->form = TermSumForm::WrappedChain;
  sum->records = std::make_shared<TermRecords>();
  sum->base = *below;
  for (std::size_t k = levels.size(); k-- > 0;) {
    const LRef& node = *levels[k].node;
    const L::OverloadedBinaryNumeric& add = *node->inner.get_if<L::OverloadedBinaryNumeric>();
    TermValues v;
    const TermShape term_shape = *read_term(add.rhs, v);
    append_term(*sum->records, add.rhs, term_shape, v, add.operator_, node->src_span, add.ext,
                std::move(levels[k].wraps));
    sum->count += 1;
    sum->index_count += term_shape.index_count;
  }
  // The wraps around `rest` are those peeled above.
  append_term(*sum->records, term, shape, values, op, span, {}, std::move(rest_wraps));
  sum->count += 1;
  sum->index_count += shape.index_count;
  sum->top_op = op.inner;
  return chain_node(std::move(sum), span);
}

const LRef& below_wraps(const LRef& e) {
  const LRef* inside = &e;
  while (const LRef* operand = wrapped_operand(*inside)) inside = operand;
  return *inside;
}

const L::OverloadedBinaryNumeric* additive_node(const LRef& e) {
  const auto* add = e->inner.get_if<L::OverloadedBinaryNumeric>();
  return add != nullptr && written::additive(add->operator_.inner) ? add : nullptr;
}

// Whether an addition whose builder counted its operands (operand_count.h) holds fewer than
// `needed` additions down either side: n operands are joined by n - 1 additions, those under
// wraps among them as long as the count peels wraps as below_wraps does (while trees hold
// wraps). The pairs of a list summed level by level are told no chain so, not by a walk down
// their spines, whose cells are cold by then. Not on the general road, which walks.
bool too_few_additions(const L::OverloadedBinaryNumeric& add, std::size_t needed) {
  if (!add.operands.known() || !add.operands.readable() || !tree_wraps_enabled() ||
      support::general_road_only())
    return false;
  return std::size_t{add.operands.operands()} < needed + 1;
}

// Whether `e` may carry a chain on its left (chain_of_form, wrapped_chain): a compact chain on the
// left under its wraps, or enough additions down its left operands, wraps peeled on the way. A
// short sum (`x[i] + y[j]` less `z[k]`, the usual row) is told none without reading a term, as
// the walks would find after reading several.
bool may_carry_left_chain(const LRef& e) {
  const LRef* at = &below_wraps(e);
  if (const auto* sum = (*at)->inner.get_if<L::TermSum>())
    return sum->sum->form == TermSumForm::Chain || sum->sum->form == TermSumForm::WrappedChain;
  for (std::size_t levels = 0; levels + 1 < kMinTermSumLength; ++levels) {
    const auto* add = additive_node(*at);
    if (add == nullptr || too_few_additions(*add, kMinTermSumLength - 1 - levels)) return false;
    at = &below_wraps(add->lhs);
  }
  return true;
}

// Alike on the right (a RightChain, which holds no wraps): a compact RightChain, or enough
// additions down the right operands.
bool may_carry_right_chain(const LRef& e) {
  if (const auto* sum = e->inner.get_if<L::TermSum>())
    return sum->sum->form == TermSumForm::RightChain;
  const LRef* at = &e;
  for (std::size_t levels = 0; levels + 1 < kMinTermSumLength; ++levels) {
    const auto* add = additive_node(*at);
    if (add == nullptr || too_few_additions(*add, kMinTermSumLength - 1 - levels)) return false;
    at = &add->rhs;
  }
  return true;
}

// The template the search gives a term added by `op` at `span` without wraps, when it is the
// template `id` (the one `term` was read as) and no later one among those searched is written
// at the same places: the templates past it are told apart by their operators and spans alone.
bool searched_as(const TermRecords& records, std::uint32_t id, const Located<BinaryNumericOp>& op,
                 const SrcSpan& span) {
  const auto count = static_cast<std::uint32_t>(records.template_count());
  if (count - 1 - id >= kTemplatesSearched) return false;
  const TermTemplate& found = records.template_at(id);
  for (std::uint32_t later = id + 1; later < count; ++later) {
    const TermTemplate& t = records.template_at(later);
    if (t.shape == found.shape && t.op.inner == op.inner && same_cell(t.op.src_span, op.src_span) &&
        same_cell(t.node_span, span) && t.node_ext == LaTeXMetadata{})
      return false;
  }
  return true;
}

// Whether a chain's growth may take the template of a recent record without the search, and the
// search tell a fingerprint absent by its slots: always, unless the environment says
// BQ_RECENT_TEMPLATES=0, which tests use to build the same chains on the general road.
bool recent_templates_enabled() {
  static const bool enabled = setting_not_off("BQ_RECENT_TEMPLATES");
  return enabled;
}

// The compact chain (wrapped or not) `node` is, when it has two records or more and the node
// keeps its last record's metadata: a chain the recent-template roads may grow; nullptr else.
// Inlined: objective sums grown in a loop ask it at every step.
[[gnu::always_inline]] inline const TermSumNode<LatexPhase>* chain_of_recent_records(
    const LRef& node) {
  const auto* chain = node->inner.get_if<L::TermSum>();
  if (chain == nullptr ||
      (chain->sum->form != TermSumForm::Chain && chain->sum->form != TermSumForm::WrappedChain))
    return nullptr;
  const TermSumNode<LatexPhase>& from = *chain->sum;
  if (from.count < 2 || !(chain->ext == from.records->template_of_record(from.count - 1).node_ext))
    return nullptr;
  return &from;
}

// `lhs op rhs` as chain_of_form or wrapped_chain grow a compact chain `lhs` (no wraps around it)
// in place, when `rhs` is written as the term of one of the chain's last two records' templates
// (a loop adding one or two terms a step): `rhs` is read against that template's term, without
// reading it alone first and without the search, which finds that template. Nothing when in
// doubt: the general road decides then.
std::optional<LRef> chain_grown_by_recent_template(const Located<BinaryNumericOp>& op,
                                                   const LRef& lhs, const LRef& rhs,
                                                   const SrcSpan& span) {
  const TermSumNode<LatexPhase>* grown = chain_of_recent_records(lhs);
  if (grown == nullptr) return std::nullopt;
  const TermSumNode<LatexPhase>& from = *grown;
  const TermRecords& records = *from.records;
  // The record two back first: a loop adding one term a step wrote both with one template, and
  // one adding two terms a step wrote the term of this place there (the last record's, of the
  // other place, would be read in vain at every step).
  std::uint32_t tried = ~std::uint32_t{0};
  for (const std::size_t record : {from.count - 2, from.count - 1}) {
    const std::uint32_t id = records.template_id_of(record);
    if (id == tried) continue;
    tried = id;
    const TermTemplate& t = records.template_at(id);
    if (!(t.op.inner == op.inner && same_cell(t.op.src_span, op.src_span) &&
          same_cell(t.node_span, span) && t.node_ext == LaTeXMetadata{} && t.wraps.empty()))
      continue;
    TermValues values;
    if (!read_written_as(rhs, t.term, t.shape, values)) continue;
    const TermShape shape = t.shape;
    auto sum = sum_grown_from(from);
    // A branch keeps the ids of the templates below it; when it holds later ones written at
    // the same places, the search decides.
    if (searched_as(*sum->records, id, op, span)) {
      values.template_id = id;
      sum->records->append(values);
    } else {
      append_term(*sum->records, rhs, shape, values, op, span, {});
    }
    sum->count += 1;
    sum->index_count += shape.index_count;
    sum->top_op = op.inner;
    return chain_node(std::move(sum), span);
  }
  return std::nullopt;
}

// `lhs op rhs` as wrapped_chain grows a compact chain under wraps `lhs` (`e = (e + t) * f`, the
// factor new at every level), when `rhs` is written as the term of one of the chain's last two
// records' templates: `rhs` is read against that template's term in one walk, and the search
// (which the wraps' literals need) takes any template that shares that term cell as written as
// `rhs` without reading it again. The rest is wrapped_chain's. Nothing when in doubt.
std::optional<LRef> wrapped_chain_grown_by_recent_template(const Located<BinaryNumericOp>& op,
                                                           const LRef& lhs, const LRef& rhs,
                                                           const SrcSpan& span) {
  const TermSumNode<LatexPhase>* grown = chain_of_recent_records(*below_wraps_of(lhs));
  if (grown == nullptr) return std::nullopt;
  const TermSumNode<LatexPhase>& from = *grown;
  const TermRecords& records = *from.records;
  std::uint32_t tried = ~std::uint32_t{0};
  for (const std::size_t record : {from.count - 2, from.count - 1}) {
    const std::uint32_t id = records.template_id_of(record);
    if (id == tried) continue;
    tried = id;
    const TermTemplate& t = records.template_at(id);
    if (!(t.op.inner == op.inner && same_cell(t.op.src_span, op.src_span) &&
          same_cell(t.node_span, span) && t.node_ext == LaTeXMetadata{}))
      continue;
    TermValues values;
    if (!read_written_as(rhs, t.term, t.shape, values)) continue;
    const TermShape shape = t.shape;
    // Templates never move, but the cell is all that is compared.
    const auto* model = t.term.get();
    std::vector<TermWrap> wraps;
    peeled_wraps(lhs, wraps);
    auto sum = sum_grown_from(from);
    sum->form = TermSumForm::WrappedChain;
    values.template_id = searched_template(
        *sum->records, shape, op, span, LaTeXMetadata{}, std::move(wraps),
        [&](const LRef& term) { return term.get() == model || same_term(term, rhs, shape); },
        [&] { return rhs; });
    sum->records->append(values);
    sum->count += 1;
    sum->index_count += shape.index_count;
    sum->top_op = op.inner;
    return chain_node(std::move(sum), span);
  }
  return std::nullopt;
}

}  // namespace

std::optional<LRef> chain_with_term(const Located<BinaryNumericOp>& op, const LRef& lhs,
                                    const LRef& rhs, const SrcSpan& span, OperandCount* counted) {
  if (!written::additive(op.inner)) return std::nullopt;
  if (recent_templates_enabled()) {
    if (auto grown = chain_grown_by_recent_template(op, lhs, rhs, span)) return grown;
    if (wrapped_operand(lhs) != nullptr) {
      if (auto grown = wrapped_chain_grown_by_recent_template(op, lhs, rhs, span)) return grown;
    }
  }
  // A side is read as a term only when the other could carry a chain: most sums written
  // (`x[i] + 1.5`, `2 * x[i] + y[j]`) join two terms or leaves and go on to the tree at once.
  // The right side is told no term first: a loop adding products of sums to a long sum would
  // walk that sum's additions at every step.
  if (may_read_as_term(rhs) && may_carry_left_chain(lhs)) {
    TermValues values;
    if (const std::optional<TermShape> shape = read_term(rhs, values)) {
      if (auto chain = chain_of_form(TermSumForm::Chain, op, rhs, *shape, values, lhs, span))
        return chain;
      if (auto chain = wrapped_chain(op, rhs, *shape, values, lhs, span)) return chain;
    }
  }
  if (!may_carry_right_chain(rhs)) return tree_with_operands(op, lhs, rhs, span, counted);
  TermValues values;
  if (const std::optional<TermShape> shape = read_term(lhs, values)) {
    if (auto chain = chain_of_form(TermSumForm::RightChain, op, lhs, *shape, values, rhs, span))
      return chain;
  }
  return tree_with_operands(op, lhs, rhs, span, counted);
}

std::optional<LRef> list_term_sum(const Located<OverloadedFoldOp>& op, const LRef& list,
                                  const SrcSpan& span) {
  if (op.inner != OverloadedFoldOp::Sum) return std::nullopt;
  const auto* elements = list->inner.get_if<L::List>();
  if (elements == nullptr || elements->elements.size() < kMinTermSumLength) return std::nullopt;
  // Each element is read once: the records made up to an element that is no term are dropped.
  TermValues values;
  auto sum = std::make_shared<TermSumNode<LatexPhase>>();
  sum->form = TermSumForm::List;
  sum->records = std::make_shared<TermRecords>();
  const Located<BinaryNumericOp> no_op{BinaryNumericOp::Add, {}};
  // A list of 10^6 terms is read for a tenth of a second: Ctrl-C is answered on the way.
  support::InterruptCountdown countdown;
  for (const LRef& element : elements->elements) {
    countdown.tick();
    const std::optional<TermShape> read = read_term(element, values);
    if (!read) return std::nullopt;
    const TermShape& shape = *read;
    append_term(*sum->records, element, shape, values, no_op, {}, {});
    sum->count += 1;
    sum->index_count += shape.index_count;
  }
  sum->fold_op = op;
  sum->list_span = list->src_span;
  sum->list_ext = elements->ext;
  return located_node<LatexPhase>(L::TermSum{std::move(sum), {}}, span);
}

namespace written {

bool same_cell(const SrcSpan& a, const SrcSpan& b) { return ast::same_cell(a, b); }

std::optional<TermShape> read_term(const LRef& term, TermValues& out) {
  return ast::read_term(term, out);
}

bool may_be_term(const LRef& term) {
  // The roots ast::read_term reads on from.
  if (term->inner.is<L::Subscript>() || term->inner.is<L::Literal>()) return true;
  const auto* op = term->inner.get_if<L::OverloadedBinaryNumeric>();
  return op != nullptr && op->operator_.inner == BinaryNumericOp::Mul;
}

bool same_term(const LRef& a, const LRef& b, const TermShape& shape) {
  return ast::same_term(a, b, shape);
}

bool read_written_as(const LRef& term, const LRef& model, const TermShape& shape, TermValues& out) {
  return ast::read_written_as(term, model, shape, out);
}

std::uint32_t template_for(TermRecords& records, const LRef& term, const TermShape& shape,
                           const Located<BinaryNumericOp>& op, const SrcSpan& node_span,
                           const LaTeXMetadata& node_ext, const std::vector<TermWrap>& wraps) {
  return ast::template_for(records, term, shape, op, node_span, node_ext, wraps);
}

}  // namespace written

}  // namespace bq::ast
