/*
 * Turns a detected constraint source into its registered instances, each with a constraint id and,
 * for a family, the values its pattern binds. Creation does the setup once: a family's domain is
 * converted, typed as a stream, lowered and evaluated, and its element type picks how subscripts
 * are made. Each call of next() then pulls one subscripted element, looks up its id through the
 * sequence's own cursor and takes the element apart along the pattern. Names and values are paired
 * by position alone, so the type walk and the value walk must visit a pattern in the same order.
 */
#include "compiler/hints/source_instances.h"

#include <string>
#include <utility>

#include "ast/deep_recursion.h"
#include "compiler/namespace/constraint/value_subscript.h"
#include "compiler/problem/compiler_record.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/constraint_detection_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "egraph/tree/from_bq_expr.h"
#include "evaluation/entry_points.h"
#include "model/subscript_element.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "typing/inference/typing.h"
#include "typing/normalize.h"
#include "values/value_conversion.h"

namespace bq::compiler {

namespace {

using constraint_detection::ConstraintDomain;
using constraint_detection::DetExpr;
using diagnostics::CompilerErrorMessage;
using values::EvalResult;
using values::Value;

values::EvalError out_of_domain(const std::string& name, const ConstraintSubscript& subscript) {
  using M = diagnostics::ConstraintDetectionErrorMessage;
  return values::eval_error(CompilerErrorMessage{CompilerErrorMessage::ConstraintDetectionError{
      M{M::ConstraintOutOfDomain{name, subscript_text(subscript)}}}});
}

// A subscript without an id becomes an error, never an empty result, so next() can keep "no item"
// for the end of the sequence alone.
EvalResult<std::uint64_t> instance_id(const Compiler& compiler, const std::string& name,
                                      const ConstraintSubscript& subscript,
                                      ConstraintLookupCursor& lookups) {
  std::optional<std::uint64_t> id = compiler.constraints.id_of(name, subscript, lookups);
  if (!id) return std::unexpected(out_of_domain(name, subscript));
  return *id;
}

// `as_stream` is set for a family's domain, which has to be iterated; the subscript expressions of
// an instantiated source are typed as plain values.
EvalResult<typing::ExprRef> typed_model_expr(const DetExpr& e, typing::TypingEnv& env,
                                             bool as_stream) {
  egraph::Converted<egraph::TreeRef> tree = egraph::convert_expr_boxed(e);
  if (!tree) return std::unexpected(egraph_conversion_eval_error(std::move(tree.error())));
  typing::TypingResult<typing::ExprRef> typed =
      as_stream ? typing::infer_stream_expression(env, *tree) : typing::infer_type(env, *tree);
  if (auto* error = std::get_if<typing::TypingError>(&typed))
    return std::unexpected(typing_eval_error(std::move(*error)));
  return std::move(std::get<typing::ExprRef>(typed));
}

// The names of an element pattern (a variable, or tuples of them) with the types the element
// type gives them, in pattern order.
struct PatternSlots {
  // Parallel to `types`: entry k of both belongs to the k-th variable met from left to right.
  std::vector<support::Symbol> names;
  std::vector<typing::TypeRef> types;
  // Once false it stays false, and the two lists may then be filled only in part, so it has to be
  // checked before they are used.
  bool ok = true;
};
// Walks pattern and type together. The pattern ((i, j), k) against a tuple type ((A, B), C) gives
// the names i, j, k and the types A, B, C; against (A, C) it fails, since A is no pair.
void bind_pattern_types(const DetExpr& pattern, const typing::TypeRef& type, PatternSlots& out) {
  ast::RecursionStep step;
  if (const auto* tuple = std::get_if<DetExpr::Tuple>(&pattern.node)) {
    const auto* components = type->inner.get_if<typing::Type::Tuple>();
    if (components == nullptr || components->components.size() != tuple->items.size()) {
      out.ok = false;
      return;
    }
    for (std::size_t i = 0; i < tuple->items.size(); ++i)
      bind_pattern_types(tuple->items[i], components->components[i], out);
    return;
  }
  if (const auto* var = std::get_if<DetExpr::Var>(&pattern.node)) {
    out.names.push_back(support::Symbol::intern(egraph::fmt_mangled_var_name(var->var)));
    out.types.push_back(type);
    return;
  }
  // A pattern node that is neither a tuple nor a variable has no name to bind.
  out.ok = false;
}

// The element's values by pattern position: a tuple pattern takes the tuple apart.
EvalResult<void> bind_pattern_values(const DetExpr& pattern, Value element,
                                     std::vector<Value>& out) {
  const auto* tuple = std::get_if<DetExpr::Tuple>(&pattern.node);
  if (tuple == nullptr) {
    // Only patterns that bind_pattern_types accepted get here, so a node that is no tuple is a
    // variable and takes the whole value, even when that value is itself a tuple.
    out.push_back(std::move(element));
    return {};
  }
  auto parts = values::value_into_tuple(std::move(element));
  if (!parts) return std::unexpected(std::move(parts.error()));
  // The type walk compared the pattern with the element type; this compares it with the value at
  // hand, so that the index below stays within the pattern's items.
  if (parts->size() != tuple->items.size())
    return std::unexpected(values::conversion_error("Tuple", "pattern"));
  for (std::size_t i = 0; i < parts->size(); ++i) {
    // A failure can leave the values of earlier items in `out`; next() then drops the whole
    // instance.
    if (auto r = bind_pattern_values(tuple->items[i], std::move((*parts)[i]), out); !r) return r;
  }
  return {};
}

// What a family's instances share: the environment with its binder names typed, and the
// subscripts of its domain's elements.
struct FamilySetup {
  typing::TypingEnv env;
  std::vector<support::Symbol> names;
  SubscriptSequenceBox subscripts;
};

// The order matters: the domain is typed before the binder names enter the environment, so it
// can't refer to them, and it is evaluated only after the pattern is known to fit.
EvalResult<FamilySetup> family_setup(const Compiler& compiler, const model::Namespace& ns,
                                     const ConstraintDomain::Family& family) {
  FamilySetup out;
  // A copy, so the binder names added below don't show up in the namespace's own environment.
  out.env = ns.typing_env();
  auto domain = typed_model_expr(*family.domain, out.env, true);
  if (!domain) return std::unexpected(std::move(domain.error()));
  const typing::Type& stream_type = typing::recorded_type(**domain);
  const auto* stream = stream_type.get_if<typing::Type::Stream>();
  if (stream == nullptr) {
    return std::unexpected(values::eval_error(CompilerErrorMessage{
        CompilerErrorMessage::Impossible{"constraint source domain is not a stream"}}));
  }
  // The keys of a dictionary keyed by a product are elements of that product: tuples.
  typing::TypeRef element_type = stream->element;
  // Repeated because resolving one set may give an element of another set. The tuple test, the
  // pattern walk and the subscript test below all look at the outermost type, which must not be
  // such a wrapper.
  while (element_type->inner.is<typing::Type::ElementOf>()) {
    typing::Type element = element_type->inner;
    typing::resolve_element_of_set(element);
    element_type = typing::unlocated(std::move(element));
  }
  // Taken from the element type, not from the pattern: a single variable p over pairs still needs
  // subscripts of two items, so the element (1, 2) is named by [1, 2] while p is bound to the
  // whole pair.
  const bool tuple_elements = element_type->inner.is<typing::Type::Tuple>();
  PatternSlots slots;
  ast::run_guarded([&] { bind_pattern_types(*family.elements, element_type, slots); });
  if (!slots.ok) {
    return std::unexpected(values::eval_error(CompilerErrorMessage{CompilerErrorMessage::Impossible{
        "constraint source elements do not fit the domain's element type"}}));
  }
  // insert() returns the extended map, so its result has to be stored back for the next name to
  // add to it.
  for (std::size_t i = 0; i < slots.names.size(); ++i)
    out.env.types = out.env.types.insert(slots.names[i], typing::SharedType(slots.types[i]->inner));
  out.names = std::move(slots.names);

  auto value = evaluation::lower_and_evaluate(compiler.state->resolver, **domain);
  if (!value) return std::unexpected(std::move(value.error()));
  auto form = values::value_into_stream(std::move(*value));
  if (!form) return std::unexpected(std::move(form.error()));
  values::ValueStreamBox elements = values::iterate_stream(*form);
  // Elements that are no subscripts (the values a stream compared with a scalar yields) name
  // their instances by position, even those that happen to be constants.
  if (!model::is_subscript_element_type(element_type->inner)) {
    out.subscripts = position_subscript_sequence(std::move(elements));
  } else {
    out.subscripts = tuple_elements ? tuple_subscript_sequence(std::move(elements))
                                    : positional_subscript_sequence(std::move(elements));
  }
  return out;
}

}  // namespace

values::EvalError egraph_conversion_eval_error(diagnostics::EgglogConversionError error) {
  using M = diagnostics::ConstraintDetectionErrorMessage;
  return values::eval_error(CompilerErrorMessage{
      CompilerErrorMessage::ConstraintDetectionError{M{M::EgglogError{std::move(error)}}}});
}

values::EvalError typing_eval_error(typing::TypingError error) {
  // The first function maps the message, the second a typing frame, so the frames are carried over
  // as call stack items.
  return diagnostics::lift<CompilerErrorMessage, diagnostics::CompilerCallStackItem>(
      std::move(error),
      [](diagnostics::TypeErrorMessage e) {
        return CompilerErrorMessage{CompilerErrorMessage::TypeError{std::move(e)}};
      },
      [](diagnostics::TypingFrame frame) {
        return diagnostics::CompilerCallStackItem{
            diagnostics::CompilerCallStackItem::TypingCallstackItem{
                diagnostics::Carried<diagnostics::TypingFrame>(std::move(frame))}};
      });
}

// Items keep the order of the expressions: `1 + 1` and `3` give [2, 3]. The first failure ends the
// work and no partial list is returned.
EvalResult<ConstraintSubscript> subscript_items_of_instance(
    const Compiler& compiler, const model::Namespace& ns, const std::vector<DetExpr>& subscripts) {
  ConstraintSubscript items;
  typing::TypingEnv env = ns.typing_env();
  for (const DetExpr& e : subscripts) {
    auto typed = typed_model_expr(e, env, false);
    if (!typed) return std::unexpected(std::move(typed.error()));
    auto value = evaluation::lower_and_evaluate(compiler.state->resolver, **typed);
    if (!value) return std::unexpected(std::move(value.error()));
    // A value that is no subscript is an error here; there is no domain position to fall back on,
    // as there is for a family.
    auto item = value_into_constraint_subscript_item(std::move(*value));
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return items;
}

EvalResult<SourceInstanceSequence> SourceInstanceSequence::create(
    const Compiler& compiler, const model::Namespace& ns,
    const constraint_detection::ConstraintSource& source) {
  if (const auto* family = std::get_if<ConstraintDomain::Family>(&source.domain.node)) {
    auto setup = family_setup(compiler, ns, *family);
    if (!setup) return std::unexpected(std::move(setup.error()));
    SourceInstanceSequence sequence(compiler, source.name, std::move(setup->env),
                                    std::move(setup->subscripts));
    // The presence of a pattern is what makes next() bind values; sources that name one instance
    // leave it unset.
    sequence.pattern_ = *family->elements;
    sequence.names_ = std::move(setup->names);
    return sequence;
  }
  // Stays empty for a `Single` source, which gives the same lookup key as single_source_id uses.
  ConstraintSubscript subscript;
  if (const auto* inst = std::get_if<ConstraintDomain::Instantiated>(&source.domain.node)) {
    auto items = subscript_items_of_instance(compiler, ns, inst->subscripts);
    if (!items) return std::unexpected(std::move(items.error()));
    subscript = std::move(*items);
  }
  return SourceInstanceSequence(compiler, source.name, ns.typing_env(),
                                single_subscript_sequence(std::move(subscript)));
}

EvalResult<std::uint64_t> single_source_id(const Compiler& compiler,
                                           const constraint_detection::ConstraintSource& source,
                                           ConstraintLookupCursor& lookups) {
  // The lookup below uses an empty subscript, which would drop the subscripts of an instantiated
  // source, so another kind of source is a caller's mistake and not an evaluation error.
  support::check_invariant(std::holds_alternative<ConstraintDomain::Single>(source.domain.node),
                           "the one instance of a source that is no single one");
  return instance_id(compiler, source.name, ConstraintSubscript{}, lookups);
}

// The element itself is bound to the pattern, not its subscript read back: an element that is
// no subscript value (a function of decision variables) is named by its position, and binding
// that position would give the pattern's names values of the wrong kind.
SourceInstanceSequence::Item SourceInstanceSequence::next() {
  SubscriptSequenceItem subscripted = subscripts_->next();
  if (!subscripted) return std::nullopt;
  if (!*subscripted) return std::unexpected(std::move(subscripted->error()));
  auto id = instance_id(*compiler_, name_, (*subscripted)->subscript, lookups_);
  if (!id) return std::unexpected(std::move(id.error()));
  SourceInstance instance{*id, {}};
  if (!pattern_) return instance;
  // The sequences built over a domain stream set the element; the one that doesn't is only paired
  // with a source without a pattern.
  support::check_invariant((*subscripted)->element.has_value(),
                           "a family's subscript came without its element");
  instance.values.reserve(names_.size());
  // The element can be moved out because the id was already found from the subscript, which is
  // stored apart from it.
  if (auto r = bind_pattern_values(*pattern_, std::move(*(*subscripted)->element), instance.values);
      !r)
    return std::unexpected(std::move(r.error()));
  return instance;
}

// Goes through next(), so the lookup cursor moves along too, and an error item counts as skipped.
// With 3 items left, skip(5) drops them, finds the end on the fourth call and returns 2.
std::uint64_t SourceInstanceSequence::skip(std::uint64_t n) {
  for (; n > 0; --n) {
    support::poll_interrupt();
    if (!next()) return n;
  }
  return 0;
}

// Counts from 0: nth(0) is next(), and nth(2) drops two items and returns the third.
SourceInstanceSequence::Item SourceInstanceSequence::nth(std::uint64_t n) {
  if (skip(n) != 0) return std::nullopt;
  return next();
}

}  // namespace bq::compiler
