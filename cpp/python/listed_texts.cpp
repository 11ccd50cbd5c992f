#include "python/listed_texts.h"

#include <cstddef>
#include <span>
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
  std::vector<support::Symbol> names(static_cast<std::size_t>(size));
  // Interned a chunk at a time, the symbol table locked once per chunk; no Python code runs
  // meanwhile, so the texts read stay where they are.
  constexpr std::size_t kChunk = 4096;
  std::vector<std::string_view> chunk;
  chunk.reserve(kChunk);
  for (Py_ssize_t k = 0; k < size;) {
    support::poll_interrupt();
    chunk.clear();
    const Py_ssize_t first = k;
    for (; k < size && chunk.size() < kChunk; ++k) {
      PyObject* item = PySequence_Fast_GET_ITEM(items.get(), k);
      if (exact_str ? !PyUnicode_CheckExact(item) : !PyUnicode_Check(item)) return std::nullopt;
      Py_ssize_t length = 0;
      const char* data = PyUnicode_AsUTF8AndSize(item, &length);
      if (data == nullptr) {  // a lone surrogate has no UTF-8
        PyErr_Clear();
        return std::nullopt;
      }
      chunk.emplace_back(data, static_cast<std::size_t>(length));
    }
    support::Symbol::intern_all(
        chunk, std::span(names).subspan(static_cast<std::size_t>(first), chunk.size()));
  }
  return names;
}

}  // namespace bq::python
