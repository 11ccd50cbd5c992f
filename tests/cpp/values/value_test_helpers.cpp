/*
 * Builds small values, streams, jagged arrays and stream dictionaries for tests, and turns values
 * and errors back into short text that a test can compare. The builders nest: a list of values
 * becomes a delayed array, then a stream form, then a stream value. The readers go the other way,
 * with text() calling itself for tuple items and message() for errors.
 */
#include "value_test_helpers.h"

namespace bq::values::test {

Value I(std::int64_t i) { return integer_value(i); }

Value F(double f) { return float_value(f); }

Value S(std::string s) { return string_value(std::move(s)); }

// The error is carried inside an ordinary value, so it can sit among the items of an array or a
// stream and surface when that item is read.
Value failing(std::string message) {
  return error_value(eval_error(diagnostics::CompilerErrorMessage{
      diagnostics::CompilerErrorMessage::Impossible{std::move(message)}}));
}

containers::DelayedArray<Value> array(std::vector<Value> items) {
  return containers::from_vec(std::move(items));
}

StreamForm items_form(std::vector<Value> items) {
  return StreamForm{StreamForm::FromTensor{array(std::move(items))}};
}

std::shared_ptr<const StreamForm> boxed(StreamForm form) {
  return std::make_shared<const StreamForm>(std::move(form));
}

Value stream_of(std::vector<Value> items) { return stream_value(items_form(std::move(items))); }

// Each row first becomes a jagged array of its own leaves, then the rows are joined one level up:
// {{1, 2}, {3}} gives two rows of lengths 2 and 1.
containers::DelayedJaggedArray<Value> jagged(std::vector<std::vector<std::int64_t>> rows) {
  std::vector<containers::DelayedJaggedArray<Value>> parts;
  for (const auto& row : rows) {
    std::vector<Value> leaves;
    for (std::int64_t i : row) leaves.push_back(I(i));
    parts.push_back(containers::jagged_from_values(std::move(leaves)));
  }
  // The rows must be ones that jagged_from_rows accepts, because its result is dereferenced
  // directly.
  return *containers::jagged_from_rows(std::move(parts));
}

Value unknown(std::uint64_t level) { return neutral_value(NeutralTerm{NeutralTerm::Var{level}}); }

std::string message(const EvalError& e) {
  std::string m = diagnostics::compiler_error_message(*e.error);
  // Without a newline, find gives npos and substr returns the whole message.
  return m.substr(0, m.find('\n'));
}

std::string text(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Constant: {
      std::string out;
      numbers::fmt_number(out, v.as<Constant>().number);
      return v.as<Constant>().number.is_integer() ? out : out + "f";
    }
    case Value::Kind::Bool:
      return v.as<Bool>().value ? "true" : "false";
    case Value::Kind::String:
      return v.as<String>().text;
    case Value::Kind::Tuple: {
      std::string out = "(";
      const auto& items = v.as<Tuple>().items;
      // The separator goes before each item but the first, so no items give "()", one gives "(1)"
      // and two give "(1, 2)".
      for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + text(items[i]);
      return out + ")";
    }
    case Value::Kind::Function:
      return support::debug_string(v.as<Function>().repr);
    case Value::Kind::Error:
      return "error: " + message(*v.as<Error>().error);
    // The remaining kinds give just their name, so two streams with different items read the same
    // here; a test that cares must read the items itself.
    default:
      return value_kind_name(v);
  }
}

ast::TypedTypeRef natural_type() {
  return ast::TypedTypeRef(typing::scalar(ast::Stage::Static, ast::ScalarKind::Natural));
}

ast::ToStreamDict stream_dict() { return ast::ToStreamDict::Stream{natural_type()}; }

ast::ToStreamDict natural_dict() { return ast::ToStreamDict::FromNatural{}; }

// The shape is left empty; array_spec builds specs with a chosen number of axes.
ast::ToStreamDict tensor_dict() {
  return ast::ToStreamDict::TensorLike{ast::TensorLikeSpec{ast::TensorSpec<ast::TypedPhase>{
                                           {},
                                           ast::located_type<ast::TypedPhase>(typing::scalar(
                                               ast::Stage::Static, ast::ScalarKind::Natural))}},
                                       natural_type()};
}

ast::ToStreamDict jagged_dict() {
  return ast::ToStreamDict::TensorLike{ast::TensorLikeSpec{ast::JaggedSpec<ast::TypedPhase>{
                                           {},
                                           ast::located_type<ast::TypedPhase>(typing::scalar(
                                               ast::Stage::Static, ast::ScalarKind::Natural))}},
                                       natural_type()};
}

// Both forms get the same shape and element and differ just in the spec type. With axes = 2 the
// shape holds two inferred entries, with 0 it is empty.
ast::TensorLikeSpec array_spec(std::size_t axes, bool jagged) {
  std::vector<ast::DimSpec<ast::TypedPhase>> shape(
      axes, ast::DimSpec<ast::TypedPhase>::inferred_from_data());
  auto element = ast::located_type<ast::TypedPhase>(
      typing::scalar(ast::Stage::Static, ast::ScalarKind::Natural));
  if (jagged) return ast::TensorLikeSpec{ast::JaggedSpec<ast::TypedPhase>{shape, element}};
  return ast::TensorLikeSpec{ast::TensorSpec<ast::TypedPhase>{shape, element}};
}

ast::ToStreamDict dict_dict() { return ast::ToStreamDict::Dict{natural_type(), natural_type()}; }

}  // namespace bq::values::test
