// Lambdas, " as " annotations, applications and subscripts: the forms that bind names, embed
// types or have a parenthesisation threshold of their own.
#include "ast/printing/notation.h"
#include "ast/printing/printers.h"

namespace bq::ast {

// The pattern, the hint and the body are printed at the loosest level, as the colons and the
// lambda's own parentheses delimit them. In a tighter context the whole is enclosed, or the body
// would take in what follows: (lambda i: i)(x).
template <class P>
void print_lambda(const typename AstExpr<P>::Lam& lam, const PrintEnv& env, std::string& out) {
  Parens parens(env.precedence != precedence::kLoosest, out);
  out += "lambda ";
  const PrintEnv loose = print_env_with_precedence(env, precedence::kLoosest);
  // A hinted binder is parenthesised so that its colon is not read as the one that starts the
  // body.
  if (lam.type_hint) {
    out += '(';
    print_binder_pattern(lam.pattern->inner, loose, out);
    out += ": ";
    print_type((*lam.type_hint)->inner, loose, out);
    out += ')';
  } else {
    print_binder_pattern(lam.pattern->inner, loose, out);
  }
  out += ": ";
  // Only the body sees the new binder; without the push its bound variables would resolve to an
  // outer name or print as __dangling_.
  print_expr(lam.body->inner, print_env_push_binder(loose, lam.pattern->inner), out);
}

template <class P>
void print_sig(const typename AstExpr<P>::Sig& sig, const PrintEnv& env, std::string& out) {
  // Bare only at kLoosest, as in a call argument or an index: f(x as T).
  Parens parens(env.precedence != precedence::kLoosest, out);
  print_child(sig.body, env, precedence::kAnnotation, out);
  out += " as ";
  print_type(sig.sig->inner, print_env_with_precedence(env, precedence::kAnnotation), out);
}

template <class P>
void print_app(const typename AstExpr<P>::App& app, const PrintEnv& env, std::string& out) {
  // Strictly tighter, so a curried call, its callee printed at kFunction itself, stays f(a)(b).
  Parens parens(env.precedence > precedence::kFunction, out);
  print_child(app.lhs, env, precedence::kFunction, out);
  out += '(';
  print_child(app.rhs, env, precedence::kLoosest, out);
  out += ')';
}

template <class P>
void print_subscript(const typename AstExpr<P>::Subscript& sub, const PrintEnv& env,
                     std::string& out) {
  // Chained subscripts stay bare, x[i][j], while an integer literal as the body encloses itself.
  Parens parens(env.precedence > precedence::kReceiver, out);
  print_child(sub.body, env, precedence::kReceiver, out);
  out += '[';
  bool first = true;
  for (const ExprRef<P>& index : sub.subscripts.inner) {
    if (!first) out += ", ";
    first = false;
    // A tuple index keeps its own parentheses, so x[(a, b)] stays distinct from x[a, b].
    print_child(index, env, precedence::kLoosest, out);
  }
  out += ']';
}

// The templates are defined in this source file, so a phase used elsewhere must be instantiated
// here to link.
#define BQ_INSTANTIATE(Phase)                                                                   \
  template void print_lambda<Phase>(const AstExpr<Phase>::Lam&, const PrintEnv&, std::string&); \
  template void print_sig<Phase>(const AstExpr<Phase>::Sig&, const PrintEnv&, std::string&);    \
  template void print_app<Phase>(const AstExpr<Phase>::App&, const PrintEnv&, std::string&);    \
  template void print_subscript<Phase>(const AstExpr<Phase>::Subscript&, const PrintEnv&,       \
                                       std::string&);
BQ_INSTANTIATE(LatexPhase)
BQ_INSTANTIATE(TypedPhase)
BQ_INSTANTIATE(PlainPhase)
#undef BQ_INSTANTIATE

}  // namespace bq::ast
