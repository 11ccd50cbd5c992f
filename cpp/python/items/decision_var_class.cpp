// The DecisionVar class: its description, getters and representation. Its operand methods and
// operators are registered with those of the other items (item_operand_members.cpp).
#include <utility>

#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/registry.h"
#include "model/item_reprs.h"
#include "python/api_hints.h"
#include "python/enumerations.h"
#include "python/expression_object.h"
#include "python/items/item_getters.h"
#include "python/object_refusals.h"
#include "python/slot_signatures.h"
#include "typing/phase_mapping.h"

namespace bq::python {
namespace {

using VarRecord = model::DecisionVar;
using VarReader = ItemRecordReader<DecisionVarObject, decision_var_class>;

// Exposes a decision variable's declared record to Python as read-only getters plus a
// representation. Each getter goes through `VarReader::read`, which holds a shared borrow of the
// object while a lambda turns one field into a new Python value. The axis sizes come from one
// helper that returns null when the variable has no shape, which the getters for `ndim` and
// `shape` turn into `None`. The pointer it returns points into the record, so it must not outlive
// the borrow. Static objects at the end register the class and its API records.
const std::vector<typing::StaticNaturalExpression>* shape_sizes(const VarRecord& var) {
  const auto* shape = std::get_if<model::ShapeSpec>(&var.repr.node);
  return shape == nullptr ? nullptr : &shape->shape.inner;
}

PyObject* get_kind(PyObject* self) {
  return VarReader::read(self, [](const VarRecord& var) {
    // The enumerator's number selects the Python member, so the numbering of the model's kinds and
    // that of `decision_var_kind_class` have to agree.
    return enumeration_member(decision_var_kind_class, static_cast<std::uint8_t>(var.kind));
  });
}
PyObject* get_var_ndim(PyObject* self) {
  return VarReader::read(self, [](const VarRecord& var) -> PyObject* {
    const auto* sizes = shape_sizes(var);
    if (sizes == nullptr) Py_RETURN_NONE;
    // A variable with `shape=(N,)` has one size and gives 1; an empty list of sizes gives 0, which
    // is distinct from the `None` above.
    return PyLong_FromSize_t(sizes->size());
  });
}
PyObject* get_var_shape(PyObject* self) {
  // The return type is spelled out because the lambda returns both object pointers and a bare
  // `nullptr`, from which no common type can be deduced.
  return VarReader::read(self, [](const VarRecord& var) -> PyObject* {
    const auto* sizes = shape_sizes(var);
    if (sizes == nullptr) Py_RETURN_NONE;
    // The reference owns the tuple while it is being filled. If wrapping a size fails midway,
    // returning drops the tuple with the elements stored so far; slots still null are allowed
    // then. With no sizes the loop does not run and the result is `()`.
    binding::Ref tuple = binding::Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(sizes->size())));
    if (!tuple) return nullptr;
    for (std::size_t k = 0; k < sizes->size(); ++k) {
      PyObject* size = wrap_expression(typing::located_expr_to_annotated(*(*sizes)[k].expr()));
      if (size == nullptr) return nullptr;
      // Takes over the reference to `size`, so it is not released here. The macro does not release
      // an earlier entry, which is right only because the tuple is new and each index is written
      // once.
      PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(k), size);
    }
    return tuple.release();
  });
}
// The bound is chosen by a pointer to member at compile time, so each bound gets a plain function
// of `self` that can be named in the getter table, while both share one body.
template <model::DecisionVarBound VarRecord::*Bound>
PyObject* get_bound(PyObject* self) {
  return VarReader::read(self, [](const VarRecord& var) {
    // The bound is converted and wrapped anew on each read, whatever the form of the variable;
    // there is no `None` case as in `ndim` and `shape`.
    return wrap_expression(typing::located_expr_to_annotated(*(var.*Bound).expr()));
  });
}

constexpr binding::GetterDef kVarGetters[] = {
    binding::getter<&VarReader::name>("name", "The name of the decision variable."),
    binding::getter<&get_kind>("kind", "The kind of the decision variable (`DecisionVarKind`)."),
    binding::getter<&VarReader::description>("description", "The description, or `None`."),
    binding::getter<&VarReader::custom_latex>("custom_latex", "The custom LaTeX text, or `None`."),
    binding::getter<&get_var_ndim>(
        "ndim", "The number of axes (0 for a scalar); `None` for a dictionary variable."),
    binding::getter<&get_var_shape>(
        "shape", "The size of each axis as expressions; `None` for a dictionary variable."),
    binding::getter<&get_bound<&VarRecord::lower_bound>>("lower_bound",
                                                         "The lower bound, as an expression."),
    binding::getter<&get_bound<&VarRecord::upper_bound>>("upper_bound",
                                                         "The upper bound, as an expression."),
};
// Without the bool slot Python would treat a variable as true, and `x and y` would quietly
// evaluate to `y`.
constexpr binding::SlotDef kVarSlots[] = {
    binding::slot<Py_tp_repr, &VarReader::repr<&model::decision_var_repr>>(),
    binding::slot<Py_nb_bool, &refuse_truth_value<kDecisionVarName>>(),
};
// Holds only the getters and slots defined here. Other blocks are attached to the class by their
// own registration objects, as the one for `_repr_latex_` is.
constexpr binding::MethodBlock kVarFixedBlock{{}, kVarGetters, kVarSlots};

constexpr const char* kVarDoc =
    "A decision variable in a mathematical model.\n\n"
    "The solver chooses its values. A decision variable is a scalar, an array of a declared\n"
    "`shape`, or a dictionary over declared `dict_keys`; each element lies between\n"
    "`lower_bound` and `upper_bound` (a number, an array of the variable's shape, a dictionary\n"
    "over its keys, or a function of the index).\n\n"
    "Decision variables belong to a problem: create them with `Problem.BinaryVar()`,\n"
    "`Problem.IntegerVar()`, `Problem.ContinuousVar()`, `Problem.SemiIntegerVar()`,\n"
    "`Problem.SemiContinuousVar()` or `Problem.DecisionVar()`.\n\n"
    "**Attributes:**\n"
    "- `name` (`str`): the name.\n"
    "- `kind` (`DecisionVarKind`): the kind of values.\n"
    "- `shape` (`tuple[Expression, ...] | None`): the size of each axis.\n"
    "- `ndim` (`int | None`): the number of axes.\n"
    "- `lower_bound`, `upper_bound` (`Expression`): the bounds.\n"
    "- `description`, `custom_latex` (`str | None`).\n\n"
    "**Examples:**\n"
    "```python\n"
    ">>> import brevanquist as bq\n"
    ">>> problem = bq.Problem(\"example\")\n"
    ">>> N = problem.Placeholder(\"N\", dtype=bq.DataType.NATURAL)\n"
    ">>> x = problem.BinaryVar(\"x\", shape=(N,))\n"
    ">>> y = problem.IntegerVar(\"y\", lower_bound=0, upper_bound=10)\n"
    "```";

}  // namespace

// Constant initialization matters here because item_latex_members.cpp hands this description to
// its own static registration objects, and the order between source files is not fixed.
constinit binding::ClassDescription decision_var_class = binding::describe_class<DecisionVarObject>(
    kDecisionVarName, kVarDoc, &kVarFixedBlock, binding::kMappingOnly);

namespace {
binding::RegisterClass decision_var_record(decision_var_class);

binding::RegisterApiClass decision_var_api(hints::kCoreModulePath, decision_var_class);
// Repeats the names in `kVarGetters` by hand, so a getter that is added or renamed there must be
// changed here too. The optional hints of `ndim` and `shape` match the `None` they return for a
// variable without a shape.
constexpr binding::ApiMember kVarGetterRecords[] = {
    {"name", &hints::kStr},
    {"kind", &hints::kDecisionVarKind},
    {"description", &hints::kOptionalStr},
    {"ndim", &hints::kOptionalInt},
    {"shape", &hints::kOptionalTuple},
    {"lower_bound", &hints::kBoundResult},
    {"upper_bound", &hints::kBoundResult},
    {"custom_latex", &hints::kOptionalStr},
};
constexpr binding::ApiCallable kVarMethodRecords[] = {
    binding::describe_apart(slot_signatures::kRepr, hints::kStr, nullptr),
};
binding::RegisterApiMethods decision_var_members_api(decision_var_class, kVarGetterRecords, {},
                                                     kVarMethodRecords);
}  // namespace

}  // namespace bq::python
