// The branches of the expression walk that live in files of their own: operators and
// primitive calls (operators.cpp), folds, tensor folds and subscript chains (folds.cpp). Each
// receives the node, the environment and the level, as render_latex_expr does.
#pragma once

#include "latex/expressions/expression_to_latex.h"

namespace bq::latex::walk {

using E = LatexBQExpr;

LatexNode render_bin(const E::Bin& bin, const LatexConversionEnv& env, unsigned level);
LatexNode render_call(const E::Call& call, const LatexConversionEnv& env, unsigned level);
LatexNode render_fold(const E::Fold& fold, const LatexConversionEnv& env, unsigned level);
LatexNode render_tensor_fold(const E::TensorFold& fold, const LatexConversionEnv& env,
                             unsigned level);
LatexNode render_subscript(const E::Subscript& subscript, const LatexConversionEnv& env,
                           unsigned level);

// The big-operator name of a reduction in method-call form and mathop form:
// \mathop{\mathtt{name}}.
LatexNode mathop_name(std::string_view name);
// x.\mathop{\mathtt{name}}\left(\mathtt{axis}=\left[axes\right]\right)
LatexNode method_call_reduction(std::string_view name, const E& operand, std::span<const E> axes,
                                const LatexConversionEnv& env);

}  // namespace bq::latex::walk
