// Checked trees and a resolver of named values for the evaluator tests. The names the typing
// environment declares: `x` a dynamic float (decision variable 0), `y` a dynamic float
// (decision variable 1), `n` and `m` static naturals, `c` an array of static floats, `v` an
// array of dynamic floats (the decision variables 10, 11, ...), `bad` a static natural whose
// lookup fails.
// (The bodies are compiled once, in eval_fixtures.cpp.)
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../typing/latex_trees.h"
#include "compiler_ir/eval_steps.h"
#include "containers/delayed_array.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/namespace_error.h"
#include "evaluation/entry_points.h"
#include "typing/inference/typing.h"
#include "typing/inference/typing_env.h"
#include "typing/type_terms.h"
#include "values/function_arith.h"
#include "values/value_debug.h"

namespace bq::evaluation::testing {

using namespace typing::testing_latex;
using values::Value;

// Names to values; every lookup is counted, an unknown name fails as the compiler's would.
class MapResolver final : public NameResolver {
 public:
  std::map<std::string, Value> values;
  std::map<std::string, std::vector<containers::SubscriptItem>> labels;
  mutable std::map<std::string, int> lookups;

  values::EvalResult<Value> lookup_compiled_value(support::Symbol name) const override;
  std::expected<model::SharedLabelValues, values::EvalError> lookup_category_label(
      support::Symbol name) const override;
};

Value float_array(std::vector<double> items);
Value int_array(std::vector<std::int64_t> items);
// Decision variables first, first + 1, ... as a one-axis array of `len` functions.
Value variable_family(std::uint64_t first, std::size_t len);

std::shared_ptr<MapResolver> model_resolver();

typing::TypingEnv model_env();

typing::ExprRef checked(const LRef& expr);

LRef bin(ast::BinaryNumericOp o, LRef lhs, LRef rhs, ast::SrcSpan span = {});
LRef add(LRef lhs, LRef rhs, ast::SrcSpan span = {});
LRef mul(LRef lhs, LRef rhs, ast::SrcSpan span = {});
LRef minus(LRef lhs, LRef rhs);
LRef divide(LRef lhs, LRef rhs);
LRef sub(LRef body, std::vector<LRef> subscripts, ast::SrcSpan span = {});
LRef fold(ast::OverloadedFoldOp op, LRef operand);
LRef map_over(LRef func, LRef collection);
LRef boolean(bool b);
LRef logical(ast::BinaryLogicalOp op, LRef lhs, LRef rhs);

// The value of a checked tree, or the test fails.
Value eval_ok(const SharedNameResolver& resolver, const LRef& expr);
std::string debug_of(const Value& v);

std::string message(const values::EvalError& error);
std::vector<std::string> item_texts(const values::EvalError& error);

}  // namespace bq::evaluation::testing
