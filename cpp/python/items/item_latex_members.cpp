// `_repr_latex_` of Placeholder, DecisionVar and NamedExpr: notebook front ends show an item
// through it as one line of display math. The item's own custom LaTeX stands for its name
// wherever its bounds or definition refer to it.
#include <string>

#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/text_objects.h"
#include "latex/items/item_reprs.h"
#include "python/api_hints.h"
#include "python/items/item_layouts.h"
#include "python/shown_text_scope.h"

namespace bq::python {
namespace {

// Renders an item as LaTeX text through one function template, instantiated for each of the three
// item classes with that class's rendering function. Each instantiation goes into a method table,
// then a method block, and static objects attach the block to a class description defined
// elsewhere. Separate records declare the same methods for the API description.
template <class Object, binding::ClassDescription& Class, auto Body>
PyObject* item_repr_latex(PyObject* self) {
  // Opened before the borrow and kept until the function returns, so the scope covers both the
  // rendering and a refused borrow.
  const ShownTextScope shown(ShownText::Latex, Class.name);  // refined on the engine
  return with_item<Object, Class>(self, [](const auto& item) {
    // Reads the `record` member directly, which these three items have; a category label's payload
    // is itself the record and would not compile here.
    const auto& record = item.record;
    // The environment is built for this item alone, from its own name and custom LaTeX, and lives
    // only for this call.
    std::string text = Body(record, latex::single_item_latex_env(record.name, record.custom_latex));
    return binding::new_text(text);
  });
}

constexpr binding::Signature kPlaceholderReprLatex{"Placeholder._repr_latex_"};
constexpr binding::Signature kDecisionVarReprLatex{"DecisionVar._repr_latex_"};
constexpr binding::Signature kNamedExprReprLatex{"NamedExpr._repr_latex_"};

constexpr binding::MethodDef kPlaceholderLatexMethods[] = {
    binding::method<
        &item_repr_latex<PlaceholderObject, placeholder_class, &latex::placeholder_repr_latex>,
        kPlaceholderReprLatex>(""),
};
constexpr binding::MethodDef kDecisionVarLatexMethods[] = {
    binding::method<
        &item_repr_latex<DecisionVarObject, decision_var_class, &latex::decision_var_repr_latex>,
        kDecisionVarReprLatex>(""),
};
constexpr binding::MethodDef kNamedExprLatexMethods[] = {
    binding::method<
        &item_repr_latex<NamedExprObject, named_expr_class, &latex::named_expr_repr_latex>,
        kNamedExprReprLatex>(""),
};
constexpr binding::MethodBlock kPlaceholderLatexBlock{kPlaceholderLatexMethods, {}, {}};
constexpr binding::MethodBlock kDecisionVarLatexBlock{kDecisionVarLatexMethods, {}, {}};
constexpr binding::MethodBlock kNamedExprLatexBlock{kNamedExprLatexMethods, {}, {}};
// Tables and blocks are constants at namespace scope, so they stay valid for as long as the
// classes they are registered with.
binding::RegisterMethodBlock placeholder_latex_block(placeholder_class, kPlaceholderLatexBlock);
binding::RegisterMethodBlock decision_var_latex_block(decision_var_class, kDecisionVarLatexBlock);
binding::RegisterMethodBlock named_expr_latex_block(named_expr_class, kNamedExprLatexBlock);

constexpr binding::ApiCallable kPlaceholderLatexRecords[] = {
    binding::describe(kPlaceholderReprLatex, hints::kStr)};
constexpr binding::ApiCallable kDecisionVarLatexRecords[] = {
    binding::describe(kDecisionVarReprLatex, hints::kStr)};
constexpr binding::ApiCallable kNamedExprLatexRecords[] = {
    binding::describe(kNamedExprReprLatex, hints::kStr)};
// Adds to the API records the class registers in its own file; a new LaTeX method needs both this
// and a block registration.
binding::RegisterApiMethods placeholder_latex_api(placeholder_class, {}, {},
                                                  kPlaceholderLatexRecords);
binding::RegisterApiMethods decision_var_latex_api(decision_var_class, {}, {},
                                                   kDecisionVarLatexRecords);
binding::RegisterApiMethods named_expr_latex_api(named_expr_class, {}, {}, kNamedExprLatexRecords);

}  // namespace
}  // namespace bq::python
