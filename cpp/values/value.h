// The evaluated value: what an expression becomes against instance data. Fifteen kinds, in a
// fixed order (the order their kind texts and debug forms follow).
//
// Values are copyable. Containers hold shared immutable producers, so copying one shares them;
// the deferred parts (comparison sides, slice, option, stream form, neutral term, error) are
// immutable once built and shared between copies; a function of decision variables is cloned
// on copy and moved where the operations consume it.
//
// Errors raised inside a lazy producer travel as an `Error` value (producers have no error
// channel); an operand that depends on a variable unknown during this evaluation is a
// `Neutral` value recording the operation instead of computing it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ast/leaf.h"
#include "ast/operators.h"
#include "containers/delayed_array.h"
#include "containers/delayed_dict.h"
#include "containers/delayed_jagged.h"
#include "containers/element_stream.h"
#include "diagnostics/records/declarations.h"
#include "numbers/number.h"
#include "support/interner.h"
#include "values/function_repr.h"

// Only named here (behind a pointer, in declarations): their headers (the typed expression
// tree) would weigh on every file that includes this one.
namespace bq::ast {
struct ConversionError;
struct ToStreamDict;
}  // namespace bq::ast

namespace bq::values {

class Value;
struct NeutralTerm;
struct StreamForm;

// The error an evaluation step raises: a compiler error with the steps it passed through.
using EvalError = diagnostics::CompilerError;
template <class T>
using EvalResult = std::expected<T, EvalError>;

// A fresh error (empty call stack) of a compiler error message.
EvalError eval_error(diagnostics::CompilerErrorMessage message);
EvalError clone_eval_error(const EvalError& error);
// A fresh conversion error (TE 500): "Could not convert value from {from} to {to}".
EvalError conversion_error(std::string from, std::string to);
EvalError conversion_error(ast::ConversionError error);

// The closure of a lambda value: takes its argument and returns the result, an `Error` value
// when evaluating the body fails.
class LamFn {
 public:
  virtual ~LamFn() = default;
  virtual Value call(Value argument) const = 0;
};

struct Lam {
  std::shared_ptr<const LamFn> fn;
  // The name the debug form shows for the parameter ("x" when absent).
  std::optional<support::Symbol> hint;
  // Carried along for the evaluator that built the lambda.
  std::uint32_t word = 0;

  Value operator()(Value argument) const;
};

// A lambda from a plain callable `Value(Value)`.
template <class F>
Lam make_lam(F f, std::optional<support::Symbol> hint = std::nullopt, std::uint32_t word = 0);

struct Constant {
  numbers::Number number;
};
struct Bool {
  bool value = false;
};
struct String {
  std::string text;
};
struct Tuple {
  std::vector<Value> items;
};
struct Dict {
  containers::DelayedDict<Value> dict;
};
struct Comparison {
  ast::ComparisonOp op{};
  std::shared_ptr<const Value> lhs;
  std::shared_ptr<const Value> rhs;
};
struct Tensor {
  containers::DelayedArray<Value> array;
};
struct JaggedArray {
  containers::DelayedJaggedArray<Value> array;
};
// An arithmetic function of decision variables; copying a value clones it.
struct Function {
  FunctionRepr repr;

  explicit Function(FunctionRepr r) : repr(std::move(r)) {}
  Function(const Function& other) : repr(other.repr.clone()) {}
  Function& operator=(const Function& other) {
    repr = other.repr.clone();
    return *this;
  }
  Function(Function&&) noexcept = default;
  Function& operator=(Function&&) noexcept = default;
};
struct SliceParts;
struct Slice {
  std::shared_ptr<const SliceParts> parts;
};
struct Stream {
  std::shared_ptr<const StreamForm> form;
};
struct Option {
  std::shared_ptr<const std::optional<Value>> value;
};
struct Neutral {
  std::shared_ptr<const NeutralTerm> term;
};
struct Error {
  std::shared_ptr<const EvalError> error;
};

class Value {
 public:
  enum class Kind : std::uint8_t {
    Constant,
    Bool,
    Lam,
    String,
    Tuple,
    Dict,
    Comparison,
    Tensor,
    JaggedArray,
    Function,
    Slice,
    Stream,
    Option,
    Neutral,
    Error,
  };
  using Node = std::variant<values::Constant, values::Bool, values::Lam, values::String,
                            values::Tuple, values::Dict, values::Comparison, values::Tensor,
                            values::JaggedArray, values::Function, values::Slice, values::Stream,
                            values::Option, values::Neutral, values::Error>;

  template <class V>
  requires std::is_constructible_v<Node, V&&> Value(V&& v)  // NOLINT(implicit)
      : node_(std::forward<V>(v)) {}

  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  Kind kind() const { return static_cast<Kind>(node_.index()); }
  const Node& node() const { return node_; }
  Node& node() { return node_; }

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(node_);
  }
  // Preconditions: the value is of that kind.
  template <class T>
  const T& as() const {
    return std::get<T>(node_);
  }
  template <class T>
  T& as() {
    return std::get<T>(node_);
  }

 private:
  Node node_;
};

struct SliceParts {
  std::optional<Value> start;
  std::optional<Value> stop;
  std::optional<Value> step;
};

// Builders of the common kinds.
Value integer_value(std::int64_t i);
Value float_value(double f);  // precondition: not NaN
Value number_value(numbers::Number n);
Value bool_value(bool b);
Value string_value(std::string s);
Value tuple_value(std::vector<Value> items);
Value function_value(FunctionRepr f);
Value comparison_value(ast::ComparisonOp op, Value lhs, Value rhs);
// One side of a comparison the caller owns: moved out when no other holder shares it, copied
// otherwise. Only for sides made by comparison_value.
Value take_side(std::shared_ptr<const Value>&& side);
Value slice_value(std::optional<Value> start, std::optional<Value> stop, std::optional<Value> step);
Value option_value(std::optional<Value> value);
Value stream_value(StreamForm form);
Value neutral_value(NeutralTerm term);
Value error_value(EvalError error);
Value tensor_value(containers::DelayedArray<Value> array);
Value jagged_value(containers::DelayedJaggedArray<Value> array);
Value dict_value(containers::DelayedDict<Value> dict);

// The kind text of conversion messages: "integer"/"float", "boolean", "lambda", "string",
// "tuple", "dict", "comparison", "tensor", "jagged array", "function of decision variable",
// "slice", "stream", "option", the neutral term's own text, "error".
std::string value_kind_name(const Value& v);

// ---------------------------------------------------------------------------------------------
// Streams: a stream value holds a description of how to produce its items, never the items.

struct StreamForm {
  // The elements of an array in row-major order.
  struct FromTensor {
    containers::DelayedArray<Value> array;
    // Whether no two elements are equal, as where they come from guarantees (the labels of a
    // category label); false says nothing.
    bool distinct = false;
    // The label set (a model::CategoryLabelValues) whose labels the elements are, in its order,
    // when they are a category label's: compared with a dictionary's `label_order`, and read by
    // a family over a product of labels for its labels' positions.
    const void* label_order = nullptr;
  };
  // The leaves of a jagged array, depth-first.
  struct FromJaggedArray {
    containers::DelayedJaggedArray<Value> array;
  };
  // start, start + 1, ..., end - 1.
  struct Range {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
  };
  struct Map {
    Lam fun;
    std::shared_ptr<const StreamForm> inner;
  };
  struct Filter {
    Lam pred;
    std::shared_ptr<const StreamForm> inner;
  };
  struct FlatMap {
    Lam fun;
    std::shared_ptr<const StreamForm> inner;
    // How each result of `fun` is read as a stream.
    std::shared_ptr<const ast::ToStreamDict> codomain_to_stream;
  };
  struct Product {
    std::vector<StreamForm> components;
  };
  struct Enumerate {
    std::shared_ptr<const StreamForm> inner;
  };
  // The two operands of a set operation on streams.
  struct StreamPair {
    std::shared_ptr<const StreamForm> lhs;
    std::shared_ptr<const StreamForm> rhs;
  };
  struct Intersect : StreamPair {};
  struct Union : StreamPair {};
  struct Diff : StreamPair {};
  struct SymmetricDiff : StreamPair {};
  struct Unique {
    std::shared_ptr<const StreamForm> inner;
  };

  enum class Kind : std::uint8_t {
    FromTensor,
    FromJaggedArray,
    Range,
    Map,
    Filter,
    FlatMap,
    Product,
    Enumerate,
    Intersect,
    Union,
    Diff,
    SymmetricDiff,
    Unique,
  };
  using Node = std::variant<FromTensor, FromJaggedArray, Range, Map, Filter, FlatMap, Product,
                            Enumerate, Intersect, Union, Diff, SymmetricDiff, Unique>;

  template <class T>
  requires std::is_constructible_v<Node, T&&> StreamForm(T&& alternative)  // NOLINT(implicit)
      : node(std::forward<T>(alternative)) {}
  StreamForm(const StreamForm&) = default;
  StreamForm(StreamForm&&) noexcept = default;
  StreamForm& operator=(const StreamForm&) = default;
  StreamForm& operator=(StreamForm&&) noexcept = default;
  // Long chains of forms die without recursion (see value.cpp).
  ~StreamForm();

  Node node;

  Kind kind() const { return static_cast<Kind>(node.index()); }
};

// A stream of values pulled one at a time (the containers' stream contract). An element whose
// computation failed is yielded as an `Error` value.
using ValueStream = containers::ElementStream<Value>;
using ValueStreamBox = containers::StreamBox<Value>;

// The iterator of a stream form: each call makes an independent iteration.
ValueStreamBox iterate_stream(const StreamForm& form);

// ---------------------------------------------------------------------------------------------
// Neutral terms: an operation stuck on an operand that depends on a variable unknown here.

using NeutralBox = std::shared_ptr<const NeutralTerm>;

// The two operands of a binary operation of which at least one is stuck.
struct NeutralPair {
  struct NeutralLeft {
    NeutralBox left;
    Value right;
  };
  struct NeutralRight {
    Value left;
    NeutralBox right;
  };
  struct NeutralBoth {
    NeutralBox left;
    NeutralBox right;
  };
  std::variant<NeutralLeft, NeutralRight, NeutralBoth> node;
};

struct NeutralTerm {
  // Shapes shared by several kinds: one stuck operand, or a pair, with or without an operator.
  struct OneOperand {
    NeutralBox operand;
  };
  template <class Op>
  struct OperandWithOp {
    NeutralBox operand;
    Op op{};
  };
  struct OperandPair {
    NeutralPair operands;
  };
  template <class Op>
  struct PairWithOp {
    NeutralPair operands;
    Op op{};
  };

  struct Var {
    std::uint64_t level = 0;
  };
  struct App {
    NeutralBox function;
    Value argument;
  };
  struct ShapeOp {
    ast::ShapeOp op;
    NeutralBox operand;
  };
  struct UnaryNumeric : OperandWithOp<ast::UnaryNumericOp> {};
  struct UnaryLogical : OneOperand {};
  struct BinaryNumeric : PairWithOp<ast::BinaryNumericOp> {};
  struct BinaryLogical {
    NeutralBox left;
    Value right;
    ast::BinaryLogicalOp op{};
  };
  struct StreamBinaryLogical : PairWithOp<ast::BinaryLogicalOp> {};
  struct Comparison : PairWithOp<ast::ComparisonOp> {};
  struct NumericFold : OperandWithOp<ast::OverloadedFoldOp> {};
  struct TensorFold : OperandWithOp<ast::OverloadedFoldOp> {};
  struct Map : OperandPair {};  // the function, the stream
  struct Roll : OperandPair {   // the array, the shift
    std::optional<std::uint64_t> axis;
  };
  struct Filter : OperandPair {};   // the predicate, the stream
  struct FlatMap : OperandPair {};  // the function, the stream
  struct Rows : OneOperand {};
  struct Indices : OneOperand {};
  struct Enumerate : OneOperand {};
  struct NDEnumerate : OneOperand {};
  struct Subscript {
    Value receiver;
    std::vector<Value> indices;
  };
  struct Stream : OneOperand {};
  struct Unique : OneOperand {};
  struct DictOp : OperandWithOp<ast::DictOpKind> {};

  using Node = std::variant<Var, App, ShapeOp, UnaryNumeric, UnaryLogical, BinaryNumeric,
                            BinaryLogical, StreamBinaryLogical, Comparison, NumericFold, TensorFold,
                            Map, Roll, Filter, FlatMap, Rows, Indices, Enumerate, NDEnumerate,
                            Subscript, Stream, Unique, DictOp>;

  template <class T>
  requires std::is_constructible_v<Node, T&&> NeutralTerm(T&& alternative)  // NOLINT(implicit)
      : node(std::forward<T>(alternative)) {}
  NeutralTerm(const NeutralTerm&) = default;
  NeutralTerm(NeutralTerm&&) noexcept = default;
  NeutralTerm& operator=(const NeutralTerm&) = default;
  NeutralTerm& operator=(NeutralTerm&&) noexcept = default;
  // Chains of terms die without recursion (see value.cpp).
  ~NeutralTerm();

  Node node;
};

// The text of a neutral term's kind: "quoted var(3)", "function application",
// "<neutral shape op>", "<neutral unary numeric op>", "logical expression",
// "arithmetic function", "logical operation", "stream operation", "comparison",
// "numeric fold", "tensor fold", "map operation", "tensor", "stream", "subscript",
// "dict operation".
std::string neutral_kind_name(const NeutralTerm& term);

// The pair of two operands of which at least one is neutral; nothing when neither is.
std::optional<NeutralPair> neutral_pair(const Value& lhs, const Value& rhs);

// ---------------------------------------------------------------------------------------------

template <class F>
class FnLam final : public LamFn {
 public:
  explicit FnLam(F f) : f_(std::move(f)) {}
  Value call(Value argument) const override { return f_(std::move(argument)); }

 private:
  F f_;
};

template <class F>
Lam make_lam(F f, std::optional<support::Symbol> hint, std::uint32_t word) {
  return Lam{std::make_shared<const FnLam<F>>(std::move(f)), hint, word};
}

}  // namespace bq::values
