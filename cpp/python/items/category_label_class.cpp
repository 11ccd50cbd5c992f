// The CategoryLabel class: its description, getters, representation, and iteration that ends
// at once (so `list(label)` is `[]`). Its operand methods and operators are registered with
// those of the other items.
#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/registry.h"
#include "diagnostics/records/syntax_error.h"
#include "python/api_hints.h"
#include "python/items/item_getters.h"
#include "python/object_refusals.h"
#include "python/slot_signatures.h"

namespace bq::python {
namespace {

using LabelRecord = model::CategoryLabel;
using binding::method;
using binding::Signature;

using LabelReader = ItemRecordReader<CategoryLabelObject, category_label_class>;

// A label iterates as a fresh copy of itself whose `__next__` ends at once.
PyObject* label_iter(PyObject* self) {
  // Makes the new label while `self` is under the shared borrow. Asking for an iterator therefore
  // succeeds for a readable label, and what iteration does is decided in `label_next`.
  return LabelReader::read(
      self, [](const LabelRecord& label) { return new_category_label_object(label); });
}
PyObject* label_next(PyObject* self) {
  return LabelReader::read(self, [](const LabelRecord& label) {
    // The first step goes through `raise_syntax_error` with a record that carries the label's
    // name, not through a bare null return, which is how an iternext slot signals a plain end. The
    // name is copied into a `std::string`, so the record does not depend on the borrowed label.
    return raise_syntax_error(
        {ast::SrcSpan::none(),
         diagnostics::SyntaxErrorMessage{diagnostics::SyntaxErrorMessage::CategoryLabelNotIterable{
             std::string(label.name.text())}}});
  });
}

// These three stand in the method table, unlike the members of the same names in DecisionVar,
// which are getters. Each signature is used twice, for the method and for its API record, so both
// stay under one name.
constexpr Signature kName{"CategoryLabel.name"};
constexpr Signature kDescription{"CategoryLabel.description"};
constexpr Signature kCustomLatex{"CategoryLabel.custom_latex"};

constexpr binding::MethodDef kLabelClassMethods[] = {
    method<&LabelReader::name, kName>(),
    method<&LabelReader::description, kDescription>(),
    method<&LabelReader::custom_latex, kCustomLatex>(),
};
// `label_iter` returns a label, and Python accepts the result of an iter slot only if its type has
// an iternext slot, so the last two entries depend on each other. Without the bool slot, a label
// would count as true in a condition.
constexpr binding::SlotDef kLabelClassSlots[] = {
    binding::slot<Py_tp_repr, &LabelReader::repr<&model::category_label_repr>>(),
    binding::slot<Py_nb_bool, &refuse_truth_value<kCategoryLabelName>>(),
    binding::slot<Py_tp_iter, &label_iter>(),
    binding::slot<Py_tp_iternext, &label_next>(),
};
// The parts are methods, getters and slots, in that order; this class has no getters.
constexpr binding::MethodBlock kLabelClassBlock{kLabelClassMethods, {}, kLabelClassSlots};

constexpr const char* kLabelDoc =
    "A category label corresponds to a set of labels representing some specific category (e.g. "
    "the name of percels, or the ids of factors, etc).\n"
    "A value of category label is treated opaque in Brevanquist, and can only be tested for "
    "equality / non-equality and used as keys in dictionary-like structures.\n\n"
    "{py:class}`~brevanquist.CategoryLabel` objects can be created via {py:meth}`Problem."
    "CategoryLabel() <brevanquist.Problem.CategoryLabel>`.\n"
    "The concrete values should be given in `instance_data` dictionary together with "
    "placeholder values when creating a {py:class}`~brevanquist.Compiler` object or in "
    "{py:meth}`~brevanquist.Problem.eval`.\n"
    "In `instance_data`, category label should be given a list of either strings or integers.";

}  // namespace

// Initialized at compile time, so registration objects in any source file can refer to it whatever
// the order of dynamic initialization. It stands outside the unnamed namespaces because other
// files name it, also as a template argument.
constinit binding::ClassDescription category_label_class =
    binding::describe_class<CategoryLabelObject>(kCategoryLabelName, kLabelDoc, &kLabelClassBlock);

namespace {
binding::RegisterClass category_label_record(category_label_class);

// `__iter__` gives a fresh label whose `__next__` ends the iteration at once.
binding::RegisterApiClass category_label_api(hints::kCoreModulePath, category_label_class);
// Slots have no signature in this file, so their records take the shared ones from
// `slot_signatures`. A method added to `kLabelClassMethods` needs its own record here.
constexpr binding::ApiCallable kCategoryLabelMethodRecords[] = {
    binding::describe_apart(slot_signatures::kRepr, hints::kStr, nullptr),
    binding::describe(kName, hints::kStr),
    binding::describe(kDescription, hints::kOptionalStr),
    binding::describe(kCustomLatex, hints::kOptionalStr),
    binding::describe_apart(slot_signatures::kNext, hints::kExpression, nullptr),
    binding::describe_apart(slot_signatures::kIter, hints::kCategoryLabel, nullptr),
};
binding::RegisterApiMethods category_label_members_api(category_label_class, {}, {},
                                                       kCategoryLabelMethodRecords);
}  // namespace

}  // namespace bq::python
