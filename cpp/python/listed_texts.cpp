#include "python/listed_texts.h"

#include <cstddef>
#include <string_view>

#include "binding/ref.h"
#include "support/interrupt.h"

namespace bq::python {

std::optional<std::vector<support::Symbol>> listed_texts(PyObject* sequence, bool exact_str) {
  binding::Ref items = binding::Ref::steal(PySequence_Fast(sequence, ""));
  if (!items) {
    PyErr_Clear();
    return std::nullopt;
  }
  const Py_ssize_t size = PySequence_Fast_GET_SIZE(items.get());
  std::vector<support::Symbol> names;
  names.reserve(static_cast<std::size_t>(size));
  support::InterruptCountdown countdown;
  for (Py_ssize_t k = 0; k < size; ++k) {
    countdown.tick();
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), k);
    if (exact_str ? !PyUnicode_CheckExact(item) : !PyUnicode_Check(item)) return std::nullopt;
    Py_ssize_t length = 0;
    const char* data = PyUnicode_AsUTF8AndSize(item, &length);
    if (data == nullptr) {  // a lone surrogate has no UTF-8
      PyErr_Clear();
      return std::nullopt;
    }
    names.push_back(
        support::Symbol::intern(std::string_view(data, static_cast<std::size_t>(length))));
  }
  return names;
}

}  // namespace bq::python
