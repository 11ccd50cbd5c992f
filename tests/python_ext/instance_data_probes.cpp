// Probes of the conversion of Python instance data into placeholder values, ahead of the
// compiler that will call it: a schema described by plain Python values, the converted value
// back as Python objects, and the key and label readers.
//
// Schema: ("scalar", dtype) | ("array", dtype, shape) | ("jagged", dtype, shape) |
//         ("dict", keys, dtype), shape a list of int or None, keys a key kind or a tuple of
//         them ("binary", "natural", "integer", "string");
// dtype:  "binary" | "natural" | "integer" | "float" | ("range", n) | ("label", [values]) |
//         ("tuple", [dtype, ...]).
#include <Python.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/ref.h"
#include "containers/jagged_whole.h"
#include "containers/subscript_value.h"
#include "model/instance_data/category_label_data.h"
#include "model/instance_data/placeholder_value.h"
#include "probe_registry.h"
#include "subscript_value_builders.h"
#include "python_runtime/diagnostics/raise.h"
#include "python_runtime/instance_data/dict_keys_from_python.h"
#include "python_runtime/instance_data/python_value_source.h"
#include "python_runtime/instance_data/to_python.h"
#include "support/debug_writer.h"

namespace bq::testing {
namespace {

using binding::Argument;
using binding::Arguments;
using binding::function;
using binding::kOnly;
using binding::Parameter;
using binding::ParameterList;
using binding::Ref;
using binding::Signature;

// A probe argument that does not describe what the probe needs.
PyObject* schema_error(Argument argument) {
  // Replaces a Python error that is already set. The null result lets a probe return this call
  // directly; converted_in_cpp ignores it and uses only the error.
  PyErr_Format(PyExc_ValueError, "bad probe schema: %s", argument.name());
  return nullptr;
}

// An object that is not a string gives nullopt with no Python error, while a string that has no
// UTF-8 form gives nullopt with one set. The schema readers built on this inherit both outcomes,
// so their callers must not rely on an error being present.
std::optional<std::string> text_of(PyObject* object) {
  if (!PyUnicode_Check(object)) return std::nullopt;
  const char* text = PyUnicode_AsUTF8(object);
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

std::optional<ast::ScalarKind> scalar_kind(const std::string& name) {
  if (name == "binary") return ast::ScalarKind::Binary;
  if (name == "natural") return ast::ScalarKind::Natural;
  if (name == "integer") return ast::ScalarKind::Integer;
  if (name == "float") return ast::ScalarKind::Float;
  return std::nullopt;
}

// A plain string names a scalar kind; everything else must be a pair of tag and argument. Tuples
// recurse: ("tuple", ["natural", ("range", 3)]) gives a Tuple whose components are Scalar Natural
// and RangeNat with 3. On nullopt a Python error may or may not be set.
std::optional<model::ResolvedDtype> dtype_of(PyObject* object) {
  if (auto name = text_of(object)) {
    auto kind = scalar_kind(*name);
    if (!kind) return std::nullopt;
    return model::ResolvedDtype{model::ResolvedDtype::Scalar{*kind}};
  }
  if (!PyTuple_Check(object) || PyTuple_GET_SIZE(object) != 2) return std::nullopt;
  auto tag = text_of(PyTuple_GET_ITEM(object, 0));
  PyObject* arg = PyTuple_GET_ITEM(object, 1);
  if (!tag) return std::nullopt;
  if (*tag == "range") {
    const unsigned long long n = PyLong_AsUnsignedLongLong(arg);
    // The error indicator decides, since the failure value is also a valid unsigned number.
    // ("range", -1) leaves an OverflowError set, which the probes replace with their schema error.
    if (PyErr_Occurred()) return std::nullopt;
    return model::ResolvedDtype{model::ResolvedDtype::RangeNat{n, std::nullopt}};
  }
  if (*tag == "label") {
    auto source = python::python_value_source(arg);
    auto labels = source->as_category_labels();
    // The reason why the labels could not be read is dropped here, so the probe reports a bad
    // schema; category_label_values_probe raises that reason instead.
    if (!labels) return std::nullopt;
    // The label values travel inside the dtype, so the conversion needs no entry in its label
    // table. The name "L" is the same for each label dtype, even when one schema holds several
    // with different values.
    return model::ResolvedDtype{model::ResolvedDtype::CategoryLabel{
        {support::Symbol::intern("L"), model::category_label_values(std::move(*labels))}}};
  }
  // The components must come in a list; a Python tuple of them falls through to nullopt. An empty
  // list gives a Tuple without components.
  if (*tag == "tuple" && PyList_Check(arg)) {
    model::ResolvedDtype::Tuple tuple;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(arg); ++i) {
      auto component = dtype_of(PyList_GET_ITEM(arg, i));
      if (!component) return std::nullopt;
      tuple.components.push_back(std::move(*component));
    }
    return model::ResolvedDtype{std::move(tuple)};
  }
  return std::nullopt;
}

// None becomes an empty entry, an axis whose length is left open: [2, None] gives {2, nullopt}. An
// empty list is accepted and gives a shape with no axes.
std::optional<model::DeclaredShape> shape_of(PyObject* object) {
  if (!PyList_Check(object)) return std::nullopt;
  model::DeclaredShape shape;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(object); ++i) {
    PyObject* entry = PyList_GET_ITEM(object, i);
    if (entry == Py_None) {
      shape.push_back(std::nullopt);
      continue;
    }
    const unsigned long long n = PyLong_AsUnsignedLongLong(entry);
    if (PyErr_Occurred()) return std::nullopt;
    shape.push_back(n);
  }
  return shape;
}

// Strings have their own alternative, while the three numeric kinds share Scalar. "float" is a
// dtype but not a key kind, so it gives nullopt here.
std::optional<model::DictKeyKind> key_kind_of(PyObject* object) {
  auto name = text_of(object);
  if (!name) return std::nullopt;
  if (*name == "string") return model::DictKeyKind{model::DictKeyKind::String{}};
  if (*name == "binary")
    return model::DictKeyKind{model::DictKeyKind::Scalar{model::ScalarKeyKind::Binary}};
  if (*name == "natural")
    return model::DictKeyKind{model::DictKeyKind::Scalar{model::ScalarKeyKind::Natural}};
  if (*name == "integer")
    return model::DictKeyKind{model::DictKeyKind::Scalar{model::ScalarKeyKind::Integer}};
  return std::nullopt;
}

// A tuple hands KeyKinds a vector, even when it has one entry, and a bare name hands it a single
// kind. ("natural",) and "natural" are therefore built from different arguments and stay two
// different ways to describe keys.
std::optional<model::DictKeysSpec> keys_of(PyObject* object) {
  if (PyTuple_Check(object)) {
    std::vector<model::DictKeyKind> kinds;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(object); ++i) {
      auto kind = key_kind_of(PyTuple_GET_ITEM(object, i));
      if (!kind) return std::nullopt;
      kinds.push_back(std::move(*kind));
    }
    return std::optional<model::DictKeysSpec>(
        std::in_place, model::KeyKinds<model::DictKeyKind>{std::move(kinds)});
  }
  auto kind = key_kind_of(object);
  if (!kind) return std::nullopt;
  // Built in place: g++ 12 takes the vector of a moved temporary's other alternative for
  // uninitialized (-Wmaybe-uninitialized).
  return std::optional<model::DictKeysSpec>(
      std::in_place,
      decltype(model::DictKeysSpec::node)(std::in_place_type<model::KeyKinds<model::DictKeyKind>>,
                                          std::move(*kind)));
}

// The tag and the exact tuple size together choose the form, so ("array", "float") without a shape
// is refused. The order of the parts differs: arrays give the dtype before the shape, dicts give
// the keys before the dtype. ("array", "float", [2, None]) becomes an Array of Scalar Float with
// shape {2, nullopt}.
std::optional<model::PlaceholderSchema> schema_of(PyObject* object) {
  if (!PyTuple_Check(object) || PyTuple_GET_SIZE(object) < 2) return std::nullopt;
  auto tag = text_of(PyTuple_GET_ITEM(object, 0));
  if (!tag) return std::nullopt;
  const Py_ssize_t size = PyTuple_GET_SIZE(object);
  if (*tag == "scalar" && size == 2) {
    auto dtype = dtype_of(PyTuple_GET_ITEM(object, 1));
    if (!dtype) return std::nullopt;
    return model::PlaceholderSchema{model::PlaceholderSchema::Scalar{std::move(*dtype)}};
  }
  if ((*tag == "array" || *tag == "jagged") && size == 3) {
    auto dtype = dtype_of(PyTuple_GET_ITEM(object, 1));
    auto shape = shape_of(PyTuple_GET_ITEM(object, 2));
    if (!dtype || !shape) return std::nullopt;
    if (*tag == "array")
      return model::PlaceholderSchema{
          model::PlaceholderSchema::Array{std::move(*dtype), std::move(*shape)}};
    return model::PlaceholderSchema{
        model::PlaceholderSchema::JaggedArray{std::move(*dtype), std::move(*shape)}};
  }
  if (*tag == "dict" && size == 3) {
    auto keys = keys_of(PyTuple_GET_ITEM(object, 1));
    auto dtype = dtype_of(PyTuple_GET_ITEM(object, 2));
    if (!keys || !dtype) return std::nullopt;
    return model::PlaceholderSchema{
        model::PlaceholderSchema::PartialDict{std::move(*keys), std::move(*dtype)}};
  }
  return std::nullopt;
}

// Forwards every read but the number block, wrapping its children alike: the conversion then
// takes the level-by-level, element-by-element route throughout.
class ElementwiseSource final : public model::ValueSource {
 public:
  // Takes over the inner source. The number block read has no override in this class, so a caller
  // that asks for one gets the base class's answer and never reaches the block of the inner
  // source.
  explicit ElementwiseSource(model::SourcePtr inner) : inner_(std::move(inner)) {}

  model::SourceRead<numbers::Number> as_number() override { return inner_->as_number(); }
  model::SourceRead<model::DictKeyElement> as_category_label() override {
    return inner_->as_category_label();
  }
  model::SourceRead<std::vector<model::SourcePtr>> as_sequence() override {
    auto items = inner_->as_sequence();
    // Children are wrapped only when the read succeeded; a failed read goes back unchanged with
    // the inner source's error.
    if (items) wrap_all(*items);
    return items;
  }
  model::SourceRead<model::SourceArray> as_array() override {
    auto array = inner_->as_array();
    // The elements are replaced in place, so their order and the rest of the array description
    // stay as the inner source gave them.
    if (array) wrap_all(array->elements);
    return array;
  }
  model::SourceRead<model::SourceNode> as_jagged() override { return inner_->as_jagged(); }
  std::optional<std::vector<std::size_t>> array_shape() override { return inner_->array_shape(); }
  model::SourceRead<std::vector<model::SourceEntry>> as_dict() override {
    auto entries = inner_->as_dict();
    // Only the values are sources that will be read further; the remainder of each entry passes
    // through untouched.
    if (entries)
      for (auto& entry : *entries) entry.value = wrap(std::move(entry.value));
    return entries;
  }

  // Used for the root by convert_instance_value and for the children by the reads above. Wrapping
  // happens when a level is read, so levels that the conversion never reaches are not wrapped.
  static model::SourcePtr wrap(model::SourcePtr source) {
    return std::make_unique<ElementwiseSource>(std::move(source));
  }

 private:
  static void wrap_all(std::vector<model::SourcePtr>& sources) {
    for (auto& source : sources) source = wrap(std::move(source));
  }
  // Owned by this wrapper, and the target of every forwarded read.
  model::SourcePtr inner_;
};

// convert_instance_value(schema, value, elementwise=False): the converted value as Python
// objects (arrays as NumPy object arrays), or the conversion error raised.
constexpr Parameter kSchema{"schema"}, kValue{"value"};
constexpr Parameter kElementwise{"elementwise", binding::kPositionalOrKeyword, binding::kOptional};
// The Parameter objects also serve as the keys into the bound arguments, so a probe can look up
// only parameters that stand in its own list. kSchema and kValue are shared with the probes below.
constexpr ParameterList kConvertParameters{kSchema, kValue, kElementwise};
constexpr Signature kConvert{"convert_instance_value", kConvertParameters};
// Builds the schema first, so a bad schema is reported before the value is looked at. Then the
// source over the Python value is made, wrapped if asked, and converted; running the same input
// with and without elementwise compares the two routes through the conversion.
PyObject* convert_instance_value(const Arguments<kConvertParameters>& bound) {
  auto schema = schema_of(bound[kSchema].object());
  if (!schema) {
    // Some schema readers leave a Python error, such as the OverflowError of a negative range, and
    // others leave none. Clearing makes both cases end in the same ValueError that names the
    // argument.
    PyErr_Clear();
    return schema_error(bound[kSchema]);
  }
  // given() is tested first because the argument may be omitted, which counts as false.
  const bool elementwise =
      bound[kElementwise].given() && PyObject_IsTrue(bound[kElementwise].object()) == 1;
  model::SourcePtr source = python::python_value_source(bound[kValue].object());
  if (elementwise) source = ElementwiseSource::wrap(std::move(source));
  // Empty on purpose: schemas built by dtype_of carry their label values themselves.
  const model::CategoryLabelTable labels;
  auto value = model::convert_placeholder_value(*schema, labels, *source);
  if (!value) return python::raise_conversion_error(value.error());
  return python::placeholder_value_to_python(*value).release();
}
bq::testing::RegisterProbe convert_record(function<&convert_instance_value, kConvert>());

// number_block_probe(value, ndim): None when the value offers no number block of `ndim` axes,
// else (shape, [numbers], message of the unreadable element or None).
constexpr Parameter kNdim{"ndim"};
constexpr ParameterList kBlockParameters{kValue, kNdim};
constexpr Signature kBlock{"number_block_probe", kBlockParameters};
PyObject* number_block_probe(const Arguments<kBlockParameters>& bound) {
  const Py_ssize_t ndim = PyLong_AsSsize_t(bound[kNdim].object());
  // -1 is both the failure value and a possible input. With an error set, for example the
  // TypeError of a non-integer, that error is kept; a real negative number gets the schema error.
  if (ndim < 0) return PyErr_Occurred() ? nullptr : schema_error(bound[kNdim]);
  auto source = python::python_value_source(bound[kValue].object());
  // The shape is made of ndim open entries, so the request fixes the number of axes and no length:
  // ndim 2 asks with {nullopt, nullopt}.
  auto block = source->as_number_block(model::DeclaredShape(static_cast<std::size_t>(ndim)));
  if (!block) Py_RETURN_NONE;
  const std::vector<std::size_t>& sizes = block->shape();
  Ref shape = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(sizes.size())));
  Ref numbers = Ref::steal(PyList_New(0));
  if (!shape || !numbers) return nullptr;
  // PyTuple_SET_ITEM takes over the new reference, so the sizes are not held in a Ref.
  for (std::size_t i = 0; i < sizes.size(); ++i)
    PyTuple_SET_ITEM(shape.get(), static_cast<Py_ssize_t>(i), PyLong_FromSize_t(sizes[i]));
  // The callback can only say whether to go on. This flag records that it stopped because of a
  // Python error, as opposed to an unreadable element, which read reports through its result.
  bool failed = false;
  auto unreadable_error = block->read([&](std::span<const numbers::Number> chunk) {
    for (numbers::Number n : chunk) {
      Ref item = python::element_value_to_python(model::ElementValue::number(n));
      // Numbers appended before an unreadable element stay in the list, so the result shows how
      // far the reading came.
      if (!item || PyList_Append(numbers.get(), item.get()) < 0) {
        failed = true;
        return false;
      }
    }
    return true;
  });
  // Must come before the result is built, because a Python error is pending and the probe has to
  // return nullptr with it.
  if (failed) return nullptr;
  Ref unreadable = unreadable_error ? Ref::steal(PyUnicode_FromString(
                                          ast::conversion_error_message(*unreadable_error).c_str()))
                                    : Ref::new_ref(Py_None);
  if (!unreadable) return nullptr;
  // PyTuple_Pack takes references of its own, so the three Refs can drop theirs when the function
  // returns.
  return PyTuple_Pack(3, shape.get(), numbers.get(), unreadable.get());
}
bq::testing::RegisterProbe block_record(function<&number_block_probe, kBlock>());

// The value converted from `value` against `schema`, staying in C++; nothing with the Python
// error set.
std::optional<model::PlaceholderValue> converted_in_cpp(Argument schema_argument,
                                                        Argument value_argument) {
  // Follows the steps of convert_instance_value without the elementwise choice and without the way
  // back to Python, which keeps the cost of building Python objects out of a timing.
  auto schema = schema_of(schema_argument.object());
  if (!schema) {
    PyErr_Clear();
    schema_error(schema_argument);
    return std::nullopt;
  }
  model::SourcePtr source = python::python_value_source(value_argument.object());
  const model::CategoryLabelTable labels;
  auto value = model::convert_placeholder_value(*schema, labels, *source);
  if (!value) {
    python::raise_conversion_error(value.error());
    return std::nullopt;
  }
  // Moves the value out of the conversion result, so a large array is not copied on the way to the
  // caller.
  return std::move(*value);
}

// converted_element_count(schema, value): the number of elements of the converted value,
// which stays in C++ (for timing the conversion alone).
constexpr ParameterList kCountParameters{kSchema, kValue};
constexpr Signature kCount{"converted_element_count", kCountParameters};
PyObject* converted_element_count(const Arguments<kCountParameters>& bound) {
  auto value = converted_in_cpp(bound[kSchema], bound[kValue]);
  if (!value) return nullptr;
  // A scalar matches none of the alternatives tested below and keeps this 1.
  std::size_t count = 1;
  if (auto* array = std::get_if<model::PlaceholderValue::Array>(&value->node))
    count = array->array.size();
  else if (auto* numbers = std::get_if<model::PlaceholderValue::Numbers>(&value->node))
    count = numbers->array.size();
  else if (auto* dict = std::get_if<model::PlaceholderValue::Dict>(&value->node))
    count = dict->entries->size();
  else if (auto* labelled = std::get_if<model::PlaceholderValue::LabelNumbers>(&value->node))
    count = labelled->numbers->size();
  return PyLong_FromSize_t(count);
}
bq::testing::RegisterProbe count_record(function<&converted_element_count, kCount>());

// converted_storage(schema, value): how the converted value is held: "scalar", "numbers" (the
// compact form of numeric arrays), "elements" (an array of element values), "jagged", "dict",
// "label numbers" (a dict of numbers in its category label's order, beside the labels).
constexpr Signature kStorage{"converted_storage", kCountParameters};
// Shares its parameters and conversion with converted_element_count, so both describe the value
// that the same schema and input lead to. The answer shows which storage the conversion chose,
// which the converted Python objects need not reveal.
PyObject* converted_storage(const Arguments<kCountParameters>& bound) {
  auto value = converted_in_cpp(bound[kSchema], bound[kValue]);
  if (!value) return nullptr;
  // Indexed by the position of the active alternative, so the names must stand in the order in
  // which the variant declares its alternatives. The assertion below checks only how many there
  // are; after a reordering this list has to be changed by hand.
  static constexpr const char* kNames[] = {"scalar", "elements", "jagged",
                                           "dict",   "numbers",  "label numbers"};
  static_assert(std::size(kNames) == std::variant_size_v<decltype(value->node)>);
  return PyUnicode_FromString(kNames[value->node.index()]);
}
bq::testing::RegisterProbe storage_record(function<&converted_storage, kStorage>());

std::string debug_text_of(const auto& value) { return support::debug_string(value); }

// dict_key_from_python_probe(key): the key's debug form ("Prim(Integer(3))").
constexpr Parameter kKeyArgument{"key"};
constexpr Signature kKey{"dict_key_from_python_probe", kOnly<kKeyArgument>};
PyObject* dict_key_from_python_probe(const Arguments<kOnly<kKeyArgument>>& bound) {
  auto key = python::dict_key_from_python(bound[kKeyArgument].object());
  if (!key) return python::raise_conversion_error(key.error());
  // The temporary string lives until the end of the full expression, and PyUnicode_FromString
  // copies the text before that.
  return PyUnicode_FromString(debug_text_of(*key).c_str());
}
bq::testing::RegisterProbe key_record(function<&dict_key_from_python_probe, kKey>());

// dict_key_element_probe(element): the element's debug form ("Integer(3)").
constexpr Parameter kElementArgument{"element"};
constexpr Signature kElement{"dict_key_element_probe", kOnly<kElementArgument>};
// Reads one element by itself, while the probe above reads a whole key. The number 3 therefore
// shows as Integer(3) here and as Prim(Integer(3)) there.
PyObject* dict_key_element_probe(const Arguments<kOnly<kElementArgument>>& bound) {
  auto element = python::dict_key_element_from_python(bound[kElementArgument].object());
  if (!element) return python::raise_conversion_error(element.error());
  return PyUnicode_FromString(debug_text_of(*element).c_str());
}
bq::testing::RegisterProbe element_record(function<&dict_key_element_probe, kElement>());

// category_label_values_probe(data): the label values read from the data, as Python objects.
constexpr Parameter kLabelData{"data"};
constexpr Signature kLabels{"category_label_values_probe", kOnly<kLabelData>};
// Takes the same two steps as the "label" case of dtype_of, reading the labels and then making the
// shared values from them, but raises the read error in full.
PyObject* category_label_values_probe(const Arguments<kOnly<kLabelData>>& bound) {
  auto source = python::python_value_source(bound[kLabelData].object());
  auto labels = source->as_category_labels();
  if (!labels) return python::raise_conversion_error(labels.error());
  const model::SharedLabelValues values = model::category_label_values(std::move(*labels));
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& label : *values) {
    Ref item = python::element_value_to_python(model::ElementValue::label(label));
    // An early return releases the unfinished list through its Ref, and the Python error of the
    // failed step stays set.
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}
bq::testing::RegisterProbe labels_record(function<&category_label_values_probe, kLabels>());

// index_values_to_python_probe(): a fixed list of subscript values converted back, in the
// order tests/python/test_instance_data_to_python.py expects them.
constexpr Signature kIndexValues{"index_values_to_python_probe"};
// The position in the list is what ties a sample to its expected result, so a new sample needs a
// matching change in the test. The samples cover scalars, tuples, tensors and jagged arrays,
// including empty and nested ones.
PyObject* index_values_to_python_probe() {
  std::vector<SV> samples;
  samples.push_back(SV::integer(-3));
  samples.push_back(SV::floating(2.5));
  samples.push_back(SV::string("a\"b"));
  samples.push_back(SV::boolean(true));
  samples.push_back(SV::boolean(false));
  samples.push_back(SV{SV::Tuple{{SV::integer(1), SV::integer(2)}}});
  // A tuple inside a tuple, the inner one with a single component: ("x", (0.5,)) in Python terms.
  samples.push_back(SV{SV::Tuple{{SV::string("x"), SV{SV::Tuple{{SV::floating(0.5)}}}}}});
  // The sizes come first and then the elements as one flat list, whose length is the product of
  // the sizes: 2 * 2 = 4 here.
  samples.push_back(
      tensor({2, 2}, {SV::integer(1), SV::integer(2), SV::integer(3), SV::integer(4)}));
  samples.push_back(tensor({3}, {SV::integer(1), SV::floating(0.5), SV::integer(-2)}));
  // No elements, since 2 * 0 = 0, but still two axes, so the shape cannot be worked out from the
  // elements.
  samples.push_back(tensor({2, 0}, {}));
  samples.push_back(tensor({2}, {SV::string("a"), SV::integer(1)}));
  // Depth 2 with three rows of lengths 2, 0 and 1; the empty middle row and the string in the last
  // one check that rows are independent of each other.
  samples.push_back(jagged(rows({rows({leaf(SV::integer(1)), leaf(SV::integer(2))}), rows({}),
                                 rows({leaf(SV::string("z"))})}),
                           2));
  // At depth 0 there is no list level, so the whole array is a single leaf.
  samples.push_back(jagged(leaf(SV::integer(5)), 0));
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const SV& value : samples) {
    Ref item = python::index_value_to_python(value);
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}
bq::testing::RegisterProbe index_values_record(
    function<&index_values_to_python_probe, kIndexValues>());

// jagged_to_python_probe(kind): a jagged array of elements that breaks its own depth
// ("leaf_above": a leaf where a list belongs; "list_below": a list where a leaf belongs).
constexpr Parameter kBrokenKind{"kind"};
constexpr Signature kBrokenJagged{"broken_jagged_to_python_probe", kOnly<kBrokenKind>};
// The node tree is the same for both kinds; only the depth declared beside it changes, and that
// alone makes the value inconsistent.
PyObject* broken_jagged_to_python_probe(const Arguments<kOnly<kBrokenKind>>& bound) {
  using Node = containers::NestedVec<model::ElementValue>;
  auto kind = text_of(bound[kBrokenKind].object());
  if (!kind) return schema_error(bound[kBrokenKind]);
  const Node leaf = Node::element(model::ElementValue::number(numbers::Number::integer(1)));
  // The tree is one list holding one leaf, so its true depth is 1. Declaring 2 puts the leaf where
  // a second list is expected, and declaring 0 puts the list where a leaf is expected. Any text
  // other than "leaf_above" takes the second case.
  model::JaggedValue jagged{Node::rows({leaf}), *kind == "leaf_above" ? 2u : 0u};
  return python::jagged_array_to_python(jagged, python::element_value_to_python).release();
}
bq::testing::RegisterProbe broken_jagged_record(
    function<&broken_jagged_to_python_probe, kBrokenJagged>());

}  // namespace
}  // namespace bq::testing
