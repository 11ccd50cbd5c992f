#include "python_runtime/chunked_text_object.h"

#include <string>
#include <utility>

namespace bq::python {

PyObject* new_chunked_text(support::ChunkedText text) {
  const auto size = static_cast<Py_ssize_t>(text.size());
  if (!text.ascii()) {
    // Characters of several bytes: the interpreter decodes them from the text joined.
    const std::string joined = text.take();
    return PyUnicode_FromStringAndSize(joined.data(), size);
  }
  PyObject* out = PyUnicode_New(size, 127);
  if (out == nullptr) return nullptr;
  text.move_to(static_cast<char*>(PyUnicode_DATA(out)));
  return out;
}

PyObject* new_text_giving_back(std::string text) {
  const auto size = static_cast<Py_ssize_t>(text.size());
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  // Characters of several bytes: the interpreter decodes them.
  if (any >= 0x80) return PyUnicode_FromStringAndSize(text.data(), size);
  PyObject* out = PyUnicode_New(size, 127);
  if (out == nullptr) return nullptr;
  support::move_string_to(text, static_cast<char*>(PyUnicode_DATA(out)));
  return out;
}

PyObject* new_text_giving_back(support::ChunkedText head, std::string tail) {
  if (head.size() == 0) return new_text_giving_back(std::move(tail));
  head.append_moving(tail);
  return new_chunked_text(std::move(head));
}

}  // namespace bq::python
