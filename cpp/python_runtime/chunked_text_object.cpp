#include "python_runtime/chunked_text_object.h"

#include <string>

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

}  // namespace bq::python
