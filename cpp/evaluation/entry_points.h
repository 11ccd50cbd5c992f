// The ways into evaluation: a checked expression lowered into a module of its own and
// evaluated against the names a resolver knows, as a value, a tensor, a value of an expected
// type, a natural number or an arithmetic function of decision variables. A failure carries
// the items of the evaluation steps that failed, innermost first, and the item of the entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "ast/expr.h"
#include "ast/stream_dict.h"
#include "ast/type.h"
#include "containers/delayed_array.h"
#include "containers/delayed_jagged.h"
#include "diagnostics/records/term_refs.h"
#include "evaluation/name_resolver.h"
#include "values/function_repr.h"
#include "values/value.h"

namespace bq::evaluation {

using CheckedExpr = ast::Located<ast::TypedExpr>;
using ast::TypedTypeRef;  // a type without span
class FamilyBodyMemo;

// Lowers into a fresh module and evaluates its root; nothing is kept between calls, but for
// what `memo` keeps when one is given: the module of the expression lowered last through it,
// taken for a next one that differs from it only in its numbers (family_body_memo.h).
values::EvalResult<values::Value> lower_and_evaluate(const SharedNameResolver& resolver,
                                                     const CheckedExpr& expr,
                                                     FamilyBodyMemo* memo = nullptr);

// As lower_and_evaluate, the value read as a tensor (an array of another kind is the
// "Inconsistent types! Expected a tensor" failure); its elements are computed when read.
values::EvalResult<containers::DelayedArray<values::Value>> lower_and_evaluate_array(
    const SharedNameResolver& resolver, const CheckedExpr& expr);

// An array a comparison with a scalar reads element by element: a tensor or a jagged array.
using TensorLike = std::variant<containers::DelayedArray<values::Value>,
                                containers::DelayedJaggedArray<values::Value>>;
// As lower_and_evaluate_array, a jagged array given as it is.
values::EvalResult<TensorLike> lower_and_evaluate_tensor_like(const SharedNameResolver& resolver,
                                                              const CheckedExpr& expr);

// The value, after checking that the type recorded on the expression is `expected` or a
// subtype of it.
values::EvalResult<values::Value> eval_expr_as(const SharedNameResolver& resolver,
                                               const CheckedExpr& expr,
                                               const TypedTypeRef& expected,
                                               FamilyBodyMemo* memo = nullptr);
// A static natural number (shapes, lengths, sizes).
values::EvalResult<std::uint64_t> eval_as_natural(const SharedNameResolver& resolver,
                                                  const CheckedExpr& expr);
// An arithmetic function of decision variables (objectives, constraint sides).
values::EvalResult<values::FunctionRepr> eval_as_function(const SharedNameResolver& resolver,
                                                          const CheckedExpr& expr,
                                                          FamilyBodyMemo* memo = nullptr);
// As eval_as_function, for a single comparison's side: one that the memo's plan reads as records
// (WrittenSidePlan::evaluate) is given in `sum` (held by the memo until it evaluates a side again;
// their function is the side), the function then a number that stands for none. `typed_like`
// is the row's model::SimpleComparison::typed_like (FamilyBodyMemo::expect_row_typed_like).
values::EvalResult<values::FunctionRepr> eval_as_row_side(
    const SharedNameResolver& resolver, const CheckedExpr& expr, FamilyBodyMemo& memo,
    std::optional<std::span<const values::FunctionRepr::SumTerm>>& sum, std::uint64_t typed_like);
// The length one axis of a declared tensor type gives: none for an axis of unknown length
// (absent, or a static natural), the evaluated bound of a range of naturals.
values::EvalResult<std::optional<std::uint64_t>> eval_dimension_expr(
    const SharedNameResolver& resolver, const ast::DimSpec<ast::TypedPhase>& dim);

// The expression as call-stack items hold it: rebuilt from a module of its own (so it reads as
// evaluation shows expressions), at the expression's own span.
diagnostics::LatexExprRef item_expr(const CheckedExpr& expr);

}  // namespace bq::evaluation
