// New Python `str` objects from UTF-8 texts held on the C++ side.
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

namespace bq::binding {

// A new `str` (new reference), or nullptr with the decoding error set.
inline PyObject* new_text(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// The same, with `None` for an absent text.
inline PyObject* new_optional_text(const std::optional<std::string>& text) {
  if (!text) Py_RETURN_NONE;
  return new_text(*text);
}

}  // namespace bq::binding
