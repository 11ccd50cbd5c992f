/*
 * Renders evaluated values, stream recipes and stuck terms as debug text. `fmt_value_debug` writes
 * the kind name and lets `PayloadDebug` write the payload, which calls back into it for nested
 * values; `FormDebug` does the same for streams. Neutral terms go through `print_value_notation`,
 * which builds a string with the notation printers of the syntax tree and reaches embedded values
 * through `ValueOperand`. A `ValuePrintEnv` travels along with the variable names and the demanded
 * precedence, and is mostly copied per level so that siblings do not see each other's changes.
 * Recursion is depth-guarded, and a guarded step may be run again, so it must not leave partial
 * changes in the caller's state.
 */
#include "values/value_debug.h"

#include <cstddef>
#include <type_traits>

#include "ast/debug/debug_forms.h"
#include "ast/debug/form_writing.h"
#include "ast/deep_recursion.h"
#include "ast/printing/application.h"
#include "ast/printing/notation.h"
#include "containers/array_text.h"
#include "containers/jagged_whole.h"
#include "diagnostics/debug/compiler_debug_forms.h"
#include "support/internal_error.h"
#include "support/ndarray_debug.h"
#include "values/value_equality.h"

namespace bq::values {
namespace {

using support::DebugWriter;

// Writes with a writer of its own into a string, keeping the caller's options.
template <class F>
void write_into(std::string& out, const support::DebugOptions& options, F&& write) {
  support::StringSink sink(out);
  DebugWriter w(sink, options);
  write(w);
}

// Lets a string built on the side follow the same alternate flag and precision as the writer it
// will be written to.
support::DebugOptions options_of(const DebugWriter& w) {
  return support::DebugOptions(w.alternate(), w.precision());
}

// An evaluated operand of an application: printed in its debug form at the demanded
// precedence.
class ValueOperand final : public ast::ApplicationOperand {
 public:
  // Holds references only: the value, environment and options must outlive the operand, which is
  // why operands are built as temporaries inside the printing call or kept in a local beside it.
  ValueOperand(const Value& v, const ValuePrintEnv& env, const support::DebugOptions& options)
      : v_(v), env_(env), options_(options) {}
  void print(std::uint64_t precedence, std::string& out) const override {
    const ValuePrintEnv env = value_print_env_with_precedence(env_, precedence);
    // This shortcut must give the same text as `fmt_value_debug` on a neutral value. It is limited
    // to the one-line form because the alternate form needs a writer to lay out the nesting.
    if (v_.is<Neutral>() && !options_.alternate) {
      // The one-line form appended in place: a nest of applications to stuck values prints
      // in time linear in its text, not copying each level's text into the level above.
      out += "Neutral(";
      print_value_notation(*v_.as<Neutral>().term, env, out, options_);
      out += ')';
      return;
    }
    write_into(out, options_, [&](DebugWriter& w) { fmt_value_debug(w, v_, env); });
  }

 private:
  const Value& v_;
  const ValuePrintEnv& env_;
  const support::DebugOptions& options_;
};

// The notation of a neutral term's outermost operation, when it is an operator.
std::optional<ast::OpNotation> term_notation(const NeutralTerm& term);

// A neutral term as an operand, printed bare, without the "Neutral(...)" that `ValueOperand` puts
// around it.
class TermOperand final : public ast::ApplicationOperand {
 public:
  TermOperand(const NeutralTerm& t, const ValuePrintEnv& env, const support::DebugOptions& options)
      : t_(t), env_(env), options_(options) {}
  void print(std::uint64_t precedence, std::string& out) const override {
    print_value_notation(t_, value_print_env_with_precedence(env_, precedence), out, options_);
  }
  // Lets the notation printer know the operand's outermost operator. Variables, applications and
  // subscripts have none and report the default shape.
  ast::OperandShape shape() const override {
    const std::optional<ast::OpNotation> n = term_notation(t_);
    return n ? ast::OperandShape::of(*n) : ast::OperandShape{};
  }

 private:
  const NeutralTerm& t_;
  const ValuePrintEnv& env_;
  const support::DebugOptions& options_;
};

// One overload per operator type, so that `term_notation` can pick by the type of a term's `op`.
// They must stay declared above it: the operator types live in another namespace, so a later
// overload would not be found there.
ast::OpNotation op_notation(ast::UnaryNumericOp op) { return ast::unary_op_notation(op); }
ast::OpNotation op_notation(ast::BinaryNumericOp op) { return ast::arithmetic_op_notation(op); }
ast::OpNotation op_notation(ast::BinaryLogicalOp op) { return ast::logical_op_notation(op); }
ast::OpNotation op_notation(ast::ComparisonOp op) { return ast::comparison_op_notation(op); }
ast::OpNotation op_notation(ast::OverloadedFoldOp op) { return ast::fold_op_notation(op); }
ast::OpNotation op_notation(ast::DictOpKind op) { return ast::dict_op_notation(op); }
ast::OpNotation op_notation(const ast::ShapeOp& op) { return ast::len_op_notation(op); }

// The stream and array operations without an operator of their own, by kind.
struct NamedNotation {
  std::size_t kind;
  std::string_view text;
  ast::OpNotation::Form form;
};
// Position of `T` among the node alternatives, found at compile time. A type that is not an
// alternative runs past the end and does not compile, so the table below cannot name a kind that
// does not exist.
template <class T, std::size_t I = 0>
constexpr std::size_t kind_of() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, NeutralTerm::Node>, T>)
    return I;
  else
    return kind_of<T, I + 1>();
}
// Keyed by variant index through `kind_of`, so reordering the node alternatives does not disturb
// the table.
constexpr NamedNotation kNamedNotations[] = {
    {kind_of<NeutralTerm::Map>(), "map", ast::OpNotation::Form::Call},
    {kind_of<NeutralTerm::Roll>(), "roll", ast::OpNotation::Form::Method},
    {kind_of<NeutralTerm::Filter>(), "filter", ast::OpNotation::Form::MethodOnRight},
    {kind_of<NeutralTerm::FlatMap>(), "flat_map", ast::OpNotation::Form::MethodOnRight},
    {kind_of<NeutralTerm::Rows>(), "rows", ast::OpNotation::Form::Method},
    {kind_of<NeutralTerm::Indices>(), "indices", ast::OpNotation::Form::Method},
    {kind_of<NeutralTerm::Enumerate>(), "enumerate", ast::OpNotation::Form::Method},
    {kind_of<NeutralTerm::NDEnumerate>(), "ndenumerate", ast::OpNotation::Form::Method},
    {kind_of<NeutralTerm::Stream>(), "stream", ast::OpNotation::Form::Call},
    {kind_of<NeutralTerm::Unique>(), "unique", ast::OpNotation::Form::Call},
};

// Variables, applications and subscripts have none: they are never enclosed.
std::optional<ast::OpNotation> term_notation(const NeutralTerm& term) {
  // Logical negation is answered first, as it takes its notation from a function without an
  // operator argument.
  if (std::holds_alternative<NeutralTerm::UnaryLogical>(term.node)) return ast::not_op_notation();
  for (const NamedNotation& named : kNamedNotations) {
    if (named.kind != term.node.index()) continue;
    ast::OpNotation n;
    n.text = std::string(named.text);
    n.form = named.form;
    // The axis becomes an extra argument after the operands: axis 1 adds "roll=1", and a roll
    // without an axis adds nothing.
    if (const auto* roll = std::get_if<NeutralTerm::Roll>(&term.node); roll && roll->axis)
      n.extra_args_after.push_back("roll=" + std::to_string(*roll->axis));
    return n;
  }
  return std::visit(
      [](const auto& t) -> std::optional<ast::OpNotation> {
        // Chosen by whether the node has an `op` with a matching overload; a new term kind with
        // such a member needs no change here.
        if constexpr (requires { op_notation(t.op); })
          return op_notation(t.op);
        else
          return std::nullopt;
      },
      term.node);
}

// Writes one side of a pair: a term by its notation, a value by its debug form.
struct PairOperands {
  std::optional<TermOperand> left_term, right_term;
  std::optional<ValueOperand> left_value, right_value;

  PairOperands(const NeutralPair& pair, const ValuePrintEnv& env,
               const support::DebugOptions& options) {
    std::visit(
        [&](const auto& side) {
          using S = std::decay_t<decltype(side)>;
          // `NeutralRight` is the case whose left side is a plain value, and `NeutralLeft` the one
          // whose right side is. In the remaining case both sides are terms.
          if constexpr (std::is_same_v<S, NeutralPair::NeutralRight>)
            left_value.emplace(side.left, env, options);
          else
            left_term.emplace(*side.left, env, options);
          if constexpr (std::is_same_v<S, NeutralPair::NeutralLeft>)
            right_value.emplace(side.right, env, options);
          else
            right_term.emplace(*side.right, env, options);
        },
        pair.node);
  }
  const ast::ApplicationOperand& left() const {
    return left_term ? static_cast<const ast::ApplicationOperand&>(*left_term) : *left_value;
  }
  const ast::ApplicationOperand& right() const {
    return right_term ? static_cast<const ast::ApplicationOperand&>(*right_term) : *right_value;
  }
};

// Finds the pair by the member name `operands`, and gives null for a kind without one. The pointer
// refers into `term`.
const NeutralPair* pair_of(const NeutralTerm& term) {
  return std::visit(
      [](const auto& t) -> const NeutralPair* {
        if constexpr (requires { t.operands; })
          return &t.operands;
        else
          return nullptr;
      },
      term.node);
}

// The same for a single `operand`. A null result must not reach the unary printer, which
// dereferences it.
const NeutralTerm* operand_of(const NeutralTerm& term) {
  return std::visit(
      [](const auto& t) -> const NeutralTerm* {
        if constexpr (requires { t.operand; })
          return t.operand.get();
        else
          return nullptr;
      },
      term.node);
}

// Strides counted in elements, last axis fastest: shape {2, 3} gives {3, 1}. An axis of length 0
// gets stride 0 and counts as length 1 for the axes before it, so {2, 0, 3} gives {3, 0, 1}.
std::vector<std::ptrdiff_t> row_major_strides(std::span<const std::size_t> shape) {
  std::vector<std::ptrdiff_t> strides(shape.size(), 0);
  std::ptrdiff_t stride = 1;
  for (std::size_t axis = shape.size(); axis-- > 0;) {
    strides[axis] = shape[axis] == 0 ? 0 : stride;
    stride *= static_cast<std::ptrdiff_t>(shape[axis] == 0 ? 1 : shape[axis]);
  }
  return strides;
}

// Printing elements runs the delayed producer. The layout is computed from the shape alone, since
// a delayed array has no memory layout to ask.
void write_tensor(DebugWriter& w, const containers::DelayedArray<Value>& array,
                  const ValuePrintEnv& env) {
  w.write("DelayedArray(shape=");
  support::write_shape(w, array.shape());
  w.write(", ");
  containers::write_delayed_array_elements(
      w, array, [&](DebugWriter& w, const Value& element) { fmt_value_debug(w, element, env); });
  support::write_array_layout(w, array.shape(), row_major_strides(array.shape()));
  w.write(")");
}

void write_jagged(DebugWriter& w, const containers::DelayedJaggedArray<Value>& array,
                  const ValuePrintEnv& env) {
  containers::debug_delayed_jagged(
      w, array, [&](DebugWriter& w, const Value& element) { fmt_value_debug(w, element, env); });
}

// Writes the payload without the kind name, which `fmt_value_debug` has already written. `env` is
// mutable because printing a lambda pushes a name on it and pops it again.
struct PayloadDebug {
  DebugWriter& w;
  ValuePrintEnv& env;

  void operator()(const Constant& v) const { w.value(v.number); }
  void operator()(const Bool& v) const { w.write_bool(v.value); }
  void operator()(const Lam& v) const { fmt_lambda_debug(w, v, env); }
  void operator()(const String& v) const { w.write_str(v.text); }
  // Writes "Tuple" itself, so a tuple value shows the word twice, as in Tuple(Tuple([...])).
  void operator()(const Tuple& v) const {
    w.tuple("Tuple").field_with([&](DebugWriter& w) {
      auto list = w.list();
      for (const Value& item : v.items)
        list.entry_with([&](DebugWriter& w) { fmt_value_debug(w, item, env); });
    });
  }
  void operator()(const Dict& v) const {
    containers::fmt_dict_value(
        w, containers::materialize_delayed_dict(v.dict),
        [&](DebugWriter& w, const Value& value) { fmt_value_debug(w, value, env); });
  }
  // Infix, its operands written straight to the writer: a nest of comparisons prints in time
  // linear in its text (rendering each side into a string of its own copies every level's
  // text into the level above).
  void operator()(const Comparison& v) const {
    const ast::OpNotation n = ast::comparison_op_notation(v.op);
    support::check_invariant(n.form == ast::OpNotation::Form::Infix,
                             "a comparison notation that is not infix");
    // Parentheses appear only when the context demands a tighter precedence than the operator has.
    // A fresh environment demands 0, so a comparison at the top gets none.
    const bool parens = env.precedence > n.precedence;
    if (parens) w.write("(");
    // Each side gets its own demanded precedence, so that a nested comparison is enclosed where
    // the operator's associativity calls for it.
    fmt_value_debug(w, *v.lhs,
                    value_print_env_with_precedence(env, ast::infix_left_precedence(n, {})));
    w.write(" ");
    w.write(n.text);
    w.write(" ");
    fmt_value_debug(w, *v.rhs,
                    value_print_env_with_precedence(env, ast::infix_right_precedence(n, {})));
    if (parens) w.write(")");
  }
  void operator()(const Tensor& v) const { write_tensor(w, v.array, env); }
  void operator()(const JaggedArray& v) const { write_jagged(w, v.array, env); }
  void operator()(const Function& v) const { w.value(v.repr); }
  void operator()(const Slice& v) const {
    w.record("Slice")
        .field_with("start",
                    [&](DebugWriter& w) { fmt_optional_value_debug(w, v.parts->start, env); })
        .field_with("stop",
                    [&](DebugWriter& w) { fmt_optional_value_debug(w, v.parts->stop, env); })
        .field_with("step",
                    [&](DebugWriter& w) { fmt_optional_value_debug(w, v.parts->step, env); });
  }
  void operator()(const Stream& v) const { fmt_stream_debug(w, *v.form, env); }
  void operator()(const Option& v) const { fmt_optional_value_debug(w, *v.value, env); }
  // The notation printer appends to a string, so the text is finished first and then written in
  // one piece, under the options of the current writer.
  void operator()(const Neutral& v) const {
    std::string out;
    print_value_notation(*v.term, env, out, options_of(w));
    w.write(out);
  }
  void operator()(const Error& v) const { w.tuple("ErrorValue").field(*v.error); }
};

// Indexed by the variant index of `Value::Node`, so the order must match the alternatives. The
// assertion below checks only the count: two swapped names would still compile.
constexpr std::string_view kKindNames[] = {
    "Constant",    "Bool",     "Lam",   "String", "Tuple",  "Dict",    "Comparison", "Tensor",
    "JaggedArray", "Function", "Slice", "Stream", "Option", "Neutral", "Error"};
static_assert(std::size(kKindNames) == std::variant_size_v<Value::Node>);

// One overload per stream recipe. The closures made by `lambda` and `inner` capture `this` and
// references into the form, so they must be used while both are alive, as the record calls here do
// at once.
struct FormDebug {
  DebugWriter& w;
  const ValuePrintEnv& env;

  void stream(DebugWriter& w, const std::shared_ptr<const StreamForm>& s) const {
    fmt_stream_debug(w, *s, env);
  }
  auto lambda(const Lam& lam) const {
    return [this, &lam](DebugWriter& w) {
      // `env` is shared by the whole form and const here, while printing a lambda pushes a name;
      // the copy takes that change.
      ValuePrintEnv copy = env;
      fmt_lambda_debug(w, lam, copy);
    };
  }
  auto inner(const std::shared_ptr<const StreamForm>& s) const {
    return [this, &s](DebugWriter& w) { stream(w, s); };
  }
  // The set operations share this layout and convert to their common pair type; only the name
  // differs.
  void pair(std::string_view name, const StreamForm::StreamPair& p) const {
    w.record(name).field_with("lhs", inner(p.lhs)).field_with("rhs", inner(p.rhs));
  }

  void operator()(const StreamForm::FromTensor& s) const {
    w.tuple("FromTensor").field_with([&](DebugWriter& w) { write_tensor(w, s.array, env); });
  }
  void operator()(const StreamForm::FromJaggedArray& s) const {
    w.tuple("FromJaggedArray").field_with([&](DebugWriter& w) { write_jagged(w, s.array, env); });
  }
  // Written by hand to get the compact form: start 0 and end 5 give "Range(0..5)".
  void operator()(const StreamForm::Range& s) const {
    w.write("Range(");
    w.write_uint(s.start);
    w.write("..");
    w.write_uint(s.end);
    w.write(")");
  }
  void operator()(const StreamForm::Map& s) const {
    w.record("Map").field_with("fun", lambda(s.fun)).field_with("inner", inner(s.inner));
  }
  void operator()(const StreamForm::Filter& s) const {
    w.record("Filter").field_with("pred", lambda(s.pred)).field_with("inner", inner(s.inner));
  }
  void operator()(const StreamForm::FlatMap& s) const {
    w.record("FlatMap")
        .field_with("fun", lambda(s.fun))
        .field_with("inner", inner(s.inner))
        .field("codomain_to_stream", *s.codomain_to_stream);
  }
  void operator()(const StreamForm::Product& s) const {
    w.record("Product").field_with("components", [&](DebugWriter& w) {
      auto list = w.list();
      for (const StreamForm& c : s.components)
        list.entry_with([&](DebugWriter& w) { fmt_stream_debug(w, c, env); });
    });
  }
  void operator()(const StreamForm::Enumerate& s) const {
    w.record("Enumerate").field_with("inner", inner(s.inner));
  }
  void operator()(const StreamForm::Intersect& s) const { pair("Intersect", s); }
  void operator()(const StreamForm::Union& s) const { pair("Union", s); }
  void operator()(const StreamForm::Diff& s) const { pair("Diff", s); }
  void operator()(const StreamForm::SymmetricDiff& s) const { pair("SymmetricDiff", s); }
  void operator()(const StreamForm::Unique& s) const {
    w.record("Unique").field_with("inner", inner(s.inner));
  }
};

}  // namespace

std::pair<std::uint64_t, support::Symbol> fresh_name_push(ValuePrintEnv& env,
                                                          support::Symbol hint) {
  const std::uint64_t level = env.next_level++;
  // The count before the increment is the number of live variables that already carry this hint; a
  // new hint starts at 0.
  const std::uint64_t live = env.name_counts[hint]++;
  support::Symbol name = hint;
  // With one "x" live, a second one is shown as "x_    1" and a third as "x_    2". A count of
  // five or more digits is not padded.
  if (live != 0) {
    std::string count = std::to_string(live);
    if (count.size() < 5) count.insert(0, 5 - count.size(), ' ');
    name = support::Symbol::intern(std::string(hint.text()) + "_" + count);
  }
  // The hint is kept beside the shown name because the live counts are keyed by hint, and the pop
  // has to find the right one.
  env.names.push_back(LevelName{hint, name});
  return {level, name};
}

// `next_level` is left alone, which is what keeps a level from being handed out twice in one
// environment.
void fresh_name_pop(ValuePrintEnv& env) {
  if (env.names.empty()) return;
  const support::Symbol hint = env.names.back().hint;
  env.names.pop_back();
  auto it = env.name_counts.find(hint);
  // A count that reaches zero is erased, so the next variable with that hint is shown without a
  // suffix again.
  if (it != env.name_counts.end() && --it->second == 0) env.name_counts.erase(it);
}

ValuePrintEnv value_print_env_with_precedence(const ValuePrintEnv& env, std::uint64_t p) {
  ValuePrintEnv copy = env;
  copy.precedence = p;
  return copy;
}

// The body of a lambda can only be seen by applying it, so it is called with a neutral variable
// standing for the parameter. The name must be pushed before the body is printed, since the
// variable's level is looked up in `env.names`, and popped afterwards to leave the caller's live
// names as they were.
void fmt_lambda_debug(DebugWriter& w, const Lam& lam, ValuePrintEnv& env) {
  static const support::Symbol kX = support::Symbol::intern("x");
  const auto [level, name] = fresh_name_push(env, lam.hint.value_or(kX));
  w.write("λ");
  w.write(name.text());
  w.write(". ");
  const Value body = lam(neutral_probe(level));
  // An error from the body is shown inline, and the rest of the value still prints.
  if (body.is<Error>()) {
    w.write("Error: ");
    w.write(diagnostics::compiler_error_record_text(*body.as<Error>().error));
  } else {
    fmt_value_debug(w, body, env);
  }
  fresh_name_pop(env);
}

// `env` is taken by value, so names pushed while printing this value never reach the caller or a
// sibling.
void fmt_value_debug(DebugWriter& w, const Value& v, ValuePrintEnv env) {
  ast::debug_detail::write_tree_level(w, [&](DebugWriter& w) {
    // The traversal may run again: each run starts from the caller's environment.
    ValuePrintEnv level_env = env;
    w.tuple(kKindNames[v.node().index()]).field_with([&](DebugWriter& w) {
      std::visit(PayloadDebug{w, level_env}, v.node());
    });
  });
}

void fmt_stream_debug(DebugWriter& w, const StreamForm& form, const ValuePrintEnv& env) {
  ast::debug_detail::write_tree_level(w, [&](DebugWriter& w) {
    // The environment needs no copy per run, because `FormDebug` holds it as const.
    std::visit(FormDebug{w, env}, form.node);
  });
}

namespace {

void print_notation_level(const NeutralTerm& term, const ValuePrintEnv& env, std::string& out,
                          const support::DebugOptions& options);

}  // namespace

// Each term is one step of a depth-guarded traversal; the outermost one prints into a buffer of
// its own (the traversal may be abandoned and run again on the large stack).
void print_value_notation(const NeutralTerm& term, const ValuePrintEnv& env, std::string& out,
                          const support::DebugOptions& options) {
  // A nonzero depth means a guarded traversal is already running, so this level only counts itself
  // and appends in place, with no string of its own.
  if (ast::recursion_state().depth != 0) {
    ast::RecursionStep step;
    print_notation_level(term, env, out, options);
    return;
  }
  // `out` is touched only once the whole text is complete; a run that was abandoned leaves nothing
  // behind in it.
  out += ast::run_guarded([&] {
    std::string text;
    ast::RecursionStep step;
    print_notation_level(term, env, text, options);
    return text;
  });
}

namespace {

// Variables, applications and subscripts have a fixed spelling and are handled first; what remains
// is printed through its operator notation.
void print_notation_level(const NeutralTerm& term, const ValuePrintEnv& env, std::string& out,
                          const support::DebugOptions& options) {
  if (const auto* var = std::get_if<NeutralTerm::Var>(&term.node)) {
    // A level without a recorded name is shown by its number: level 7 becomes "_7".
    if (var->level < env.names.size())
      out += env.names[var->level].name.text();
    else
      out += support::Symbol::intern("_" + std::to_string(var->level)).text();
    return;
  }
  if (const auto* app = std::get_if<NeutralTerm::App>(&term.node)) {
    print_value_notation(*app->function, env, out, options);
    out += '(';
    // The parentheses already separate the argument, so it is printed at the loosest precedence
    // and gets no second pair from its context. Subscript indices follow the same rule.
    ValueOperand(app->argument, env, options).print(ast::precedence::kLoosest, out);
    out += ')';
    return;
  }
  if (const auto* sub = std::get_if<NeutralTerm::Subscript>(&term.node)) {
    ValueOperand(sub->receiver, env, options).print(env.precedence, out);
    out += '[';
    for (std::size_t i = 0; i < sub->indices.size(); ++i) {
      if (i != 0) out += ", ";
      ValueOperand(sub->indices[i], env, options).print(ast::precedence::kLoosest, out);
    }
    out += ']';
    return;
  }
  // Dereferenced without a test: a new term kind needs an `op` with an overload, a row in the
  // named table, or a branch of its own above.
  const ast::OpNotation notation = *term_notation(term);
  // Handled apart from the pairs because its left side is a term and its right side a value, held
  // directly in the node and not in a `NeutralPair`.
  if (const auto* logical = std::get_if<NeutralTerm::BinaryLogical>(&term.node)) {
    ast::print_binary_application(notation, env.precedence,
                                  TermOperand(*logical->left, env, options),
                                  ValueOperand(logical->right, env, options), out);
    return;
  }
  if (const NeutralPair* pair = pair_of(term)) {
    const PairOperands operands(*pair, env, options);
    ast::print_binary_application(notation, env.precedence, operands.left(), operands.right(), out);
    return;
  }
  // The terms left over are taken to have a single `operand`; a kind with neither that nor a pair
  // must return before this point.
  ast::print_unary_application(notation, env.precedence,
                               TermOperand(*operand_of(term), env, options), out);
}

}  // namespace

void debug_fmt(DebugWriter& w, const Value& v) { fmt_value_debug(w, v, ValuePrintEnv{}); }

void debug_fmt(DebugWriter& w, const StreamForm& form) {
  fmt_stream_debug(w, form, ValuePrintEnv{});
}

// Bypasses `fmt_value_debug`, so the tuple is written once as Tuple([...]) without the outer kind
// name.
void fmt_tuple_value_debug_entry(DebugWriter& w, const Tuple& tuple) {
  ValuePrintEnv env;
  PayloadDebug{w, env}(tuple);
}

std::string value_debug_text(const Value& v) { return support::debug_string(v); }

// Passing `state` by value makes the copy, so the record can be printed repeatedly with the same
// result.
void debug_fmt(DebugWriter& w, const WithDebugState& v) { fmt_value_debug(w, v.value, v.state); }

void fmt_optional_value_debug(DebugWriter& w, const std::optional<Value>& v,
                              const ValuePrintEnv& env) {
  if (!v) {
    w.unit("None");
    return;
  }
  // Goes through `WithDebugState` because `field` takes something with a debug operation of its
  // own, and a bare value would be printed with a fresh environment, losing the names of the
  // enclosing lambdas.
  w.tuple("Some").field(WithDebugState{env, *v});
}

void fmt_value_list_with_env(DebugWriter& w, const std::vector<containers::SubscriptValue>& items,
                             const ValuePrintEnv&) {
  w.value(items);
}

}  // namespace bq::values
