// The CategoryLabel class: its description, getters, representation, and iteration that ends
// at once (so `list(label)` is `[]`). Its operand methods and operators are registered with
// those of the other items.
#include "binding/builders.h"
#include "binding/registry.h"
#include "python/items/item_getters.h"
#include "python/object_refusals.h"

namespace bq::python {
namespace {

using LabelRecord = model::CategoryLabel;
using binding::method;
using binding::Signature;

using LabelReader = ItemRecordReader<CategoryLabelObject, category_label_class>;

// A label iterates as a fresh copy of itself whose `__next__` ends at once.
PyObject* label_iter(PyObject* self) {
  return LabelReader::read(
      self, [](const LabelRecord& label) { return new_category_label_object(label); });
}
PyObject* label_next(PyObject* self) {
  return LabelReader::read(self, [](const LabelRecord& label) {
    return raise_syntax_error(
        {ast::SrcSpan::none(),
         diagnostics::SyntaxErrorMessage{diagnostics::SyntaxErrorMessage::CategoryLabelNotIterable{
             std::string(label.name.text())}}});
  });
}

constexpr Signature kName{"CategoryLabel.name"};
constexpr Signature kDescription{"CategoryLabel.description"};
constexpr Signature kCustomLatex{"CategoryLabel.custom_latex"};

constexpr binding::MethodDef kLabelClassMethods[] = {
    method<&LabelReader::name, kName>(),
    method<&LabelReader::description, kDescription>(),
    method<&LabelReader::custom_latex, kCustomLatex>(),
};
constexpr binding::SlotDef kLabelClassSlots[] = {
    binding::slot<Py_tp_repr, &LabelReader::repr<&model::category_label_repr>>(),
    binding::slot<Py_nb_bool, &refuse_truth_value<kCategoryLabelName>>(),
    binding::slot<Py_tp_iter, &label_iter>(),
    binding::slot<Py_tp_iternext, &label_next>(),
};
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

constinit binding::ClassDescription category_label_class =
    binding::describe_class<CategoryLabelObject>(kCategoryLabelName, kLabelDoc, &kLabelClassBlock);

namespace {
binding::RegisterClass category_label_record(category_label_class);
}  // namespace

}  // namespace bq::python
