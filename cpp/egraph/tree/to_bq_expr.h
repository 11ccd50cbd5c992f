// From the expression tree into `BQExpr`: every bound variable becomes a uniquely named `Var`
// (name, suffix from the environment's counter, nonce from its generator), stream operations
// that bind variables become comprehensions simplified by the stream optimisation, and every
// other node becomes its `Call`, `Bin` or own variant. One generic conversion with five
// settings: which tree it reads (typed trees, or the Python form that holds LaTeX metadata),
// which extension it writes, and what it does after each node (record the node's typing fact,
// honour its custom LaTeX, or both):
//
//   instance                  tree    writes   after each node         binders
//   expression_to_bq_expr     typed   plain    typing fact             plain
//   expression_to_bq_expr_2   (the same, for the expressions inside recorded types)
//   expression_to_bq_expr_3   typed   LaTeX    custom LaTeX, fact      LaTeX (set styles)
//   expression_to_bq_expr_4   typed   LaTeX    custom LaTeX            LaTeX
//   expression_to_bq_expr_5   Python  LaTeX    custom LaTeX            LaTeX
//
// The conversion has no error result: every tree the checker produces converts. It takes its
// environment by value (copies are cheap, and share the nonce generator) and works at any
// depth; nothing in its results depends on the values of the nonces drawn.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "ast/expr.h"
#include "ast/type.h"
#include "egraph/conversion_env.h"
#include "egraph/records.h"
#include "egraph/tree/typing_facts.h"
#include "egraph/var_pattern.h"
#include "eqsat/program.h"

namespace bq::model {
struct TotalDictKeyKind;
template <class Kind>
struct KeysSpec;
using TotalDictKeysSpec = KeysSpec<TotalDictKeyKind>;
}  // namespace bq::model

namespace bq::egraph {

using PlainBQExpr = BQExpr<PlainExtension>;
using LatexBQExpr = BQExpr<LatexExtension>;

// ---- expressions ----
PlainBQExpr expression_to_bq_expr(const ast::TypedExpr& e, PlainConversionEnv env,
                                  PlainTypingFacts& facts);
PlainBQExpr expression_to_bq_expr_2(const ast::TypedExpr& e, PlainConversionEnv env,
                                    PlainTypingFacts& facts);
LatexBQExpr expression_to_bq_expr_3(const ast::TypedExpr& e, LatexConversionEnv env,
                                    LatexTypingFacts& facts);
LatexBQExpr expression_to_bq_expr_4(const ast::TypedExpr& e, LatexConversionEnv env);
LatexBQExpr expression_to_bq_expr_5(const ast::LatexExpr& e, LatexConversionEnv env);
// Instances 4 and 5 for a tree whose size written out is small by construction (a term of a
// compact sum: at most three leaves of a few nodes each): it is not measured against the text's
// budget first, which costs a table per call; each node still counts as it is converted.
LatexBQExpr fresh_expression_to_bq_expr_4(const ast::TypedExpr& e, LatexConversionEnv env);
LatexBQExpr fresh_expression_to_bq_expr_5(const ast::LatexExpr& e, LatexConversionEnv env);

// The LaTeX analysis's entry: instance 3 into a fresh table, whose facts come back as the
// `type_of` seed actions (typing_facts.h).
std::pair<LatexBQExpr, std::vector<eqsat::Action>> expression_to_bq_expr_for_latex(
    const ast::Located<ast::TypedExpr>& e, LatexConversionEnv env);

// ---- types (their embedded expressions converted by the matching instance) ----
BQType<PlainExtension> convert_type_annotation(const ast::Type<ast::TypedPhase>& t,
                                               PlainConversionEnv env, PlainTypingFacts& facts);
BQType<LatexExtension> convert_type_annotation_3(const ast::Type<ast::TypedPhase>& t,
                                                 LatexConversionEnv env, LatexTypingFacts& facts);
BQType<LatexExtension> convert_type_annotation_4(const ast::Type<ast::TypedPhase>& t,
                                                 LatexConversionEnv env);
BQType<LatexExtension> convert_type_annotation_5(const ast::Type<ast::LatexPhase>& t,
                                                 LatexConversionEnv env);
// The key type of a dictionary decision variable (its declared key type, converted).
BQType<PlainExtension> convert_dict_key_type(const model::TotalDictKeysSpec& keys,
                                             PlainConversionEnv env, PlainTypingFacts& facts);
// The set of one key component: a range's bound converted, a category label's labels; none
// for literal strings (no engine form).
std::optional<PlainBQExpr> model_key_item_to_bq_expr(const model::TotalDictKeyKind& item,
                                                     const PlainConversionEnv& env,
                                                     PlainTypingFacts& facts);

// ---- binders of stream expressions ----
// A stream expression (`Map`, `Filter`, `FlatMap` over lambdas, a product written as a tuple
// of streams, `ToStream` around these) as a comprehension, optimised; none for any other
// node. The facts handed to each optimisation are those of the comprehension's own parts.
std::optional<Comprehension<PlainExtension>> convert_bound_scope(const ast::TypedExpr& stream,
                                                                 const PlainConversionEnv& env,
                                                                 PlainTypingFacts& facts);
// The conditions under which `pattern` ranges over the elements of `stream`.
std::vector<Condition<PlainExtension>> convert_bound_scope_body(const ast::TypedExpr& stream,
                                                                VarPattern pattern,
                                                                const PlainConversionEnv& env,
                                                                PlainTypingFacts& facts);
std::optional<Comprehension<LatexExtension>> convert_bound_scope_3(const ast::TypedExpr& stream,
                                                                   const LatexConversionEnv& env,
                                                                   LatexTypingFacts& facts);
std::vector<Condition<LatexExtension>> convert_bound_scope_body_3(const ast::TypedExpr& stream,
                                                                  VarPattern pattern,
                                                                  const LatexConversionEnv& env,
                                                                  LatexTypingFacts& facts);
std::optional<Comprehension<LatexExtension>> convert_bound_scope_4(const ast::TypedExpr& stream,
                                                                   const LatexConversionEnv& env);
std::vector<Condition<LatexExtension>> convert_bound_scope_body_4(const ast::TypedExpr& stream,
                                                                  VarPattern pattern,
                                                                  const LatexConversionEnv& env);
std::optional<Comprehension<LatexExtension>> convert_bound_scope_5(const ast::LatexExpr& stream,
                                                                   const LatexConversionEnv& env);
std::vector<Condition<LatexExtension>> convert_bound_scope_body_5(const ast::LatexExpr& stream,
                                                                  VarPattern pattern,
                                                                  const LatexConversionEnv& env);

// The scope of a lambda over a stream: the lambda's pattern bound in a new innermost frame
// (inner), a copy with each of the pattern's names counted once more (outer, where the
// source stream is converted), and the pattern as named variables.
template <class C>
struct OpenedScope {
  VarPattern pattern;
  ConversionEnv<C> outer;
  ConversionEnv<C> inner;
};
template <class C, class P>
OpenedScope<C> open_lambda_scope(const ConversionEnv<C>& env, const ast::Pattern<P>& pattern);

// A binder's pattern as named variables, read against the environment whose innermost frame
// is that binder's: a bound position is its variable there, a free one the global of its name.
// A position the frame does not hold is a broken invariant (internal error).
template <class C, class P>
VarPattern name_binder_pattern(const ast::Pattern<P>& pattern, const ConversionEnv<C>& env);
template <class C, class P>
VarPattern pattern_to_bound_pattern(const ast::Pattern<P>& pattern, const ConversionEnv<C>& env) {
  return name_binder_pattern(pattern, env);
}

// A pattern read as an expression: `Var` nodes and `Tuple`s of them.
template <class X>
BQExpr<X> bound_pattern_to_expr(const VarPattern& pattern);

}  // namespace bq::egraph
