/*
 * Turns the Python objects given as data types or dictionary keys into the model's argument forms
 * by trying one reading after another. extract_type_hint and extract_dict_keys_argument both rely
 * on data_type_code for scalar types, and both fall back to reading an expression when no narrower
 * form fits. The order of the attempts decides what an ambiguous object means. The helpers may
 * leave a Python error behind when a reading does not fit, so an error is cleared before the next
 * attempt, or kept when it is the final answer.
 */
#include "python/type_hints.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding/extract.h"
#include "binding/ref.h"
#include "diagnostics/records/argument_error.h"
#include "python/argument_converters.h"
#include "python/enumerations.h"
#include "python/expression_like.h"
#include "python/expression_object.h"
#include "python/items/item_objects.h"
#include "python/listed_texts.h"
#include "python_runtime/diagnostics/raise.h"
#include "support/interrupt.h"

namespace bq::python {
namespace {

using binding::Ref;

// These must equal the values of the DataType members: data_type_code returns a member's own value
// or a code from the table below, and scalar_kind_of_code reads both through one switch.
constexpr std::uint8_t kInteger = 0, kFloat = 1, kBinary = 2, kNatural = 3;

struct NamedCode {
  std::string_view name;
  std::uint8_t code;
};
// NumPy's concrete float types are named too: they are `numpy.floating` types like the
// abstract ones, and a dtype of them must not be refused.
constexpr NamedCode kTypeNames[] = {
    {"int", kInteger},
    {"builtins.int", kInteger},
    {"numpy.int", kInteger},
    {"numpy.int8", kInteger},
    {"numpy.int16", kInteger},
    {"numpy.int32", kInteger},
    {"numpy.int64", kInteger},
    {"numpy.integer", kInteger},
    {"numpy.signedinteger", kInteger},
    {"float", kFloat},
    {"builtins.float", kFloat},
    {"numpy.number", kFloat},
    {"numpy.inexact", kFloat},
    {"numpy.floating", kFloat},
    {"numpy.float16", kFloat},
    {"numpy.float32", kFloat},
    {"numpy.float64", kFloat},
    {"numpy.longdouble", kFloat},
    {"bool", kBinary},
    {"builtins.bool", kBinary},
    {"numpy.uint", kNatural},
    {"numpy.uint8", kNatural},
    {"numpy.uint16", kNatural},
    {"numpy.uint32", kNatural},
    {"numpy.uint64", kNatural},
    {"numpy.unsignedinteger", kNatural},
};

// A missing attribute leaves its Python error pending, while a value that is not a str gives
// nullopt with no error; callers clear the error themselves.
std::optional<std::string> text_attribute(PyObject* object, const char* name) {
  Ref value = Ref::steal(PyObject_GetAttrString(object, name));
  if (!value || !PyUnicode_Check(value.get())) return std::nullopt;
  const char* utf8 = PyUnicode_AsUTF8(value.get());
  if (utf8 == nullptr) return std::nullopt;
  return std::string(utf8);
}

// "module.qualname", the bare qualified name for built-in types.
std::optional<std::string> qualified_type_name(PyObject* type) {
  std::optional<std::string> qualname = text_attribute(type, "__qualname__");
  std::optional<std::string> module = text_attribute(type, "__module__");
  if (!qualname || !module) return std::nullopt;
  // For example `int` gives "int", and NumPy's float64, whose module is "numpy", gives
  // "numpy.float64".
  if (*module == "builtins") return qualname;
  return *module + "." + *qualname;
}

std::optional<std::uint8_t> code_of_type(PyObject* type) {
  std::optional<std::string> name = qualified_type_name(type);
  if (!name) return std::nullopt;
  // The match is on the exact name, not on inheritance: a user's subclass of int has its own
  // qualified name and gets no code.
  for (const NamedCode& entry : kTypeNames) {
    if (entry.name == *name) return entry.code;
  }
  return std::nullopt;
}

// The scalar type of a NumPy dtype (new reference); null when `object` is no dtype. NumPy is
// only consulted when it has been imported: a dtype cannot exist otherwise.
Ref numpy_dtype_scalar_type(PyObject* object) {
  Ref name = Ref::steal(PyUnicode_FromString("numpy"));
  Ref numpy = name ? Ref::steal(PyImport_GetModule(name.get())) : Ref();
  if (!numpy) return {};
  Ref dtype_class = Ref::steal(PyObject_GetAttrString(numpy.get(), "dtype"));
  // PyObject_IsInstance returns -1 on failure, so comparing with 1 treats an error like a plain
  // no; data_type_code clears what is left pending.
  if (!dtype_class || PyObject_IsInstance(object, dtype_class.get()) != 1) return {};
  return Ref::steal(PyObject_GetAttrString(object, "type"));
}

bool instance_of(PyObject* object, binding::ClassDescription& cls);
bool is_category_label(PyObject* object) { return instance_of(object, category_label_class); }

std::optional<support::Symbol> category_label_name(PyObject* object) {
  std::optional<model::CategoryLabel> label = read_category_label(object);
  if (!label) return std::nullopt;
  return label->name;
}

bool instance_of(PyObject* object, binding::ClassDescription& cls) {
  // A class object that cannot be had counts as no match, and its error is dropped so that the
  // caller can go on to its next test. Subclasses of the class match too.
  PyTypeObject* type = binding::class_object(cls);
  if (type == nullptr) {
    PyErr_Clear();
    return false;
  }
  return PyObject_TypeCheck(object, type);
}

// A sequence of the user's, not text and not a model value (whose subscripts never end).
bool is_plain_sequence(PyObject* object) {
  if (PyList_Check(object) || PyTuple_Check(object)) return true;
  // A str passes PySequence_Check as well, so it is turned away first; otherwise one text would be
  // taken as a list of its letters.
  if (PyUnicode_Check(object) || !PySequence_Check(object)) return false;
  return expression_tree_if(object) == nullptr && !instance_of(object, named_expr_class) &&
         !instance_of(object, placeholder_class) && !instance_of(object, decision_var_class) &&
         !instance_of(object, category_label_class);
}

ast::ScalarKind scalar_kind_of_code(std::uint8_t code) {
  switch (code) {
    case kInteger:
      return ast::ScalarKind::Integer;
    case kBinary:
      return ast::ScalarKind::Binary;
    case kNatural:
      return ast::ScalarKind::Natural;
    default:
      return ast::ScalarKind::Float;
  }
}

// The arguments of a `tuple[...]` annotation (new reference); null without an error when the
// object is no such annotation.
Ref tuple_annotation_arguments(PyObject* object) {
  // `tuple[int, float]` has the origin `tuple` and yields the arguments (int, float). `list[int]`
  // has another origin, and a plain object has the origin None, which is no type; both end in null
  // with no error. A failed import or call also gives null but with its error pending, so the
  // caller must check for one.
  Ref typing = Ref::steal(PyImport_ImportModule("typing"));
  if (!typing) return {};
  Ref origin = Ref::steal(PyObject_CallMethod(typing.get(), "get_origin", "O", object));
  if (!origin) return {};
  if (!PyType_Check(origin.get())) return {};
  const int is_tuple =
      PyObject_IsSubclass(origin.get(), reinterpret_cast<PyObject*>(&PyTuple_Type));
  if (is_tuple != 1) return {};
  return Ref::steal(PyObject_CallMethod(typing.get(), "get_args", "O", object));
}

// Calls extract_type_hint for each item, which calls back here for a nested tuple: (int, (float,
// bool)) gives two components, the second holding two of its own. The first item that fails ends
// the whole reading with that item's error, and an empty tuple gives no components.
std::optional<model::DtypeArgument> type_hint_tuple(PyObject* items, CallSite& site) {
  Ref sequence = binding::sequence_items(items);
  if (!sequence) return std::nullopt;
  std::vector<model::DtypeArgument> components;
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(sequence.get()); ++k) {
    auto component = extract_type_hint(PySequence_Fast_GET_ITEM(sequence.get(), k), site);
    if (!component) return std::nullopt;
    components.push_back(std::move(*component));
  }
  return model::DtypeArgument{std::move(components)};
}

// Called for the error it raises; extract_type_hint ignores the returned pointer.
PyObject* invalid_dtype(PyObject* object) {
  std::optional<std::string> type_name = binding::type_name_text(object);
  if (!type_name) return nullptr;
  return raise_argument_error({diagnostics::ArgumentErrorMessage::InvalidPlaceholderDtype{
      repr_or_unrepresentable(object), std::move(*type_name)}});
}

// What a primitive key type reader found: a key type, no key type (the caller moves on), or
// an error to raise.
enum class KeyRead { kFound, kNotAKeyType, kFailed };

KeyRead read_primitive_key_type(PyObject* object, model::KeyTypeArgument& key) {
  using Arg = model::KeyTypeArgument;
  // An integer is a size: 5 gives the keys' size 5. One that does not fit an unsigned 64-bit
  // value, such as -1, is not refused here: its error is cleared and the later readings are tried.
  if (PyIndex_Check(object)) {
    if (std::optional<std::uint64_t> n = extract_u64(object)) {
      key.node = Arg::Size{*n};
      return KeyRead::kFound;
    }
    PyErr_Clear();
  }
  if (is_plain_sequence(object)) {
    if (std::optional<std::vector<support::Symbol>> names = listed_texts(object)) {
      key.node = Arg::Strings{std::move(*names)};
      return KeyRead::kFound;
    }
  }
  if (is_category_label(object)) {
    std::optional<support::Symbol> name = category_label_name(object);
    if (!name) return KeyRead::kFailed;
    key.node = Arg::CategoryLabel{*name};
    return KeyRead::kFound;
  }
  if (std::optional<std::uint8_t> code = data_type_code(object)) {
    const ast::ScalarKind kind = scalar_kind_of_code(*code);
    // A scalar kind that cannot serve as a key is a failure and not a mismatch, so the caller
    // reports this error and does not go on to read the object as an expression.
    auto usable = model::scalar_key_kind(kind);
    if (!usable) {
      raise_conversion_error(usable.error());
      return KeyRead::kFailed;
    }
    key.node = Arg::DataType{kind};
    return KeyRead::kFound;
  }
  // `str` has no scalar kind and so no entry in kTypeNames, which is why it is recognised apart.
  // The clear drops the error of a type whose name could not be read.
  if (PyType_Check(object)) {
    std::optional<std::string> name = qualified_type_name(object);
    PyErr_Clear();
    if (name && (*name == "str" || *name == "builtins.str")) {
      key.node = Arg::StringType{};
      return KeyRead::kFound;
    }
  }
  return KeyRead::kNotAKeyType;
}

}  // namespace

std::optional<std::uint8_t> data_type_code(PyObject* object) {
  // A member is answered first with its own value; other objects are read by the name of their
  // type.
  if (PyObject_TypeCheck(object, binding::class_object_or_abort(data_type_class))) {
    return binding::enum_value(object);
  }
  std::optional<std::uint8_t> code;
  // A dtype is an instance and not a type, so it is unwrapped first: the dtype of int32 leads to
  // the type numpy.int32, which the table maps to the integer code.
  if (Ref scalar_type = numpy_dtype_scalar_type(object)) {
    code = code_of_type(scalar_type.get());
  } else if (PyType_Check(object)) {
    code = code_of_type(object);
  }
  PyErr_Clear();
  return code;
}

std::optional<model::DtypeArgument> extract_type_hint(PyObject* object, CallSite& site) {
  using Arg = model::DtypeArgument;
  if (PyTuple_Check(object)) return type_hint_tuple(object, site);
  if (std::optional<std::uint8_t> code = data_type_code(object)) {
    return Arg{Arg::DataType{scalar_kind_of_code(*code)}};
  }
  if (Ref arguments = tuple_annotation_arguments(object))
    return type_hint_tuple(arguments.get(), site);
  // Separates an annotation lookup that failed from an object that is no tuple annotation. It
  // works because data_type_code leaves no error of its own pending.
  if (PyErr_Occurred()) return std::nullopt;
  if (is_category_label(object)) {
    std::optional<support::Symbol> name = category_label_name(object);
    if (!name) return std::nullopt;
    return Arg{Arg::LabelName{*name}};
  }
  if (std::optional<ExpressionTree> expr = extract_expression_like(object, site)) {
    return Arg{std::move(*expr)};
  }
  // The expression was only the last form tried, so its conversion error is replaced by one that
  // speaks of the dtype.
  PyErr_Clear();
  invalid_dtype(object);
  return std::nullopt;
}

std::optional<model::DictKeysArgument> extract_dict_keys_argument(PyObject* object,
                                                                  CallSite& site) {
  if (PyTuple_Check(object)) {
    std::vector<model::KeyTypeArgument> components(
        static_cast<std::size_t>(PyTuple_GET_SIZE(object)));
    // Stays true for an empty tuple, which therefore gives an empty list of components.
    bool all = true;
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(object) && all; ++k) {
      all = read_primitive_key_type(PyTuple_GET_ITEM(object, k),
                                    components[static_cast<std::size_t>(k)]) == KeyRead::kFound;
    }
    if (all) return model::DictKeysArgument{std::move(components)};
    // A component that did not fit, even one that raised, does not end the reading, since the
    // tuple may still mean something as a whole. With ("a", "b") the text "a" is no key type, so
    // the loop stops there, and the reading below takes the pair as one key type with the strings
    // a and b. By contrast (2, ["a", "b"]) gives two components, a size and a set of strings.
    PyErr_Clear();
  }
  model::KeyTypeArgument single;
  switch (read_primitive_key_type(object, single)) {
    case KeyRead::kFound:
      return model::DictKeysArgument{std::move(single)};
    case KeyRead::kFailed:
      return std::nullopt;
    case KeyRead::kNotAKeyType:
      break;
  }
  std::optional<ExpressionTree> expr = extract_expression_like(object, site);
  if (!expr) return std::nullopt;
  return model::DictKeysArgument{std::move(*expr)};
}

}  // namespace bq::python
