#include "typing/inference/failure.h"

#include <span>
#include <utility>

#include "ast/binding.h"
#include "diagnostics/term_text.h"

namespace bq::typing {

PendingArgs::~PendingArgs() {
  std::shared_ptr<const Node> node = std::move(head_);
  while (node && node.use_count() == 1) {
    std::shared_ptr<const Node> next = std::move(node->next);
    node = std::move(next);
  }
}

PendingArgs PendingArgs::push(SharedType type) const {
  const std::size_t length = size() + 1;
  return PendingArgs(std::make_shared<const Node>(Node{std::move(type), head_, length}));
}

std::vector<diag::TypeRef> PendingArgs::to_refs() const {
  std::vector<diag::TypeRef> refs;
  refs.reserve(size());
  for (const Node* n = head_.get(); n != nullptr; n = n->next.get()) refs.push_back(type_ref(n->type));
  return refs;
}

TypingError wrap_type_error_with_call_stack(diag::TypeErrorMessage error) {
  return TypingError::wrap(std::move(error));
}

void raise_type_error(diag::TypeErrorMessage error) {
  throw TypingFailure{wrap_type_error_with_call_stack(std::move(error))};
}

namespace {

// The free variables standing for one open binder's variables, in the given phase.
template <class P>
std::vector<ast::ExprRef<P>> fresh_name_nodes(const TypingEnv& env,
                                              const std::vector<support::Symbol>& names) {
  std::vector<ast::ExprRef<P>> nodes;
  nodes.reserve(names.size());
  for (support::Symbol name : names) {
    if constexpr (std::is_same_v<P, ast::LatexPhase>) {
      nodes.push_back(ast::located_expr<P>(typename ast::AstExpr<P>::FVar{name, ast::LaTeXMetadata{}}));
    } else {
      const SharedType* type = env.lookup(name);
      SharedType shared = type ? *type : SharedType(bottom_type());
      nodes.push_back(ast::located_expr<P>(
          typename ast::AstExpr<P>::FVar{name, ast::TypedExt{ast::WithType{shared, {}}}}));
    }
  }
  return nodes;
}

// Bound variables of open binder i (innermost last) have binder index size-1-i outside any
// inner lambda; instantiation leaves other indices unchanged, so one pass per binder works.
template <class P>
ast::ExprRef<P> open_all(const TypingEnv& env, const ast::ExprRef<P>& expr) {
  if (env.open_binders.empty()) return expr;
  ast::ExprRef<P> current = expr;
  const std::size_t k = env.open_binders.size();
  for (std::size_t depth = 0; depth < k; ++depth) {
    const auto nodes = fresh_name_nodes<P>(env, env.open_binders[k - 1 - depth]);
    current = ast::instantiate_bound_vars<P>(*current, depth,
                                             std::span<const ast::ExprRef<P>>(nodes));
  }
  return current;
}

}  // namespace

LatexExprRef opened_for_display(const TypingEnv& env, const LatexExprRef& expr) {
  return open_all<ast::LatexPhase>(env, expr);
}
ExprRef opened_for_display(const TypingEnv& env, const ExprRef& expr) {
  return open_all<ast::TypedPhase>(env, expr);
}

void push_infer_frame(TypingError& error, const TypingEnv& env, const LatexExprRef& expr,
                      const PendingArgs& args) {
  error.push_item(diag::TypingFrame{
      diag::TypingFrame::Infer{opened_for_display(env, expr).shared(), args.to_refs()}});
}

void push_check_frame(TypingError& error, const TypingEnv& env, const LatexExprRef& expr,
                      const TypeRef& expected) {
  error.push_item(diag::TypingFrame{
      diag::TypingFrame::Check{opened_for_display(env, expr).shared(), expected.shared()}});
}

void push_convert_type_frame(TypingError& error, const LatexTypeRef& declared) {
  error.push_item(diag::TypingFrame{diag::TypingFrame::ConvertType{declared.shared()}});
}

void push_infer_arrow_frame(TypingError& error, const TypingEnv& env, const LatexExprRef& expr,
                            const TypeRef& domain) {
  error.push_item(diag::TypingFrame{
      diag::TypingFrame::InferArrow{opened_for_display(env, expr).shared(), domain.shared()}});
}

diag::MismatchedTerm boxed_expression_text(const TypingEnv& env, const ExprRef& expr) {
  return diag::MismatchedTerm{diag::expr_text(opened_for_display(env, expr)->inner), expr->src_span};
}

diag::MismatchedTerm element_ref_to_string(const TypingEnv& env, const LatexExprRef& expr) {
  return diag::MismatchedTerm{diag::expr_text(opened_for_display(env, expr)->inner), expr->src_span};
}

diag::MismatchedTerm boxed_text_with_span(std::string text, ast::SrcSpan span) {
  return diag::MismatchedTerm{std::move(text), std::move(span)};
}

diag::TypeRef type_ref(const Type& type) { return diag::TypeRef(std::make_shared<const Type>(type)); }
diag::TypeRef type_ref(const SharedType& type) { return diag::TypeRef(type.shared()); }
diag::LocatedTypeRef located_type_ref(const TypeRef& type) {
  return diag::LocatedTypeRef(type.shared());
}

diag::TypeErrorMessage type_mismatch(std::string expected, std::string actual,
                                     std::optional<diag::MismatchedTerm> term, ast::SrcSpan loc) {
  return diag::TypeErrorMessage{diag::TypeErrorMessage::TypeMismatch{
      std::move(expected), std::move(actual), std::move(term), std::move(loc)}};
}

std::string expression_of_type_text(const Type& type) {
  return "an expression of type `" + diag::type_text(type) + "`";
}

}  // namespace bq::typing
