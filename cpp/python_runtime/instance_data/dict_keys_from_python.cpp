#include "python_runtime/instance_data/dict_keys_from_python.h"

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
    if (auto element = model::convert_python_key_element(*number)) return std::move(*element);
    return std::unexpected(
        ast::ConversionError::CouldNotConvertValue{"tuple element", "dict key element"});
  }
  return std::unexpected(python_object_mismatch(object, "dict key element"));
}

model::SourceRead<model::DictKey> dict_key_from_python(PyObject* object) {
  // A string first: it is never a number, and trying one would word a discarded error.
  if (PyUnicode_CheckExact(object)) {
    if (auto text = python_text(object))
      return model::DictKey::prim(model::DictKeyElement::string(std::move(*text)));
  }
  if (auto number = read_python_number(object)) {
    if (auto key = model::convert_python_key(*number)) return std::move(*key);
    return std::unexpected(key_mismatch(object));
  }
  if (auto text = python_text(object))
    return model::DictKey::prim(model::DictKeyElement::string(std::move(*text)));
  auto items = read_python_sequence(object);
  if (!items) return std::unexpected(key_mismatch(object));
  std::vector<model::DictKeyElement> elements;
  elements.reserve(items->size());
  for (const binding::Ref& item : *items) {
    auto element = dict_key_element_from_python(item.get());
    if (!element) return std::unexpected(std::move(element.error()));
    elements.push_back(std::move(*element));
  }
  return model::DictKey::tuple(std::move(elements));
}

}  // namespace bq::python
