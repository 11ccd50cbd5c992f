/*
 * Supplies the small model shared by the evaluation tests, with builders for expression trees and
 * text forms of values and errors to compare. A tree is typed by `checked` against `model_env` and
 * then evaluated against a `MapResolver`. The two sides meet only through names, so a test can
 * change a held value without touching its type, or use a name that types but has no value. The
 * resolver also counts value lookups, which lets a test prove that an operand was never read.
 */
#include "eval_fixtures.h"

namespace bq::evaluation::testing {

values::EvalResult<Value> MapResolver::lookup_compiled_value(support::Symbol name) const {
  const std::string text(name.text());
  // Counted before the search, so a lookup that fails is counted too; a name seen for the first
  // time starts from zero.
  ++lookups[text];
  auto it = values.find(text);
  if (it == values.end())
    return std::unexpected(values::eval_error(
        {diagnostics::CompilerErrorMessage::NamespaceError{diagnostics::NamespaceErrorMessage{
            diagnostics::NamespaceErrorMessage::UndefinedParameter{name, {}, {}, {}, {}}}}}));
  return it->second;
}

std::expected<model::SharedLabelValues, values::EvalError> MapResolver::lookup_category_label(
    support::Symbol name) const {
  auto it = labels.find(std::string(name.text()));
  if (it == labels.end())
    return std::unexpected(values::eval_error(
        {diagnostics::CompilerErrorMessage::NamespaceError{diagnostics::NamespaceErrorMessage{
            diagnostics::NamespaceErrorMessage::UndefinedCategoryLabel{name, {}}}}}));
  // Built anew on each call from the stored items. A label with no items gives an empty set,
  // whereas an unknown label is an error.
  auto set = std::make_shared<model::CategoryLabelValues>();
  for (const auto& item : it->second) set->insert(item);
  return set;
}

Value float_array(std::vector<double> items) {
  std::vector<Value> out;
  for (double f : items) out.push_back(values::float_value(f));
  return values::tensor_value(containers::from_vec(std::move(out)));
}

Value int_array(std::vector<std::int64_t> items) {
  std::vector<Value> out;
  for (std::int64_t i : items) out.push_back(values::integer_value(i));
  return values::tensor_value(containers::from_vec(std::move(out)));
}

// Element `i` is the decision variable `first + i`: a family from 10 of length 3 holds the
// variables 10, 11 and 12. `first` is captured by value because the producer can run after this
// function has returned.
Value variable_family(std::uint64_t first, std::size_t len) {
  return values::tensor_value(containers::DelayedArray<Value>(
      containers::Dims{len}, containers::array_producer<Value>([first](containers::Index i) {
        return values::function_value(values::FunctionRepr::dec_var(first + i[0]));
      })));
}

// Returns a new resolver each time, so a test may change its values freely. `x` and `y` are the
// variables 0 and 1 and `v` starts at 10, which keeps the ids apart. `c` has three elements, and
// tests rely on 5 and 7 being out of its range.
std::shared_ptr<MapResolver> model_resolver() {
  auto r = std::make_shared<MapResolver>();
  r->values.emplace("x", values::function_value(values::FunctionRepr::dec_var(0)));
  r->values.emplace("y", values::function_value(values::FunctionRepr::dec_var(1)));
  r->values.emplace("n", values::integer_value(3));
  r->values.emplace("m", values::integer_value(4));
  r->values.emplace("pos", values::integer_value(2));
  r->values.emplace("c", float_array({1.5, 2.0, 4.0}));
  r->values.emplace("v", variable_family(10, 3));
  return r;
}

typing::TypingEnv model_env() {
  typing::TypingEnv env;
  const auto dynamic_float = typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float);
  const auto static_float = typing::scalar(ast::Stage::Static, ast::ScalarKind::Float);
  env.declare(name("x"), dynamic_float);
  env.declare(name("y"), dynamic_float);
  // `bad` has no entry in `model_resolver`: it exists to type as a natural and then fail when it
  // is looked up.
  declare_naturals(env, {"n", "m", "pos", "bad"});
  env.declare(name("c"), array_of({u(typing::static_natural())}, static_float));
  env.declare(name("v"), array_of({u(typing::static_natural())}, dynamic_float));
  return env;
}

// Names a test declares in its own environment are not seen here, as a fresh `model_env` is used;
// such tests call `infer_type` themselves.
typing::ExprRef checked(const LRef& expr) {
  typing::TypingEnv env = model_env();
  auto result = typing::infer_type(env, expr);
  auto* ok = std::get_if<typing::ExprRef>(&result);
  // With no typed tree to return, the function throws, and the test framework reports the
  // exception as a failure of the running test.
  if (ok == nullptr) throw std::runtime_error("the test tree does not type: " + message_of(result));
  return std::move(*ok);
}

// The span given is that of the whole expression, which call-stack items report.
LRef bin(ast::BinaryNumericOp o, LRef lhs, LRef rhs, ast::SrcSpan span) {
  return e(ast::build::overloaded_binary_numeric(ast::located(o), std::move(lhs), std::move(rhs)),
           std::move(span));
}

LRef add(LRef lhs, LRef rhs, ast::SrcSpan span) {
  return bin(ast::BinaryNumericOp::Add, std::move(lhs), std::move(rhs), std::move(span));
}

LRef mul(LRef lhs, LRef rhs, ast::SrcSpan span) {
  return bin(ast::BinaryNumericOp::Mul, std::move(lhs), std::move(rhs), std::move(span));
}

LRef minus(LRef lhs, LRef rhs) {
  return bin(ast::BinaryNumericOp::Sub, std::move(lhs), std::move(rhs));
}

LRef divide(LRef lhs, LRef rhs) {
  return bin(ast::BinaryNumericOp::Div, std::move(lhs), std::move(rhs));
}

// Subscripting, not subtraction, which is `minus`: `c` with the single subscript 5 reads as
// `c[5]`.
LRef sub(LRef body, std::vector<LRef> subscripts, ast::SrcSpan span) {
  return e(ast::build::subscript(std::move(body), ast::located(ast::SubscriptItems<ast::LatexPhase>(
                                                      std::move(subscripts)))),
           std::move(span));
}

LRef fold(ast::OverloadedFoldOp op, LRef operand) {
  return e(ast::build::overloaded_numeric_fold(ast::located(op), std::move(operand)));
}

LRef map_over(LRef func, LRef collection) {
  return e(ast::build::map(std::move(func), std::move(collection)));
}

LRef boolean(bool b) {
  ast::LiteralValue<LP> value = ast::LiteralValue<LP>::Bool{ast::located(b), {}};
  return e(L::Literal{ast::located(std::move(value)), {}});
}

LRef logical(ast::BinaryLogicalOp op, LRef lhs, LRef rhs) {
  return e(ast::build::overloaded_binary_logical(ast::located(op), std::move(lhs), std::move(rhs)));
}

// A failure is recorded and a false boolean returned in its place, so the caller goes on and its
// comparison may fail as well.
Value eval_ok(const SharedNameResolver& resolver, const LRef& expr) {
  auto r = lower_and_evaluate(resolver, *checked(expr));
  if (!r) {
    ADD_FAILURE() << "evaluation failed: " << diagnostics::compiler_error_message(*r.error().error);
    return values::bool_value(false);
  }
  return std::move(*r);
}

std::string debug_of(const Value& v) { return values::value_debug_text(v); }

// Gives the text of the error alone; the call stack is read separately through `item_texts`.
std::string message(const values::EvalError& error) {
  return diagnostics::compiler_error_message(*error.error);
}

// Keeps the order of the call stack, so the innermost expression comes first.
std::vector<std::string> item_texts(const values::EvalError& error) {
  std::vector<std::string> texts;
  for (const auto& item : error.call_stack.items)
    texts.push_back(diagnostics::compiler_item_text(item));
  return texts;
}

}  // namespace bq::evaluation::testing
