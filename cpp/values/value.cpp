/*
 * Makes, copies, names and destroys evaluated values. Copying a nested tuple recurses under a
 * stack guard, while destruction does not recurse: the destructors of `Value`, `NeutralTerm` and
 * `StreamForm` hand their parts to one queue per thread, and the outermost of them empties it. The
 * builders put deferred parts behind shared pointers, and the owner count of such a pointer later
 * decides whether a part is queued for destruction or, for a comparison side, moved out instead of
 * copied. The naming functions give the kind texts for messages, and `neutral_pair` records a
 * binary operation with a stuck operand.
 */
#include "values/value.h"

#include <new>
#include <vector>

#include "ast/conversion_error.h"
#include "ast/deep_recursion.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "support/internal_error.h"
#include "support/thread_drop_queue.h"

namespace bq::values {

EvalError eval_error(diagnostics::CompilerErrorMessage message) {
  return EvalError::wrap(std::move(message));
}

// `wrap` starts with an empty call stack, so the steps are copied over separately. `error.error`
// is dereferenced and must not be null.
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

namespace {

// Tuples nest as deep as a Python loop builds them: copying one is a guarded traversal, a
// level per nested tuple (the other kinds share their parts, so copying them is shallow).
Value::Node copy_node(const Value::Node& node) {
  // Anything but a non-empty tuple takes the plain variant copy: shared parts gain an owner, a
  // function is cloned.
  const auto* tuple = std::get_if<values::Tuple>(&node);
  if (tuple == nullptr || tuple->items.empty()) return node;
  // Copying the items comes back here through `Value(const Value&)`, so each nested non-empty
  // tuple takes its own step. Copying ((1,),) takes two steps; the 1 inside returns above.
  return ast::run_guarded([&] {
    ast::RecursionStep step;
    return Value::Node(*tuple);
  });
}

}  // namespace

Value::Value(const Value& other) : node_(copy_node(other.node_)) {}
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value& other) {
  // The copy is complete before the old node goes, so a value may be assigned from one of its own
  // items, and a copy that throws leaves the target as it was.
  if (this != &other) *this = Value(other);
  return *this;
}
// The replaced node goes without `~Value` running on this object; its parts still reach the queue,
// each through its own destructor.
Value& Value::operator=(Value&&) noexcept = default;

namespace {

// Values nested as deep as a Python loop builds them die without recursion: a dying value
// moves its parts onto the thread's queue (`queue_parts(queue)`), which the outermost dying
// value drains one part at a time, each dying part queueing its own. Shared parts are queued
// only by their last owner.
struct ValueDropQueue {
  std::vector<Value> values;
  // Owners with the type erased: releasing one still runs the destructor of the type it was
  // created with.
  std::vector<std::shared_ptr<const void>> cells;
  // True while an outermost drop is in its loop; drops started from within that loop queue their
  // parts and return.
  bool draining = false;

  template <class T>
  void defer(std::shared_ptr<const T>& cell) {
    // A cell with other owners stays where it is, and the dying holder then just lowers its count.
    if (cell && cell.use_count() == 1) cells.push_back(std::move(cell));
  }
};

template <class F>
void drop_iteratively(F&& queue_parts) {
  support::with_drop_queue<ValueDropQueue>([&](ValueDropQueue& queue) {
    try {
      // Queueing comes before the test of `draining`, because a nested drop must leave its parts
      // for the loop that is already running.
      queue_parts(queue);
    } catch (const std::bad_alloc&) {
      // No memory to grow the queue: the parts not queued die in place, recursively (a
      // destructor must not throw, or the process ends).
    }
    if (queue.draining) return;  // the outermost dying value drains the queue
    queue.draining = true;
    // For ((1, 2), 3) the queue first holds (1, 2) and 3. The 3 is popped and dies, then (1, 2) is
    // popped, and its destructor queues 1 and 2 and returns, so the stack stays flat at any depth.
    while (!queue.values.empty() || !queue.cells.empty()) {
      if (!queue.values.empty()) {
        // Moved out and popped first, so that it dies at the end of this block: its destructor may
        // push onto this same vector, which must not happen in the middle of `pop_back`.
        Value dying = std::move(queue.values.back());
        queue.values.pop_back();
      } else {
        std::shared_ptr<const void> dying = std::move(queue.cells.back());
        queue.cells.pop_back();
      }
    }
    queue.draining = false;
  });
}

// Finds the parts of a neutral term by field name. An alternative that keeps a part under a name
// not tested below would have that part destroyed recursively instead of queued.
struct PartMover {
  ValueDropQueue& queue;

  void move(Value& v) { queue.values.push_back(std::move(v)); }
  void move(NeutralBox& box) { queue.defer(box); }
  void move(NeutralPair& pair) {
    // Either side may be a term or a full value; overload resolution picks the matching `move` for
    // each.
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

// The members are destroyed after this body, so by then they should hold just emptied parts or
// pointers that others share. A kind that can nest values through its own parts needs a case that
// queues them.
Value::~Value() {
  switch (kind()) {
    case Kind::Tuple: {
      auto& items = std::get<values::Tuple>(node_).items;
      // Moved-from tuples are empty as well, so the shells left behind by the queue end here.
      if (items.empty()) return;
      drop_iteratively([&](ValueDropQueue& queue) {
        for (Value& item : items) queue.values.push_back(std::move(item));
      });
      return;
    }
    case Kind::Comparison: {
      auto& c = std::get<values::Comparison>(node_);
      drop_iteratively([&](ValueDropQueue& queue) {
        queue.defer(c.lhs);
        queue.defer(c.rhs);
      });
      return;
    }
    case Kind::Slice:
      // `SliceParts` has no destructor of its own: when its cell is released, the bounds inside
      // queue their parts as ordinary values.
      drop_iteratively([&](ValueDropQueue& q) { q.defer(std::get<values::Slice>(node_).parts); });
      return;
    case Kind::Option:
      drop_iteratively([&](ValueDropQueue& q) { q.defer(std::get<values::Option>(node_).value); });
      return;
    case Kind::Stream:
      drop_iteratively([&](ValueDropQueue& q) { q.defer(std::get<values::Stream>(node_).form); });
      return;
    case Kind::Neutral:
      drop_iteratively([&](ValueDropQueue& q) { q.defer(std::get<values::Neutral>(node_).term); });
      return;
    case Kind::Constant:
    case Kind::Bool:
    case Kind::Lam:
    case Kind::String:
    case Kind::Dict:
    case Kind::Tensor:
    case Kind::JaggedArray:
    case Kind::Function:
    case Kind::Error:
      return;
  }
}

NeutralTerm::~NeutralTerm() {
  // A variable holds just a level, so there is nothing to queue.
  if (std::holds_alternative<Var>(node)) return;
  drop_iteratively([&](ValueDropQueue& queue) { std::visit(PartMover{queue}, node); });
}

StreamForm::~StreamForm() {
  drop_iteratively([&](ValueDropQueue& queue) {
    std::visit(
        [&](auto& form) {
          // Matches by field name as `PartMover` does: one shared form under `inner`, or the two
          // sides of a set operation.
          if constexpr (requires { form.inner; }) queue.defer(form.inner);
          if constexpr (requires { form.lhs; }) {
            queue.defer(form.lhs);
            queue.defer(form.rhs);
          }
        },
        node);
  });
}

Value integer_value(std::int64_t i) { return Constant{numbers::Number::integer(i)}; }
Value float_value(double f) { return Constant{numbers::Number::floating(f)}; }
Value number_value(numbers::Number n) { return Constant{n}; }
Value bool_value(bool b) { return Bool{b}; }
Value string_value(std::string s) { return String{std::move(s)}; }
Value tuple_value(std::vector<Value> items) { return Tuple{std::move(items)}; }
Value function_value(FunctionRepr f) { return Function(std::move(f)); }
Value comparison_value(ast::ComparisonOp op, Value lhs, Value rhs) {
  // Made mutable so that a sole owner may take the sides back (take_side).
  return Comparison{op, std::make_shared<Value>(std::move(lhs)),
                    std::make_shared<Value>(std::move(rhs))};
}

// The caller's pointer is not reset, so after a move it still points at a moved-from value and
// must not be read again. The `const_cast` is valid because `comparison_value` creates the side as
// a non-const object. If a copy of the comparison is alive, the count is 2 and the side is copied.
Value take_side(std::shared_ptr<const Value>&& side) {
  // A side nobody else holds is moved out: copying would clone its whole function.
  if (side.use_count() == 1) return std::move(const_cast<Value&>(*side));
  return *side;
}
Value slice_value(std::optional<Value> start, std::optional<Value> stop,
                  std::optional<Value> step) {
  return Slice{std::make_shared<const SliceParts>(
      SliceParts{std::move(start), std::move(stop), std::move(step)})};
}
// The pointer is set even for an absent value: absence is an empty optional inside the cell, not a
// null pointer.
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
  // Each enumerator returns above, so this is reached just for an index outside the enumeration.
  support::throw_internal_error("value kind out of range");
}

std::string neutral_kind_name(const NeutralTerm& term) {
  // Indexed by the position of the alternative in `NeutralTerm::Node`, so the order must match:
  // `Subscript` is at index 19 and so is its text.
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
  // Checks the number of texts, not their order: two swapped entries would still compile.
  static_assert(std::size(kTexts) == std::variant_size_v<NeutralTerm::Node>);
  if (const auto* var = std::get_if<NeutralTerm::Var>(&term.node))
    return "quoted var(" + std::to_string(var->level) + ")";
  return std::string(kTexts[term.node.index()]);
}

// Terms are shared by pointer, while a plain operand is copied in full. With a stuck x, x + 2
// gives `NeutralLeft` and 2 + x gives `NeutralRight`.
std::optional<NeutralPair> neutral_pair(const Value& lhs, const Value& rhs) {
  const bool left = lhs.is<Neutral>();
  const bool right = rhs.is<Neutral>();
  // Tested first, since the next case would otherwise store a stuck right operand as a plain
  // value.
  if (left && right)
    return NeutralPair{NeutralPair::NeutralBoth{lhs.as<Neutral>().term, rhs.as<Neutral>().term}};
  if (left) return NeutralPair{NeutralPair::NeutralLeft{lhs.as<Neutral>().term, rhs}};
  if (right) return NeutralPair{NeutralPair::NeutralRight{lhs, rhs.as<Neutral>().term}};
  return std::nullopt;
}

}  // namespace bq::values
