// x[key]: a Subscript node with one index per element of a sequence key (one for any other
// key); when the source of the call can be read, each index gets the span of its own text.
#include <utility>
#include <vector>

#include "ast/build.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "binding/ref.h"
#include "python/expression_receiver.h"
#include "python/operator_slots_impl.h"
#include "python_runtime/diagnostics/call_site.h"

namespace bq::python {
namespace {

using binding::Ref;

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

constexpr binding::SlotDef kSubscriptSlots[] = {
    binding::slot<Py_mp_subscript, &subscript_slot<ExpressionReceiver>>()};
constexpr binding::MethodBlock kSubscriptBlock{{}, {}, kSubscriptSlots};
binding::RegisterMethodBlock subscript_record(expression_class, kSubscriptBlock);

}  // namespace

std::optional<SubscriptIndices> subscript_indices(PyObject* key, CallSite& site) {
  if (!is_sequence_key(key)) {
    auto index = extract_expression_like(key, site);
    if (!index) return std::nullopt;
    return SubscriptIndices{std::move(*index)};
  }
  Ref items = binding::sequence_items(key);
  if (!items) return std::nullopt;
  SubscriptIndices indices;
  indices.reserve(static_cast<std::size_t>(PySequence_Fast_GET_SIZE(items.get())));
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(items.get()); ++k) {
    auto index = extract_expression_like(PySequence_Fast_GET_ITEM(items.get(), k), site);
    if (!index) return std::nullopt;
    indices.push_back(std::move(*index));
  }
  return indices;
}

ExpressionTree build_subscript(ExpressionTree body, SubscriptIndices indices, CallSite& site) {
  const ast::SrcSpan& span = site.span();
  if (!indices.empty()) {
    if (auto spans = subscript_index_spans(span, indices.size())) {
      for (std::size_t k = 0; k < indices.size(); ++k) {
        ExpressionTree& index = indices[k];
        index = ast::located_expr(index->inner, (*spans)[k]);
      }
    }
  }
  return ast::located_expr(ast::build::subscript(std::move(body), ast::located(std::move(indices))),
                           span);
}

}  // namespace bq::python
