#include "compiler/hints/source_instances.h"

#include <string>
#include <utility>

#include "ast/deep_recursion.h"
#include "compiler/namespace/constraint/value_subscript.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/constraint_detection_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "egraph/tree/from_bq_expr.h"
#include "evaluation/entry_points.h"
#include "typing/inference/typing.h"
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

EvalResult<std::uint64_t> instance_id(const Compiler& compiler, const std::string& name,
                                      const ConstraintSubscript& subscript) {
  std::optional<std::uint64_t> id = compiler.constraints.id_of(name, subscript);
  if (!id) return std::unexpected(out_of_domain(name, subscript));
  return *id;
}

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
  std::vector<support::Symbol> names;
  std::vector<typing::TypeRef> types;
  bool ok = true;
};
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
  out.ok = false;
}

// The element's values by pattern position: a tuple pattern takes the tuple apart.
EvalResult<void> bind_pattern_values(const DetExpr& pattern, Value element,
                                     std::vector<Value>& out) {
  const auto* tuple = std::get_if<DetExpr::Tuple>(&pattern.node);
  if (tuple == nullptr) {
    out.push_back(std::move(element));
    return {};
  }
  auto parts = values::value_into_tuple(std::move(element));
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (parts->size() != tuple->items.size())
    return std::unexpected(values::conversion_error("Tuple", "pattern"));
  for (std::size_t i = 0; i < parts->size(); ++i) {
    if (auto r = bind_pattern_values(tuple->items[i], std::move((*parts)[i]), out); !r) return r;
  }
  return {};
}

// The subscript the compiler gave the instance of this element: a tuple's items, or the
// element itself; an element that is no subscript value (a function of decision variables)
// is known by its position, as stream comparisons number their instances.
EvalResult<ConstraintSubscript> source_element_subscript(Value element, bool tuple_elements,
                                                         std::int64_t position) {
  ConstraintSubscript subscript;
  if (tuple_elements) {
    auto parts = values::value_into_tuple(std::move(element));
    if (!parts) return std::unexpected(std::move(parts.error()));
    for (Value& part : *parts) {
      auto item = value_into_constraint_subscript_item(std::move(part));
      if (!item) return std::unexpected(std::move(item.error()));
      subscript.push_back(std::move(*item));
    }
    return subscript;
  }
  auto item = value_into_constraint_subscript_item(std::move(element));
  subscript.push_back(item ? std::move(*item) : SubscriptItem::integer(position));
  return subscript;
}

EvalResult<SourceInstances> family_source_instances(const Compiler& compiler,
                                                    const model::Namespace& ns,
                                                    const std::string& name,
                                                    const ConstraintDomain::Family& family) {
  SourceInstances out;
  out.env = ns.typing_env();
  auto domain = typed_model_expr(*family.domain, out.env, true);
  if (!domain) return std::unexpected(std::move(domain.error()));
  const typing::Type& stream_type = typing::recorded_type(**domain);
  const auto* stream = stream_type.get_if<typing::Type::Stream>();
  if (stream == nullptr) {
    return std::unexpected(values::eval_error(CompilerErrorMessage{
        CompilerErrorMessage::Impossible{"constraint source domain is not a stream"}}));
  }
  const bool tuple_elements = stream->element->inner.is<typing::Type::Tuple>();
  PatternSlots slots;
  ast::run_guarded([&] { bind_pattern_types(*family.elements, stream->element, slots); });
  if (!slots.ok) {
    return std::unexpected(values::eval_error(CompilerErrorMessage{CompilerErrorMessage::Impossible{
        "constraint source elements do not fit the domain's element type"}}));
  }
  for (std::size_t i = 0; i < slots.names.size(); ++i)
    out.env.types = out.env.types.insert(slots.names[i], typing::SharedType(slots.types[i]->inner));
  out.names = std::move(slots.names);

  auto value = evaluation::lower_and_evaluate(compiler.state->resolver, **domain);
  if (!value) return std::unexpected(std::move(value.error()));
  auto form = values::value_into_stream(std::move(*value));
  if (!form) return std::unexpected(std::move(form.error()));
  values::ValueStreamBox elements = values::iterate_stream(*form);
  std::int64_t position = 0;
  while (std::optional<Value> element = elements->next()) {
    auto subscript = source_element_subscript(*element, tuple_elements, position++);
    if (!subscript) return std::unexpected(std::move(subscript.error()));
    auto id = instance_id(compiler, name, *subscript);
    if (!id) return std::unexpected(std::move(id.error()));
    SourceInstance instance{*id, {}};
    if (auto r = bind_pattern_values(*family.elements, std::move(*element), instance.values); !r)
      return std::unexpected(std::move(r.error()));
    out.instances.push_back(std::move(instance));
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

EvalResult<ConstraintSubscript> subscript_items_of_instance(
    const Compiler& compiler, const model::Namespace& ns, const std::vector<DetExpr>& subscripts) {
  ConstraintSubscript items;
  typing::TypingEnv env = ns.typing_env();
  for (const DetExpr& e : subscripts) {
    auto typed = typed_model_expr(e, env, false);
    if (!typed) return std::unexpected(std::move(typed.error()));
    auto value = evaluation::lower_and_evaluate(compiler.state->resolver, **typed);
    if (!value) return std::unexpected(std::move(value.error()));
    auto item = value_into_constraint_subscript_item(std::move(*value));
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return items;
}

EvalResult<SourceInstances> source_instances(const Compiler& compiler, const model::Namespace& ns,
                                             const constraint_detection::ConstraintSource& source) {
  if (const auto* family = std::get_if<ConstraintDomain::Family>(&source.domain.node))
    return family_source_instances(compiler, ns, source.name, *family);
  ConstraintSubscript subscript;
  if (const auto* inst = std::get_if<ConstraintDomain::Instantiated>(&source.domain.node)) {
    auto items = subscript_items_of_instance(compiler, ns, inst->subscripts);
    if (!items) return std::unexpected(std::move(items.error()));
    subscript = std::move(*items);
  }
  auto id = instance_id(compiler, source.name, subscript);
  if (!id) return std::unexpected(std::move(id.error()));
  SourceInstances out;
  out.env = ns.typing_env();
  out.instances.push_back(SourceInstance{*id, {}});
  return out;
}

}  // namespace bq::compiler
