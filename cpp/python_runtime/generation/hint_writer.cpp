/*
 * Builds Python dicts from generation options, from the inside out: bounds, then ranges, then the
 * options of one parameter, then the map of them by name. The range dicts have the bounds-dict
 * form that the hint reader accepts. Each step creates its parts first and checks them together,
 * and on failure the Ref holders release whatever was built.
 */
#include "python_runtime/generation/hint_writer.h"

namespace bq::python {
namespace {

using binding::Ref;
using model::BoundKind;

Ref size_number_to_python(std::uint64_t v) { return Ref::steal(PyLong_FromUnsignedLongLong(v)); }
Ref value_number_to_python(double v) { return Ref::steal(PyFloat_FromDouble(v)); }

template <class T, class ToPython>
Ref range_bound_to_python(const model::RangeBound<T>& bound, ToPython to_python) {
  // The value of an unbounded end is not looked at, so it need not hold anything meaningful.
  if (bound.kind == BoundKind::Unbounded) return Ref::steal(PyUnicode_FromString("Unbounded"));
  Ref value = to_python(bound.value);
  Ref dict = Ref::steal(PyDict_New());
  if (!value || !dict) return {};
  const char* kind = bound.kind == BoundKind::Included ? "Included" : "Excluded";
  // PyDict_SetItemString takes its own reference, so `value` still releases the one it holds.
  if (PyDict_SetItemString(dict.get(), kind, value.get()) < 0) return {};
  return dict;
}

template <class Range, class ToPython>
Ref range_dict_to_python(const Range& range, ToPython to_python) {
  Ref start = range_bound_to_python(range.start, to_python);
  Ref end = range_bound_to_python(range.end, to_python);
  Ref dict = Ref::steal(PyDict_New());
  if (!start || !end || !dict || PyDict_SetItemString(dict.get(), "start", start.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "end", end.get()) < 0)
    return {};
  return dict;
}

}  // namespace

Ref text_list_to_python(const std::vector<std::string>& texts) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    PyObject* text =
        PyUnicode_FromStringAndSize(texts[i].data(), static_cast<Py_ssize_t>(texts[i].size()));
    // Returning with slots unfilled is allowed: a new list starts with null slots, and its
    // destruction skips them.
    if (text == nullptr) return {};
    // PyList_SET_ITEM steals the reference, which is why `text` is a raw pointer and not a Ref
    // that would release it again.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), text);
  }
  return list;
}

Ref size_range_to_python(const model::SizeRange& range) {
  return range_dict_to_python(range, size_number_to_python);
}

Ref value_range_to_python(const model::ValueRange& range) {
  return range_dict_to_python(range, value_number_to_python);
}

Ref generation_options_to_py_dict(const model::GenerationOptions& options) {
  // None needs a reference of its own here because the Ref releases one at the end, just as it
  // does for a new dict.
  Ref size = options.size ? size_range_to_python(*options.size) : Ref::new_ref(Py_None);
  Ref value = value_range_to_python(options.value);
  Ref keys = options.keys ? text_list_to_python(*options.keys) : Ref::new_ref(Py_None);
  Ref dict = Ref::steal(PyDict_New());
  if (!size || !value || !keys || !dict ||
      PyDict_SetItemString(dict.get(), "size", size.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "value", value.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "keys", keys.get()) < 0)
    return {};
  return dict;
}

Ref map_to_pydict_default(const model::GenerationOptionsMap& options) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  for (const auto& [name, entry] : options) {
    Ref value = generation_options_to_py_dict(entry);
    if (!value || PyDict_SetItemString(dict.get(), name.c_str(), value.get()) < 0) return {};
  }
  return dict;
}

}  // namespace bq::python
