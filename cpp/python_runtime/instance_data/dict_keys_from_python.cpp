/*
 * Converts Python objects into the model's dict keys: a string or number becomes a primitive key,
 * and a tuple or other sequence becomes a tuple key built element by element. Failures come back
 * as conversion errors in the result and are not raised in Python here.
 */
#include "python_runtime/instance_data/dict_keys_from_python.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "python_runtime/instance_data/python_reads.h"

namespace bq::python {
namespace {

ast::ConversionError key_mismatch(PyObject* key) {
  return ast::ConversionError::CouldNotConvertValue{"Python key of type " + python_type_text(key),
                                                    "dict key"};
}

}  // namespace

model::SourceRead<model::DictKeyElement> dict_key_element_from_python(PyObject* object) {
  if (auto text = python_text(object)) return model::DictKeyElement::string(std::move(*text));
  if (auto number = read_python_number(object)) {
    // A number can be read and still be refused as a key element; that gets its own error, apart
    // from the one for an object that is neither text nor number.
    if (auto element = model::convert_python_key_element(*number)) return std::move(*element);
    return std::unexpected(
        ast::ConversionError::CouldNotConvertValue{"tuple element", "dict key element"});
  }
  return std::unexpected(python_object_mismatch(object, "dict key element"));
}

namespace {

// The first bad element ends the conversion with its error. Elements are not nested, so a tuple
// inside a tuple is refused.
model::SourceRead<model::DictKey> tuple_key(std::span<PyObject* const> items) {
  std::vector<model::DictKeyElement> elements;
  elements.reserve(items.size());
  for (PyObject* item : items) {
    auto element = dict_key_element_from_python(item);
    if (!element) return std::unexpected(std::move(element.error()));
    elements.push_back(std::move(*element));
  }
  return model::DictKey::tuple(std::move(elements));
}

}  // namespace

model::SourceRead<model::DictKey> dict_key_from_python(PyObject* object) {
  // A string or a tuple first: neither is ever a number, and trying one would word (and raise
  // inside Python) a discarded error for every key.
  if (PyUnicode_CheckExact(object)) {
    if (auto text = python_text(object))
      return model::DictKey::prim(model::DictKeyElement::string(std::move(*text)));
  }
  // Only exact tuples take this path, which reads the items in place; a subclass such as a named
  // tuple goes on to the checks below.
  if (PyTuple_CheckExact(object))
    return tuple_key(
        {&PyTuple_GET_ITEM(object, 0), static_cast<std::size_t>(PyTuple_GET_SIZE(object))});
  if (auto number = read_python_number(object)) {
    if (auto key = model::convert_python_key(*number)) return std::move(*key);
    return std::unexpected(key_mismatch(object));
  }
  // Instances of str subclasses arrive here, having missed the exact check above.
  if (auto text = python_text(object))
    return model::DictKey::prim(model::DictKeyElement::string(std::move(*text)));
  auto items = read_python_sequence(object);
  if (!items) return std::unexpected(key_mismatch(object));
  // These pointers are only borrowed: `items` owns the references and must live until tuple_key
  // returns.
  std::vector<PyObject*> borrowed;
  borrowed.reserve(items->size());
  for (const binding::Ref& item : *items) borrowed.push_back(item.get());
  return tuple_key(borrowed);
}

}  // namespace bq::python
