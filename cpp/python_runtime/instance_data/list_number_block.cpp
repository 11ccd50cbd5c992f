#include "python_runtime/instance_data/list_number_block.h"

#include <new>
#include <utility>
#include <vector>

#include "binding/ref.h"
#include "python_runtime/instance_data/numpy_arrays.h"
#include "python_runtime/instance_data/python_reads.h"

namespace bq::python {
namespace {

class ListNumberBlock final : public model::NumberBlock {
 public:
  // `items` is a tuple nobody changes.
  explicit ListNumberBlock(binding::Ref items)
      : NumberBlock({static_cast<std::size_t>(PyTuple_GET_SIZE(items.get()))}),
        items_(std::move(items)) {}

  std::optional<ast::ConversionError> read(const Take& take) override {
    model::NumberChunks chunks(take);
    const Py_ssize_t n = PyTuple_GET_SIZE(items_.get());
    for (Py_ssize_t i = 0; i < n; ++i) {
      auto number = read_python_number(PyTuple_GET_ITEM(items_.get(), i));
      if (!number) {
        if (!chunks.flush()) return std::nullopt;
        return std::move(number.error());
      }
      if (!chunks.push(*number)) return std::nullopt;
    }
    chunks.flush();
    return std::nullopt;
  }

 private:
  binding::Ref items_;
};

}  // namespace

model::NumberBlockPtr list_number_block(PyObject* object) {
  binding::Ref items;
  if (PyTuple_CheckExact(object))
    items = binding::Ref::new_ref(object);
  else if (PyList_CheckExact(object))
    items = binding::Ref::steal(PyList_AsTuple(object));  // the items as they are now
  else
    return nullptr;
  if (!items) {  // copying the list's items failed: only memory can run out here
    PyErr_Clear();
    throw std::bad_alloc();
  }
  const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
  if (n == 0) return nullptr;
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    // Plain numbers first: the array test walks the type's bases for every other object.
    if (!PyFloat_CheckExact(item) && !PyLong_CheckExact(item) && is_numpy_array(item))
      return nullptr;
  }
  return std::make_unique<ListNumberBlock>(std::move(items));
}

}  // namespace bq::python
