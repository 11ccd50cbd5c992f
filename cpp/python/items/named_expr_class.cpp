// The NamedExpr class: its description, properties and representation. Its operand methods
// and operators are registered with those of the other items.
#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/registry.h"
#include "model/item_reprs.h"
#include "python/api_hints.h"
#include "python/expression_object.h"
#include "python/items/item_getters.h"
#include "python/object_refusals.h"
#include "python/slot_signatures.h"
#include "typing/phase_mapping.h"

namespace bq::python {
namespace {

using NamedExprRecord = model::NamedExpr;
using NamedExprReader = ItemRecordReader<NamedExprObject, named_expr_class>;

// The definition itself (not a reference to the name), at its own span.
PyObject* get_definition(PyObject* self) {
  // The stored definition is dereferenced unchecked, so a record must carry one. It is converted
  // on each read and nothing is cached here, so code should not count on two reads of `definition`
  // giving the same Python object.
  return NamedExprReader::read(self, [](const NamedExprRecord& item) {
    return wrap_expression(typing::located_expr_to_annotated(*item.definition));
  });
}
PyObject* get_save_in_ommx(PyObject* self) {
  return NamedExprReader::read(
      self, [](const NamedExprRecord& item) { return PyBool_FromLong(item.save_in_ommx); });
}

// The strings are the Python attribute names. kNamedExprGetterRecords repeats them by hand for the
// stubs, so a getter that is added or renamed must be changed in both tables.
constexpr binding::GetterDef kNamedExprGetters[] = {
    binding::getter<&NamedExprReader::name>("name", "The name of the named expression"),
    binding::getter<&get_definition>("definition",
                                     "The expression that defines this named expression"),
    binding::getter<&NamedExprReader::description>("description",
                                                   "Optional description of the named expression"),
    binding::getter<&NamedExprReader::custom_latex>("custom_latex",
                                                    "Optional custom LaTeX representation"),
    binding::getter<&get_save_in_ommx>(
        "save_in_ommx", "Whether this named expression is saved as a NamedFunction in OMMX output"),
};
// Without nb_bool Python would take the object as true, and `if e:` or `e and f` would quietly
// choose a branch although the expression has no value yet. Refusing turns that into an error.
constexpr binding::SlotDef kNamedExprSlots[] = {
    binding::slot<Py_tp_repr, &NamedExprReader::repr<&model::named_expr_repr>>(),
    binding::slot<Py_nb_bool, &refuse_truth_value<kNamedExprName>>(),
};
// Belongs to the description itself, unlike the operand blocks, which are attached through
// registration objects.
constexpr binding::MethodBlock kNamedExprFixedBlock{{}, kNamedExprGetters, kNamedExprSlots};

constexpr const char* kNamedExprDoc =
    "A named expression in a mathematical model.\n\n"
    "Named expressions are defined in terms of other variables: they give a name to a common\n"
    "sub-expression of a model.\n\n"
    "Unlike decision variables, the solver does not optimise them, and unlike placeholders,\n"
    "their values follow from the model rather than from the instance data.\n\n"
    "With `save_in_ommx=True` the expression is saved as a NamedFunction in the OMMX instance;\n"
    "otherwise it is only expanded inline where it is used.\n\n"
    "A named expression belongs to a namespace such as a `Problem`: it cannot be constructed\n"
    "directly, but is made with `Problem.NamedExpr()`.\n\n"
    "**Attributes:**\n"
    "- `name` (`str`): the name.\n"
    "- `definition` (`Expression`): the defining expression.\n"
    "- `description` (`str | None`): an optional description.\n"
    "- `custom_latex` (`str | None`): an optional LaTeX representation.\n"
    "- `save_in_ommx` (`bool`): whether it is saved as a NamedFunction in OMMX output.\n\n"
    "**Examples:**\n"
    "```python\n"
    ">>> import brevanquist as bq\n"
    ">>> problem = bq.Problem(\"example\")\n"
    ">>> x = problem.Placeholder(\"x\", dtype=bq.DataType.FLOAT)\n"
    ">>> x_squared = problem.NamedExpr(\"x_squared\", x * x)\n"
    "```";

}  // namespace

// constinit has the description filled in before the constructor of any registration object runs.
// The order of those constructors between files is not fixed, so without it named_expr_members
// could reach the description before it is set up. The class stands outside the unnamed namespaces
// because other files refer to it.
constinit binding::ClassDescription named_expr_class =
    binding::describe_class<NamedExprObject>(kNamedExprName, kNamedExprDoc, &kNamedExprFixedBlock);

namespace {
binding::RegisterClass named_expr_record(named_expr_class);

binding::RegisterApiClass named_expr_api(hints::kCoreModulePath, named_expr_class);
constexpr binding::ApiMember kNamedExprGetterRecords[] = {
    {"name", &hints::kStr},
    {"definition", &hints::kExpression},
    {"description", &hints::kOptionalStr},
    {"custom_latex", &hints::kOptionalStr},
    {"save_in_ommx", &hints::kBool},
};
// Of the two slots above, the representation alone is recorded: the truth value is refused and
// gets no entry. The operand sets bring their records with their own registration.
constexpr binding::ApiCallable kNamedExprMethodRecords[] = {
    binding::describe_apart(slot_signatures::kRepr, hints::kStr, nullptr),
};
binding::RegisterApiMethods named_expr_members_api(named_expr_class, kNamedExprGetterRecords, {},
                                                   kNamedExprMethodRecords);
}  // namespace

}  // namespace bq::python
