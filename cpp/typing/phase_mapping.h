// Typed trees back into the annotated (LaTeX) phase, and the replacement of a typed node's
// recorded type. The map is a structural copy: the same variants, payloads and spans, every
// node with its LaTeX metadata and without its recorded type and evidence; dict entries keep
// their order, absent optional parts stay absent. Types inside expressions (signatures, lambda
// hints) are mapped too, and so are the expressions inside those types, to any depth.
#pragma once

#include "ast/expr.h"
#include "typing/type_terms.h"

namespace bq::typing {

using LatexExpr = ast::AstExpr<ast::LatexPhase>;
using LatexType = ast::Type<ast::LatexPhase>;

// The node's annotated-phase form (the caller keeps the node's own span).
LatexExpr expr_to_annotated(const Expr& expr);
// The same, under the name the subscript and checking rules use.
inline LatexExpr convert_located_expr_phase(const Expr& expr) { return expr_to_annotated(expr); }
// A located node with its span.
ast::ExprRef<ast::LatexPhase> located_expr_to_annotated(const LocatedExpr& expr);

// A type over typed expressions as a type over annotated ones.
LatexType type_to_annotated(const Type& type);
inline LatexType render_type_walk(const Type& type) { return type_to_annotated(type); }

// The parts with metadata of their own.
ast::LiteralValue<ast::LatexPhase> literal_to_annotated(const ast::LiteralValue<Phase>& literal);
ast::Pattern<ast::LatexPhase> lambda_pattern_to_annotated(const ast::Pattern<Phase>& pattern);
ast::SliceSpec<ast::LatexPhase> slice_spec_to_annotated(const ast::SliceSpec<Phase>& spec);
ast::RangeSpec<ast::LatexPhase> range_spec_to_annotated(const ast::RangeSpec<Phase>& spec);

// The node with `type` in place of its recorded type; its evidence and metadata stay.
Expr replace_node_type(Expr node, Type type);
// The node with a whole new annotation.
Expr set_node_type_annotation(Expr node, ast::TypedExt annotation);

}  // namespace bq::typing
