// The Placeholder class: its description, getters and representation. Its operand methods,
// operators and `len_at` are registered with those of the other items.
#include <utility>

#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/registry.h"
#include "python/api_hints.h"
#include "python/enumerations.h"
#include "python/expression_object.h"
#include "python/items/item_getters.h"
#include "python/object_refusals.h"
#include "python/slot_signatures.h"
#include "typing/phase_mapping.h"

namespace bq::python {
namespace {

using model::PlaceholderDtype;
using model::PlaceholderRepr;
using PlaceholderReader = ItemRecordReader<PlaceholderObject, placeholder_class>;

// Passes the whole item, where the record alone would not do: axis_length needs the item to make
// its operand.
template <class Read>
PyObject* read_placeholder_item(PyObject* self, Read read) {
  return with_item<PlaceholderObject, placeholder_class>(self, read);
}

// Null for a dictionary placeholder, so callers test the result before use. It points into the
// item and must not outlive the read.
const PlaceholderRepr::Array* array_of(const PlaceholderItem& item) {
  return std::get_if<PlaceholderRepr::Array>(&item.record.repr.node);
}

PyObject* size_object(const typing::StaticNaturalExpression& size) {
  return wrap_expression(typing::located_expr_to_annotated(*size.expr()));
}

// A tuple of `count` items made by `make(k)` (a new reference, or None for a null `make`).
template <class Make>
PyObject* tuple_of_count(std::size_t count, Make make) {
  // The tuple owns what has been stored so far. Its slots start out null, which tuple deallocation
  // allows, so leaving early on a failed `make` frees the partial tuple together with its
  // elements. A count of 0 gives `()`.
  binding::Ref tuple = binding::Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(count)));
  if (!tuple) return nullptr;
  for (std::size_t k = 0; k < count; ++k) {
    PyObject* element = make(k);
    if (element == nullptr) return nullptr;
    // Hands the new reference over to the tuple, so the element is not released here.
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(k), element);
  }
  return tuple.release();
}

// Py_RETURN_NONE is a return statement; the function lets None, as a new reference, stand inside a
// conditional expression.
PyObject* none() { Py_RETURN_NONE; }

// An empty entry is an axis with no declared length and comes out as None: a declared shape of
// `(N, None)` gives an Expression for `N`, then None.
PyObject* declared_shape(const ast::Located<std::vector<model::ShapeEntry>>& shape) {
  return tuple_of_count(shape.inner.size(), [&](std::size_t k) {
    const model::ShapeEntry& entry = shape.inner[k];
    return entry ? size_object(*entry) : none();
  });
}

// The length of axis `axis` of the placeholder, as `len_at(axis)` builds it.
PyObject* axis_length(const PlaceholderItem& item, std::uint64_t axis) {
  // get_placeholder_shape asks for axes below `ndim`, so the axis beyond the placeholder's axes
  // that `len_at` can be given does not arise here.
  ast::LatexExpr node = ast::LatexExpr::OverloadedShapeOp{
      ast::located(ast::ShapeOp::len_at(ast::located(axis))), item_operand(item), {}};
  return wrap_expression(ast::located_expr(std::move(node)));
}

// DataType members for scalar kinds, labels for label types, an Expression for a bound, tuples
// of those for tuple types.
PyObject* dtype_object(const PlaceholderDtype& dtype) {
  if (const auto* scalar = std::get_if<PlaceholderDtype::Scalar>(&dtype.node))
    return data_type_member(scalar->kind);
  if (const auto* range = std::get_if<PlaceholderDtype::RangeNat>(&dtype.node))
    return size_object(range->bound);
  // The label is built anew from its name with the other fields empty, so each read gives a new
  // object and not the one used in the declaration.
  if (const auto* label = std::get_if<PlaceholderDtype::CategoryLabel>(&dtype.node))
    return new_category_label_object(model::CategoryLabel{label->name, {}, {}});
  // std::get throws if the type is neither one of the kinds above nor a tuple, so a new kind needs
  // its own branch before this line. Components go through dtype_object again, so nested tuples
  // work, and a component that fails makes the whole tuple fail.
  const auto& components = std::get<PlaceholderDtype::Tuple>(dtype.node).components;
  return tuple_of_count(components.size(),
                        [&](std::size_t k) { return dtype_object(components[k]); });
}

PyObject* get_placeholder_ndim(PyObject* self) {
  return read_placeholder_item(self, [](const PlaceholderItem& item) -> PyObject* {
    const auto* array = array_of(item);
    if (array == nullptr) return none();
    return PyLong_FromUnsignedLongLong(array->ndim.inner);
  });
}
PyObject* get_placeholder_shape(PyObject* self) {
  return read_placeholder_item(self, [](const PlaceholderItem& item) -> PyObject* {
    const auto* array = array_of(item);
    if (array == nullptr) return none();
    // A declared shape wins over the lengths derived below.
    if (array->shape) return declared_shape(*array->shape);
    // A plain array with ndim 2 gives the lengths of axes 0 and 1. A jagged one with ndim 3 gives
    // the length of axis 0 and then None twice, because rows of different lengths have no single
    // inner length. A scalar has ndim 0 and gives `()`.
    return tuple_of_count(array->ndim.inner, [&](std::size_t k) {
      return k == 0 || !array->jagged ? axis_length(item, k) : none();
    });
  });
}
PyObject* get_shape_spec(PyObject* self) {
  return read_placeholder_item(self, [](const PlaceholderItem& item) -> PyObject* {
    const auto* array = array_of(item);
    // Unlike `shape`, this does not fall back on length expressions: an array without a declared
    // shape gives None, so a caller can tell declared sizes from derived ones.
    if (array == nullptr || !array->shape) return none();
    return declared_shape(*array->shape);
  });
}
PyObject* get_dtype(PyObject* self) {
  return read_placeholder_item(
      self, [](const PlaceholderItem& item) { return dtype_object(item.record.dtype); });
}
PyObject* get_jagged(PyObject* self) {
  return read_placeholder_item(self, [](const PlaceholderItem& item) {
    const auto* array = array_of(item);
    // A dictionary placeholder gives False here, while `ndim` and `shape` give None for it.
    return PyBool_FromLong(array != nullptr && array->jagged);
  });
}

// Each name here also stands in kPlaceholderGetterRecords, which gives its type to the stubs; the
// two tables are kept in step by hand.
constexpr binding::GetterDef kPlaceholderGetters[] = {
    binding::getter<&PlaceholderReader::name>("name", "The name of the placeholder."),
    binding::getter<&get_placeholder_ndim>(
        "ndim", "The number of axes (0 for a scalar); `None` for a dictionary placeholder."),
    binding::getter<&get_placeholder_shape>(
        "shape",
        "The length of each axis: the declared sizes, or else expressions for the lengths of the "
        "data (`None` for the inner axes of a jagged array); `None` for a dictionary "
        "placeholder."),
    binding::getter<&get_shape_spec>(
        "shape_spec",
        "The declared shape, each entry an expression or `None`; `None` when no shape was "
        "declared."),
    binding::getter<&get_dtype>(
        "dtype",
        "The element type: a `DataType`, a `CategoryLabel`, an expression bounding naturals, or "
        "a tuple of those."),
    binding::getter<&get_jagged>("jagged", "Whether the placeholder is a jagged array."),
    binding::getter<&PlaceholderReader::description>("description", "The description, or `None`."),
    binding::getter<&PlaceholderReader::custom_latex>("custom_latex",
                                                      "The custom LaTeX text, or `None`."),
};
// The refused truth value makes `if N:` an error; by Python's default the object would count as
// true, even when the data later sets `N` to 0.
constexpr binding::SlotDef kPlaceholderSlots[] = {
    binding::slot<Py_tp_repr, &PlaceholderReader::repr<&model::placeholder_repr>>(),
    binding::slot<Py_nb_bool, &refuse_truth_value<kPlaceholderName>>(),
};
constexpr binding::MethodBlock kPlaceholderFixedBlock{{}, kPlaceholderGetters, kPlaceholderSlots};

constexpr const char* kPlaceholderDoc =
    "A placeholder for instance-specific parameters.\n\n"
    "A placeholder stands for data that is given only when the model is compiled into an\n"
    "instance (`Problem.eval`, `Compiler`), in the `instance_data` dictionary under the\n"
    "placeholder's name.\n\n"
    "- Array placeholders have `ndim` axes; a `shape` fixes the length of some of them, and\n"
    "  `jagged=True` allows rows of different lengths.\n"
    "- Dictionary placeholders have `dict_keys` (a key type, a tuple of key types, one for\n"
    "  each component of a key, or an expression listing the keys); with `partial_dict=True`\n"
    "  not every key needs a value. Key types without a bound (`DataType.INTEGER`,\n"
    "  `DataType.NATURAL`, `str`) need `partial_dict=True`.\n\n"
    "**Attributes:**\n"
    "- `name` (`str`), `ndim` (`int | None`), `shape`, `shape_spec`, `dtype`, `jagged` (`bool`),\n"
    "  `description` and `custom_latex` (`str | None`).\n\n"
    "**Raises:**\n"
    "- `ModelingError` when conflicting parameters are given (`ndim`/`shape` with `dict_keys`).\n\n"
    "**Examples:**\n"
    "```python\n"
    ">>> import brevanquist as bq\n"
    ">>> problem = bq.Problem(\"example\")\n"
    ">>> N = problem.Placeholder(\"N\", dtype=bq.DataType.NATURAL)\n"
    ">>> W = problem.Placeholder(\"W\", shape=(N, N), dtype=bq.DataType.FLOAT)\n"
    ">>> C = problem.Placeholder(\"C\", dtype=bq.DataType.FLOAT, dict_keys=(bq.DataType.NATURAL, "
    "str), partial_dict=True)\n"
    ">>> C\n"
    "Placeholder(name=\"C\", dict, dict_keys=(natural, String), dtype=Scalar(Float), "
    "jagged=false, )\n"
    ">>> data = {\"N\": 2, \"W\": [[0.0, 1.5], [1.5, 0.0]], \"C\": {(0, \"a\"): 2.0, (1, \"b\"): "
    "3.0}}\n"
    ">>> instance = problem.eval(data)\n"
    "```";

}  // namespace

// Constant initialization comes before all dynamic initialization, so placeholder_record below and
// the operand registrations in another file find the description ready in whatever order their
// constructors run.
constinit binding::ClassDescription placeholder_class = binding::describe_class<PlaceholderObject>(
    kPlaceholderName, kPlaceholderDoc, &kPlaceholderFixedBlock, binding::kMappingOnly);

namespace {
binding::RegisterClass placeholder_record(placeholder_class);

binding::RegisterApiClass placeholder_api(hints::kCoreModulePath, placeholder_class);
constexpr binding::ApiMember kPlaceholderGetterRecords[] = {
    {"name", &hints::kStr},
    {"ndim", &hints::kOptionalInt},
    {"shape", &hints::kOptionalShapeTuple},
    {"shape_spec", &hints::kOptionalShapeSpecTuple},
    {"dtype", &hints::kDataTypeResult},
    {"jagged", &hints::kBool},
    {"description", &hints::kOptionalStr},
    {"custom_latex", &hints::kOptionalStr},
};
// The representation is the one method recorded here; `len_at` and the operators are recorded next
// to the code that registers them, and an entry here would repeat theirs.
constexpr binding::ApiCallable kPlaceholderMethodRecords[] = {
    binding::describe_apart(slot_signatures::kRepr, hints::kStr, nullptr),
};
binding::RegisterApiMethods placeholder_members_api(placeholder_class, kPlaceholderGetterRecords,
                                                    {}, kPlaceholderMethodRecords);
}  // namespace

}  // namespace bq::python
