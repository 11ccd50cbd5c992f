/*
 * Turns a Python `shape` value into one optional expression per axis. The value is first tried as
 * a single axis, and only then read as a sequence whose entries are converted one by one. One
 * `CallSite` passes through every conversion, so all axes share it. Failures return nullopt with
 * the Python error set, to which the placeholder reader adds its note.
 */
#include "python/problem/shape_argument.h"

#include "binding/extract.h"
#include "binding/ref.h"
#include "python/argument_converters.h"
#include "python/expression_like.h"
#include "python/expression_object.h"
#include "python/problem/argument_notes.h"

namespace bq::python {
namespace {

// A length or a single model value, or nullopt (no error pending) for anything else.
std::optional<ExpressionTree> single_axis(PyObject* object, CallSite& site) {
  if (PyLong_Check(object) || PyIndex_Check(object)) {
    std::optional<std::uint64_t> n = extract_u64(object);
    if (!n) {
      // A length such as -1 does not fit u64. Its error is cleared so that the caller goes on to
      // the sequence reading, which reports the failure.
      PyErr_Clear();
      return std::nullopt;
    }
    return natural_literal(*n);
  }
  if (const ExpressionTree* tree = expression_tree_if(object)) return *tree;
  if (ItemReference item = model_item_converters().item) {
    if (auto reference = item(object, site.span())) return reference;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::optional<ExpressionTree>>> extract_shape_entries(
    PyObject* object, CallSite& site, AbsentShapeEntries absent) {
  // Tried before the sequence reading, so an expression counts as one axis even if it can be
  // iterated: `shape=3` gives one entry, the literal 3.
  if (std::optional<ExpressionTree> axis = single_axis(object, site)) {
    return std::vector<std::optional<ExpressionTree>>{std::move(*axis)};
  }
  // Stops on an error left by the item converter, before more Python calls run with it pending.
  if (PyErr_Occurred()) return std::nullopt;
  binding::Ref items = binding::sequence_items(object);
  if (!items) return std::nullopt;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  std::vector<std::optional<ExpressionTree>> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t k = 0; k < count; ++k) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), k);
    // With `kAllowed`, `(3, None)` gives the literal 3 and an empty entry; with `kRefused`, `None`
    // goes through the ordinary conversion.
    if (item == Py_None && absent == AbsentShapeEntries::kAllowed) {
      entries.emplace_back();
      continue;
    }
    std::optional<ExpressionTree> entry = extract_expression_like(item, site);
    if (!entry) return std::nullopt;
    entries.emplace_back(std::move(*entry));
  }
  return entries;
}

bool read_placeholder_shape(binding::Argument argument, CallSite& site,
                            std::optional<std::vector<std::optional<ExpressionTree>>>& shape) {
  PyObject* object = argument.object();
  if (object == nullptr || object == Py_None) return true;
  shape = extract_shape_entries(object, site, AbsentShapeEntries::kAllowed);
  // An empty sequence succeeds with an empty vector, which stays distinct from an absent shape.
  return shape.has_value() || noted(argument);
}

}  // namespace bq::python
