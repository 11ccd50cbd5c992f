// Walking a dict argument entry by entry while the conversions of its entries may run Python
// code (a `__float__` or `__index__` method) that changes the very dict being walked. The walk
// keeps the interpreter's own guards and raises what the interpreter raises: before each step,
// a dict whose length changed stops the walk with RuntimeError "dictionary changed size during
// iteration", and a walk that has produced more entries than the dict had at the start with
// RuntimeError "dictionary keys changed during iteration".
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding/extract.h"
#include "binding/ref.h"

namespace bq::binding {

// Calls `visit(key, value)` (borrowed objects, kept alive for the call) for every entry of
// `dict` in its own order; `visit` returns false with a Python error set to stop the walk.
// Returns whether every entry was visited; false leaves a Python error set.
template <class Visit>
bool walk_dict(PyObject* dict, Visit&& visit) {
  const Py_ssize_t length = PyDict_GET_SIZE(dict);
  Py_ssize_t remaining = length, position = 0;
  PyObject *key, *value;
  for (;;) {
    if (PyDict_GET_SIZE(dict) != length) {
      PyErr_SetString(PyExc_RuntimeError, "dictionary changed size during iteration");
      return false;
    }
    if (remaining == -1) {
      PyErr_SetString(PyExc_RuntimeError, "dictionary keys changed during iteration");
      return false;
    }
    if (!PyDict_Next(dict, &position, &key, &value)) return true;
    --remaining;
    const Ref held_key = Ref::new_ref(key), held_value = Ref::new_ref(value);
    if (!visit(held_key.get(), held_value.get())) return false;
  }
}

// The entries of a dict argument (a `dict` or a subclass; otherwise the type mismatch naming
// 'dict') whose keys are `str` (otherwise the mismatch naming 'str'), each value converted by
// `convert(value) -> std::optional<T>` (nothing with a Python error set on failure). The pairs
// come in the dict's order; two keys of one text (subclasses of `str`) give two pairs, and
// whoever collects them lets the later one win. The first failure ends the walk.
template <class T, class Convert>
std::optional<std::vector<std::pair<std::string, T>>> extract_text_keyed_dict(PyObject* object,
                                                                              Convert&& convert) {
  if (!PyDict_Check(object)) {
    set_type_mismatch(object, "dict");
    return std::nullopt;
  }
  std::vector<std::pair<std::string, T>> entries;
  entries.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(object)));
  const bool complete = walk_dict(object, [&](PyObject* key, PyObject* value) {
    std::optional<std::string> text = extract_text(key);
    if (!text) return false;
    std::optional<T> converted = convert(value);
    if (!converted) return false;
    entries.emplace_back(std::move(*text), std::move(*converted));
    return true;
  });
  if (!complete) return std::nullopt;
  return entries;
}

}  // namespace bq::binding
