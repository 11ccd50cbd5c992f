// x[key]: a Subscript node with one index per element of a sequence key (one for any other
// key); when the source of the call can be read, each index gets the span of its own text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding/builders.h"
#include "binding/extract.h"
#include "binding/ref.h"
#include "python/expression_receiver.h"
#include "python/numpy_scalars.h"
#include "python/operator_slots_impl.h"
#include "python/recent_literals.h"
#include "python/recent_subscripts.h"
#include "python/small_int.h"
#include "python_runtime/diagnostics/call_site.h"
#include "support/fast_roads.h"

namespace bq::python {
namespace {

using binding::Ref;

// The most integer keys read at once (x[i, j, k, l]); longer tuples go the general way.
constexpr std::size_t kIntegerKeys = 4;

// list, tuple, or an instance of collections.abc.Sequence (a failing test is reported as
// unraisable and counts as not a sequence).
bool is_sequence_key(PyObject* key) {
  if (PyList_Check(key) || PyTuple_Check(key)) return true;
  // The common keys: an integer or an expression (no ABC test for them).
  if (PyLong_CheckExact(key) || expression_tree_if(key) != nullptr) return false;
  static PyObject* sequence_class = [] {
    Ref abc = Ref::steal(PyImport_ImportModule("collections.abc"));
    PyObject* cls = abc ? PyObject_GetAttrString(abc.get(), "Sequence") : nullptr;
    if (cls == nullptr) PyErr_Clear();
    return cls;  // kept for the life of the process
  }();
  if (sequence_class == nullptr) return false;
  const int result = PyObject_IsInstance(key, sequence_class);
  if (result < 0) {
    PyErr_WriteUnraisable(key);
    return false;
  }
  return result == 1;
}

// An int, or a NumPy int64 read from an array of indices (`x[k[i]]`): both convert into the
// integer literal of their value, and neither is a sequence (NumPy registers its scalars with
// no collections.abc class).
bool is_integer_key(PyObject* key) { return PyLong_CheckExact(key) || is_numpy_int64(key); }

// The located value of an index literal, made by the conversion where the literal holds it.
struct IndexLiteralValue {
  std::int64_t value;
  const ast::SrcSpan& span;
  using Value = ast::LiteralValue<ast::LatexPhase>;
  operator ast::Located<Value>() const {  // NOLINT(implicit)
    return {Value(std::in_place_type<Value::Integer>, ast::Located<std::int64_t>{value, span}),
            span};
  }
};

// The literal of the int index `value` at its text's span `index_span` in the subscript at `span`:
// the one listed, or made now.
ExpressionTree index_literal(std::int64_t value, const ast::SrcSpan& index_span,
                             const ast::SrcSpan& span) {
  return RecentLiterals::of_indices().literal(
      RecentLiterals::Kind::Integer, static_cast<std::uint64_t>(value), index_span, span, [&] {
        // Each part made where it is held: no value is moved out of a temporary and destroyed.
        return ast::node_in_cell<ast::LatexPhase, ast::LatexExpr::Literal>(
            index_span, IndexLiteralValue{value, span});
      });
}

// An int key's value (a Python int or a NumPy int64 that fits) into `value`; false, with no
// error pending, for any other key. Inlined: a subscript in a loop reads each of its keys here.
[[gnu::always_inline]] inline bool integer_key_value(PyObject* key, std::int64_t& value) {
  if (std::optional<std::int64_t> small = small_int_value(key)) {
    value = *small;
    return true;
  }
  if (std::optional<std::int64_t> scalar = numpy_int64_value(key)) {
    value = *scalar;
    return true;
  }
  if (!is_integer_key(key)) return false;
  const long read = PyLong_AsLong(key);
  if (read == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  value = read;
  return true;
}

// Integer keys, x[i] or x[i, j] in a loop: their literals are made at once at the spans of
// their texts, as the conversion and the relocation below would make them (each literal's own
// value at the call), into the empty `indices`. False, with `indices` left empty, when a key is
// no int that fits or the text gives no spans.
bool integer_indices(std::span<PyObject* const> keys, CallSite& site, SubscriptIndices& indices) {
  std::int64_t values[kIntegerKeys];
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (!integer_key_value(keys[k], values[k])) return false;
  }
  const ast::SrcSpan& span = site.span();
  auto spans = subscript_index_spans(span, keys.size());
  if (!spans) return false;
  indices.items.reserve(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k)
    indices.items.push_back(index_literal(values[k], (*spans)[k], span));
  indices.located = true;
  return true;
}

// The located value of an index literal of a text, made where the literal holds it.
struct IndexTextValue {
  std::string_view text;
  const ast::SrcSpan& span;
  using Value = ast::LiteralValue<ast::LatexPhase>;
  operator ast::Located<Value>() const {  // NOLINT(implicit)
    return {Value(std::in_place_type<Value::String>,
                  ast::Located<std::string>{std::string(text), span}, Value::Ext{}),
            span};
  }
};

// Keys of texts among ints, x["a", i] in a loop: made at once as integer_indices makes the ints'
// (a text's literal is its own: no list holds it). Out of line: it is tried only when
// integer_indices met a key other than an int. False, with `indices` left empty, when a key is
// neither an int that fits nor an exact str with a text, or the text gives no spans.
[[gnu::noinline]] bool text_and_integer_indices(std::span<PyObject* const> keys, CallSite& site,
                                                SubscriptIndices& indices) {
  std::optional<std::string_view> texts[kIntegerKeys];
  std::int64_t values[kIntegerKeys];
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (PyUnicode_CheckExact(keys[k])) {
      // The text the conversion would read; a str that has none (a lone surrogate) goes the
      // general way, which refuses it.
      Py_ssize_t size = 0;
      const char* data = PyUnicode_AsUTF8AndSize(keys[k], &size);
      if (data == nullptr) {
        PyErr_Clear();
        return false;
      }
      texts[k] = std::string_view(data, static_cast<std::size_t>(size));
      continue;
    }
    if (!integer_key_value(keys[k], values[k])) return false;
  }
  const ast::SrcSpan& span = site.span();
  auto spans = subscript_index_spans(span, keys.size());
  if (!spans) return false;
  if (!support::fast_road(support::FastRoad::kTextSubscripts)) return false;
  indices.items.reserve(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const ast::SrcSpan& index_span = (*spans)[k];
    if (texts[k]) {
      indices.items.push_back(ast::node_in_cell<ast::LatexPhase, ast::LatexExpr::Literal>(
          index_span, IndexTextValue{*texts[k], span}));
      continue;
    }
    indices.items.push_back(index_literal(values[k], index_span, span));
  }
  indices.located = true;
  return true;
}

// An item's subscript by the small int `index` at a site whose text gives its index a span: its
// index literal and node made at once, as integer_indices and build_subscript make them for that
// one key, without the key's tests again and the indices' moves between them (a loop's `x[i]`).
// nullopt, nothing made, when the text gives no span: the general way decides then.
std::optional<ExpressionTree> small_int_subscript(const ExpressionTree& body, std::int64_t index,
                                                  CallSite& site) {
  const ast::SrcSpan& span = site.span();
  const std::vector<ast::SrcSpan>* spans = subscript_index_spans(span, 1);
  if (spans == nullptr) return std::nullopt;
  ast::SubscriptItems<ast::LatexPhase> items;
  items.push_back(index_literal(index, spans->front(), span));
  return ast::node_in_cell<ast::LatexPhase, ast::LatexExpr::Subscript>(
      site.take_span(), body,
      ast::Located<ast::SubscriptItems<ast::LatexPhase>>{std::move(items), {}},
      ast::LaTeXMetadata{});
}

constexpr binding::SlotDef kSubscriptSlots[] = {
    binding::slot<Py_mp_subscript, &subscript_slot<ExpressionReceiver>>()};
constexpr binding::MethodBlock kSubscriptBlock{{}, {}, kSubscriptSlots};
binding::RegisterMethodBlock subscript_record(expression_class, kSubscriptBlock);

}  // namespace

bool subscript_indices(PyObject* key, CallSite& site, SubscriptIndices& indices) {
  // A tuple (x[i, j]) is no integer key: it is asked for first, so that it is not taken for a
  // NumPy scalar before.
  if (PyTuple_CheckExact(key)) {
    if (PyTuple_GET_SIZE(key) >= 1 &&
        static_cast<std::size_t>(PyTuple_GET_SIZE(key)) <= kIntegerKeys) {
      const std::span<PyObject* const> keys(&PyTuple_GET_ITEM(key, 0),
                                            static_cast<std::size_t>(PyTuple_GET_SIZE(key)));
      if (integer_indices(keys, site, indices)) return true;
    }
  } else if (is_integer_key(key)) {
    if (integer_indices(std::span(&key, 1), site, indices)) return true;
  }
  if (!is_sequence_key(key)) {
    auto index = extract_expression_like(key, site);
    if (!index) return false;
    indices.items.push_back(std::move(*index));
    return true;
  }
  // A tuple of ints and texts, read as integer_indices reads ints.
  if (PyTuple_CheckExact(key) && PyTuple_GET_SIZE(key) >= 1 &&
      static_cast<std::size_t>(PyTuple_GET_SIZE(key)) <= kIntegerKeys &&
      text_and_integer_indices(
          {&PyTuple_GET_ITEM(key, 0), static_cast<std::size_t>(PyTuple_GET_SIZE(key))}, site,
          indices))
    return true;
  Ref items = binding::sequence_items(key);
  if (!items) return false;
  indices.items.reserve(static_cast<std::size_t>(PySequence_Fast_GET_SIZE(items.get())));
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(items.get()); ++k) {
    auto index = extract_expression_like(PySequence_Fast_GET_ITEM(items.get(), k), site);
    if (!index) return false;
    indices.items.push_back(std::move(*index));
  }
  return true;
}

ExpressionTree build_subscript(ExpressionTree body, SubscriptIndices&& indices, CallSite& site) {
  const ast::SrcSpan& span = site.span();
  ast::SubscriptItems<ast::LatexPhase>& items = indices.items;
  if (!items.empty() && !indices.located) {
    if (auto spans = subscript_index_spans(span, items.size())) {
      for (std::size_t k = 0; k < items.size(); ++k) {
        ExpressionTree& index = items[k];
        index = ast::located_expr(index->inner, (*spans)[k]);
      }
    }
  }
  // Built in its cell: the indices, inline in the node, are moved once on the way, and the
  // site's span too (its last use; a span's cell is shared by an atomic count).
  return ast::node_in_cell<ast::LatexPhase, ast::LatexExpr::Subscript>(
      site.take_span(), std::move(body),
      ast::Located<ast::SubscriptItems<ast::LatexPhase>>{std::move(items), {}},
      ast::LaTeXMetadata{});
}

std::optional<ExpressionTree> recent_item_subscript(ExpressionTree body, PyObject* key,
                                                    std::int64_t index, CallSite& site) {
  // The body moves into the node it makes (no count taken and given back for a copy): the list
  // knows it by its cell, read before.
  auto make = [&]() -> std::optional<ExpressionTree> {
    SubscriptIndices indices;
    if (!subscript_indices(key, site, indices)) return std::nullopt;
    return build_subscript(std::move(body), std::move(indices), site);
  };
  const ast::RealSrcSpan* span_cell = site.span().get_if();
  // Without a span the index literal is not made at its own: the general road decides alone.
  if (span_cell == nullptr || !support::fast_road(support::FastRoad::kRecentSubscripts))
    return make();
  const void* body_cell = body.get();
  return RecentSubscripts::of_process().subscript(body_cell, index, span_cell, make);
}

std::optional<ExpressionTree> shared_item_subscript(const ExpressionTree& body, PyObject* key,
                                                    std::int64_t index, const ast::SrcSpan& span) {
  auto make = [&]() -> std::optional<ExpressionTree> {
    CallSite site(span);  // held from here: the capture's list may let its copy go
    SubscriptIndices indices;
    if (!subscript_indices(key, site, indices)) return std::nullopt;
    return build_subscript(body, std::move(indices), site);
  };
  const ast::RealSrcSpan* span_cell = span.get_if();
  if (span_cell == nullptr || !support::fast_road(support::FastRoad::kRecentSubscripts))
    return make();
  return RecentSubscripts::of_process().subscript(
      body.get(), index, span_cell, [&]() -> std::optional<ExpressionTree> {
        CallSite site(span);  // held from here: the capture's list may let its copy go
        if (std::optional<ExpressionTree> made = small_int_subscript(body, index, site))
          return made;
        return make();
      });
}

}  // namespace bq::python
