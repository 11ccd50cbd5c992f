#include "values/value.h"

#include <vector>

#include "support/internal_error.h"

namespace bq::values {

EvalError eval_error(diagnostics::CompilerErrorMessage message) {
  return EvalError::wrap(std::move(message));
}

EvalError clone_eval_error(const EvalError& error) {
  EvalError out = EvalError::wrap(*error.error);
  out.call_stack = error.call_stack;
  return out;
}

EvalError conversion_error(ast::ConversionError error) {
  return eval_error({diagnostics::CompilerErrorMessage::ConversionError{std::move(error)}});
}

EvalError conversion_error(std::string from, std::string to) {
  return conversion_error(ast::ConversionError{
      ast::ConversionError::CouldNotConvertValue{std::move(from), std::move(to)}});
}

Value Lam::operator()(Value argument) const { return fn->call(std::move(argument)); }

Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;

namespace {

// The values being torn down on this thread, while an outermost dying tuple or neutral term
// drains them; the pointer is trivially destructible, so it stays readable for values that die
// at thread exit.
thread_local std::vector<Value>* drop_queue = nullptr;

// Values nested as deep as a Python loop builds them die without recursion: a dying tuple or
// term moves its parts onto the queue (`queue_parts(queue)`), which the outermost one drains
// one value at a time, each dying value queueing its own parts.
template <class F>
void drop_iteratively(F&& queue_parts) {
  if (drop_queue != nullptr) {
    queue_parts(*drop_queue);
    return;
  }
  std::vector<Value> queue;
  drop_queue = &queue;
  queue_parts(queue);
  while (!queue.empty()) {
    Value dying = std::move(queue.back());
    queue.pop_back();
  }
  drop_queue = nullptr;
}

struct PartMover {
  std::vector<Value>& queue;

  void move(Value& v) { queue.push_back(std::move(v)); }
  void move(NeutralBox& box) {
    if (box) queue.push_back(Value(values::Neutral{std::move(box)}));
  }
  void move(NeutralPair& pair) {
    std::visit(
        [&](auto& side) {
          move(side.left);
          move(side.right);
        },
        pair.node);
  }
  template <class T>
  void operator()(T& t) {
    if constexpr (requires { t.operand; }) move(t.operand);
    if constexpr (requires { t.operands; }) move(t.operands);
    if constexpr (requires { t.function; }) move(t.function);
    if constexpr (requires { t.argument; }) move(t.argument);
    if constexpr (requires { t.left; }) {
      move(t.left);
      move(t.right);
    }
    if constexpr (requires { t.receiver; }) {
      move(t.receiver);
      for (Value& index : t.indices) move(index);
    }
  }
};

}  // namespace

Value::~Value() {
  auto* tuple = std::get_if<values::Tuple>(&node_);
  if (tuple == nullptr || tuple->items.empty()) return;
  drop_iteratively([&](std::vector<Value>& queue) {
    for (Value& item : tuple->items) queue.push_back(std::move(item));
  });
}

NeutralTerm::~NeutralTerm() {
  if (std::holds_alternative<Var>(node)) return;
  drop_iteratively([&](std::vector<Value>& queue) { std::visit(PartMover{queue}, node); });
}

Value integer_value(std::int64_t i) { return Constant{numbers::Number::integer(i)}; }
Value float_value(double f) { return Constant{numbers::Number::floating(f)}; }
Value number_value(numbers::Number n) { return Constant{n}; }
Value bool_value(bool b) { return Bool{b}; }
Value string_value(std::string s) { return String{std::move(s)}; }
Value tuple_value(std::vector<Value> items) { return Tuple{std::move(items)}; }
Value function_value(FunctionRepr f) { return Function(std::move(f)); }
Value comparison_value(ast::ComparisonOp op, Value lhs, Value rhs) {
  return Comparison{op, std::make_shared<const Value>(std::move(lhs)),
                    std::make_shared<const Value>(std::move(rhs))};
}
Value slice_value(std::optional<Value> start, std::optional<Value> stop,
                  std::optional<Value> step) {
  return Slice{std::make_shared<const SliceParts>(
      SliceParts{std::move(start), std::move(stop), std::move(step)})};
}
Value option_value(std::optional<Value> value) {
  return Option{std::make_shared<const std::optional<Value>>(std::move(value))};
}
Value stream_value(StreamForm form) {
  return Stream{std::make_shared<const StreamForm>(std::move(form))};
}
Value neutral_value(NeutralTerm term) {
  return Neutral{std::make_shared<const NeutralTerm>(std::move(term))};
}
Value error_value(EvalError error) {
  return Error{std::make_shared<const EvalError>(std::move(error))};
}
Value tensor_value(containers::DelayedArray<Value> array) { return Tensor{std::move(array)}; }
Value jagged_value(containers::DelayedJaggedArray<Value> array) {
  return JaggedArray{std::move(array)};
}
Value dict_value(containers::DelayedDict<Value> dict) { return Dict{std::move(dict)}; }

std::string value_kind_name(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Constant:
      return std::string(numbers::number_kind_name(v.as<Constant>().number));
    case Value::Kind::Bool:
      return "boolean";
    case Value::Kind::Lam:
      return "lambda";
    case Value::Kind::String:
      return "string";
    case Value::Kind::Tuple:
      return "tuple";
    case Value::Kind::Dict:
      return "dict";
    case Value::Kind::Comparison:
      return "comparison";
    case Value::Kind::Tensor:
      return "tensor";
    case Value::Kind::JaggedArray:
      return "jagged array";
    case Value::Kind::Function:
      return "function of decision variable";
    case Value::Kind::Slice:
      return "slice";
    case Value::Kind::Stream:
      return "stream";
    case Value::Kind::Option:
      return "option";
    case Value::Kind::Neutral:
      return neutral_kind_name(*v.as<Neutral>().term);
    case Value::Kind::Error:
      return "error";
  }
  support::throw_internal_error("value kind out of range");
}

std::string neutral_kind_name(const NeutralTerm& term) {
  static constexpr std::string_view kTexts[] = {
      "",  // Var: formatted below
      "function application",
      "<neutral shape op>",
      "<neutral unary numeric op>",
      "logical expression",
      "arithmetic function",
      "logical operation",
      "stream operation",
      "comparison",
      "numeric fold",
      "tensor fold",
      "map operation",
      "tensor",  // Roll
      "stream",  // Filter
      "stream",  // FlatMap
      "tensor",  // Rows
      "stream",  // Indices
      "stream",  // Enumerate
      "tensor",  // NDEnumerate
      "subscript",
      "stream",  // Stream
      "stream",  // Unique
      "dict operation",
  };
  static_assert(std::size(kTexts) == std::variant_size_v<NeutralTerm::Node>);
  if (const auto* var = std::get_if<NeutralTerm::Var>(&term.node))
    return "quoted var(" + std::to_string(var->level) + ")";
  return std::string(kTexts[term.node.index()]);
}

std::optional<NeutralPair> neutral_pair(const Value& lhs, const Value& rhs) {
  const bool left = lhs.is<Neutral>();
  const bool right = rhs.is<Neutral>();
  if (left && right)
    return NeutralPair{NeutralPair::NeutralBoth{lhs.as<Neutral>().term, rhs.as<Neutral>().term}};
  if (left) return NeutralPair{NeutralPair::NeutralLeft{lhs.as<Neutral>().term, rhs}};
  if (right) return NeutralPair{NeutralPair::NeutralRight{lhs, rhs.as<Neutral>().term}};
  return std::nullopt;
}

}  // namespace bq::values
