// shape, len_at, with_latex, _repr_latex_ and the custom_latex getter of Expression.
#include <string>
#include <utility>
#include <variant>

#include "ast/build.h"
#include "ast/latex_print.h"
#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "latex/expressions/expression_to_latex.h"
#include "python/api_hints.h"
#include "python/argument_converters.h"
#include "python/expression_object.h"
#include "python/expression_receiver.h"
#include "python/operand_methods_impl.h"
#include "python/shown_text_scope.h"
#include "python_runtime/chunked_text_object.h"

namespace bq::python {
namespace {

using ast::LatexExpr;
using binding::Arguments;
using binding::kOnly;
using binding::kOptional;
using binding::Parameter;
using binding::Signature;

constexpr Parameter kShapeLatex{.name = "latex",
                                .kind = binding::kPositionalOrKeyword,
                                .requirement = kOptional,
                                .hint = &hints::kOptionalStr};
constexpr Signature kShape{"Expression.shape", kOnly<kShapeLatex>};
// `text` stays empty when no LaTeX is given, and build_shape_op then leaves the new node without
// custom LaTeX. The CallSite supplies the span of the new expression.
PyObject* shape_method(PyObject* self, const Arguments<kOnly<kShapeLatex>>& bound) {
  std::optional<std::string> text;
  if (!extract_latex_argument(bound[kShapeLatex], text)) return nullptr;
  CallSite site;
  return wrap_expression(build_shape_op(ast::ShapeOp::shape(), expression_tree(self), text, site));
}

// Takes its parameter list from the shared operand methods, because the implementation bound to it
// below is their len_at template, instantiated for Expression receivers.
constexpr Signature kExpressionLenAt{"Expression.len_at", operand_methods::kLenAtParameters};

// The receiver with its root's custom LaTeX replaced: one new root, the children shared, the
// span kept.
constexpr Parameter kNewLatex{.name = "latex", .hint = &hints::kOptionalStr};
constexpr Signature kWithLatex{"Expression.with_latex", kOnly<kNewLatex>};
// Edits a copy of the root and wraps it as a new expression, so the receiver and other holders of
// its tree see no change.
PyObject* with_latex_method(PyObject* self, const Arguments<kOnly<kNewLatex>>& bound) {
  std::optional<std::string> text;
  if (!extract_latex_argument(bound[kNewLatex], text)) return nullptr;
  const ExpressionTree& tree = expression_tree(self);
  // This has to be a copy: `tree` refers to the receiver's own tree.
  LatexExpr root = tree->inner;
  std::optional<ast::LatexRef> latex;
  // Stays empty for None, and passing the empty optional on is what removes an earlier custom
  // LaTeX.
  if (text) latex = ast::LatexRef(ast::LatexNode{ast::LatexNode::Raw{*text}});
  std::visit(
      [&](auto& node) {
        // Comparison nodes keep their metadata one level down, inside `comparison`; the others
        // hold `ext` directly. The choice is made at compile time for each node type, so a new
        // type with neither member does not compile.
        if constexpr (requires { node.comparison; }) {
          node.comparison.ext = node.comparison.ext.with_custom_latex(latex);
        } else {
          node.ext = node.ext.with_custom_latex(latex);
        }
      },
      root.node);
  // Reuses the receiver's span where shape_method takes the call's, so the copy still points at
  // the source of the original expression.
  return wrap_expression(ast::located_expr(std::move(root), tree->src_span));
}

PyObject* custom_latex_getter(PyObject* self) {
  const std::optional<ast::LatexRef>& latex = expression_tree(self)->inner.ext().custom_latex();
  if (!latex) Py_RETURN_NONE;
  // The text is a local that Python copies into a new str. The bytes are decoded as UTF-8, and the
  // explicit size keeps any embedded null character.
  const std::string text = ast::latex_node_text(**latex);
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// Notebook front ends call this to display an expression: "$$", the expression, "$$", under
// an environment without items (only the LaTeX the nodes carry themselves is used).
constexpr Signature kReprLatex{"Expression._repr_latex_"};
// The scope object has to exist while the LaTeX is produced, so it is declared first; the return
// value is computed before it is destroyed.
PyObject* repr_latex_method(PyObject* self) {
  const ShownTextScope shown(ShownText::Latex, "Expression");  // refined on the engine
  return new_chunked_text(latex::expression_latex_text(expression_tree(self)->inner));
}

constexpr binding::MethodDef kLatexMethods[] = {
    binding::method<&shape_method, kShape>(
        "The shape of this expression, as an opaque expression.\n\n"
        "`latex` gives the LaTeX text it renders as."),
    binding::method<&operand_methods::len_at<ExpressionReceiver>, kExpressionLenAt>(
        "The length of this expression along `axis`, as an opaque expression.\n\n"
        "Typical use: `N = W.len_at(0)` to size new objects after existing data."),
    binding::method<&with_latex_method, kWithLatex>(
        "A copy of this expression that renders as the LaTeX text `latex` (`None` removes it)."),
    binding::method<&repr_latex_method, kReprLatex>(""),
};
constexpr binding::GetterDef kLatexGetters[] = {
    binding::getter<&custom_latex_getter>(
        "custom_latex", "The custom latex representation of this expression, if defined."),
};
constexpr binding::MethodBlock kLatexMembersBlock{kLatexMethods, kLatexGetters, {}};
// Attaches these members to expression_class, which is defined elsewhere; the third, empty list of
// the block is the slots.
binding::RegisterMethodBlock latex_members_record(expression_class, kLatexMembersBlock);

constexpr binding::ApiMember kLatexGetterRecords[] = {{"custom_latex", &hints::kOptionalStr}};
// Describes for the stubs the same signatures that kLatexMethods binds at run time. A new method
// needs an entry in both tables, or the two disagree.
constexpr binding::ApiCallable kLatexMethodRecords[] = {
    binding::describe(kReprLatex, hints::kStr),
    binding::describe(kWithLatex, hints::kExpression),
    binding::describe(kShape, hints::kExpression),
    binding::describe(kExpressionLenAt, hints::kExpression),
};
binding::RegisterApiMethods latex_members_api(expression_class, kLatexGetterRecords, {},
                                              kLatexMethodRecords);

}  // namespace

// On failure the pending Python error also gets a note about the argument, so callers only have to
// return nullptr.
bool extract_latex_argument(binding::Argument latex, std::optional<std::string>& text) {
  if (extract_optional_text(latex.object(), text)) return true;
  binding::note_while_processing(latex);
  return false;
}

// Builds the node for any shape operation; shape_method passes ShapeOp::shape().
ExpressionTree build_shape_op(ast::ShapeOp op, ExpressionTree operand,
                              const std::optional<std::string>& latex, CallSite& site) {
  ast::LaTeXMetadata ext;
  if (latex) {
    ext = ext.with_custom_latex(ast::LatexRef(ast::LatexNode{ast::LatexNode::Raw{*latex}}));
  }
  // The operator is located without a span of its own; only the whole expression gets the span of
  // the call.
  LatexExpr node =
      LatexExpr::OverloadedShapeOp{ast::located(std::move(op)), std::move(operand), std::move(ext)};
  return ast::located_expr(std::move(node), site.span());
}

}  // namespace bq::python
