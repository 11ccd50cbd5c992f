#include "egraph/model_analysis/model_analysis.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "egraph/commands.h"
#include "egraph/engine_call.h"
#include "egraph/expr_encoding.h"
#include "egraph/leaf_terms.h"
#include "egraph/programs/fact_rules.h"
#include "egraph/rule_builders.h"
#include "egraph/tree/to_bq_expr.h"
#include "model/namespace.h"
#include "model/parameters/decision_variable.h"
#include "model/parameters/dict_keys.h"
#include "ast/build.h"

namespace bq::egraph {

namespace {

using PE = BQExpr<PlainExtension>;
using PT = BQType<PlainExtension>;
using model::BoundSide;
constexpr const char* kModelAnalysis = "MODEL_ANALYSIS";

ModelResult engine_step(EngineResult r) {
  if (!r) return std::unexpected(conversion_error_boxed(r.error()));
  return {};
}
// Through the writer, so that a large type (the keys of a dictionary) goes in once for all the
// items and facts that have it.
ModelResult set_type_of(PlainFactWriter& writer, const PE& item, const PT& type) {
  if (auto r = writer.set_type_of(item, type); !r)
    return std::unexpected(conversion_error_boxed(r.error()));
  return {};
}
PE fvar(support::Symbol name) { return PE{PE::FVar{name}}; }

constexpr std::int64_t kNamedExpressionCost = 10;
PE len_at(const PE& x, std::uint64_t k) {
  std::vector<PE> args;
  args.push_back(x);
  args.push_back(bq_expr_from<PlainExtension>(assert_rule_float_not_nan(static_cast<double>(k))));
  return PE{PE::Call{MathPrimOp::LenAt, std::move(args)}};
}
PE call_on(MathPrimOp op, PE arg) {
  std::vector<PE> args;
  args.push_back(std::move(arg));
  return PE{PE::Call{op, std::move(args)}};
}
eqsat::Expr tuple_of(std::vector<eqsat::Expr> items) { return engine_tuple_expr(std::move(items)); }
std::vector<eqsat::Expr> vars_of(const std::vector<support::Symbol>& symbols) {
  std::vector<eqsat::Expr> out;
  for (support::Symbol s : symbols) out.push_back(engine_var_of_symbol(s));
  return out;
}
eqsat::Fact belongs(eqsat::Expr element, eqsat::Expr set) {
  return eqsat::fact(rule_belong_to(std::move(element), std::move(set)));
}

// The patterns shared by arrays and dictionaries of m index components: "components" (one
// index variable per axis), and from two components on "opaque" (the whole subscript list as
// one variable) and "tuple" (its components named s_k_R, R drawn once per variable).
// `index_conditions` constrains a list of index variables, `whole_tuple_condition` the tuple
// of the opaque list.
std::vector<SubscriptPattern> subscript_patterns(
    const PE& x, std::uint64_t m, PlainConversionEnv& env,
    const std::function<std::vector<eqsat::Fact>(const std::vector<eqsat::Expr>&)>&
        index_conditions,
    const std::function<eqsat::Fact(eqsat::Expr)>& whole_tuple_condition) {
  const std::vector<support::Symbol> indices = pattern_index_symbols(0, m);
  std::vector<SubscriptPattern> out;
  out.push_back(SubscriptPattern{engine_subscript_expr(x, indices),
                                 index_conditions(vars_of(indices)), vars_of(indices), indices,
                                 "components"});
  if (m < 2) return out;
  static const support::Symbol kTuple = support::Symbol::intern("?i-tup");
  const eqsat::Expr whole = rule_tuple_var(kTuple);
  const std::uint64_t r = env.nonce_source->next64();
  const std::vector<support::Symbol> elements = fresh_index_symbols(0, m, r);
  std::vector<eqsat::Fact> opaque;
  opaque.push_back(whole_tuple_condition(whole));
  out.push_back(SubscriptPattern{engine_subscript_var(x, kTuple), std::move(opaque),
                                 subscript_index_exprs(whole, 0, m), kTuple, "opaque"});
  std::vector<eqsat::Fact> tuple;
  tuple.push_back(eqsat::fact_eq(whole, tuple_of(vars_of(elements))));
  for (eqsat::Fact& f : index_conditions(vars_of(elements))) tuple.push_back(std::move(f));
  out.push_back(SubscriptPattern{engine_subscript_var(x, kTuple), std::move(tuple),
                                 vars_of(elements), kTuple, "tuple"});
  return out;
}

// The kinds of a key's components: one, or one per component of tuple keys.
template <class Kind>
std::vector<Kind> key_kinds(const model::KeyKinds<Kind>& kinds) {
  if (const auto* one = std::get_if<Kind>(&kinds.node)) return {*one};
  return std::get<std::vector<Kind>>(kinds.node);
}
template <class Kind>
std::uint64_t key_count(const model::KeyKinds<Kind>& kinds) {
  const auto* many = std::get_if<std::vector<Kind>>(&kinds.node);
  return many ? many->size() : 1;
}

// The set a stream of keys ranges over, as the conditions of a sum over it write it: a
// stream made of a collection is that collection.
PE key_set_of_stream(PE stream) {
  if (auto* call = std::get_if<PE::Call>(&stream.node);
      call != nullptr && call->function == MathPrimOp::Stream && call->args.size() == 1)
    return std::move(call->args.front());
  return stream;
}

// Keys written in the model as a short Python list of labels, as the list a sum or a family
// over the same list ranges over (its labels in their order). A long list is left out: its
// pattern would write every label into the bound rules.
std::optional<PE> written_key_list(const model::KeyKinds<model::TotalDictKeyKind>& kinds) {
  constexpr std::size_t kMostWritten = 64;
  const auto* one = std::get_if<model::TotalDictKeyKind>(&kinds.node);
  const auto* literal = one ? std::get_if<model::TotalDictKeyKind::Literal>(&one->node) : nullptr;
  if (literal == nullptr || literal->variants.empty() || literal->variants.size() >= kMostWritten)
    return std::nullopt;
  std::vector<PE> items;
  for (support::Symbol label : literal->variants)
    items.push_back(PE{PE::Str{std::string(label.text())}});
  return PE{PE::List{std::move(items)}};
}

ModelResult load_decision_var(eqsat::EGraph& g, PlainFactWriter& writer, support::Symbol name,
                              const model::DecisionVar& var, PlainConversionEnv& env) {
  PlainTypingFacts& facts = writer.facts();
  const PE x = fvar(name);
  const PT element{PT::Scalar{model::decision_var_scalar_kind(var.kind), ast::Stage::Dynamic}};
  if (const auto* shape = std::get_if<model::ShapeSpec>(&var.repr.node)) {
    const auto& dims = shape->shape.inner;
    if (dims.empty()) {
      if (auto r = set_type_of(writer, x, element); !r) return r;
      for (BoundSide side : {BoundSide::Lower, BoundSide::Upper})
        if (auto r = decision_var_bound_facts(var, name, env, facts, g, x, side); !r) return r;
      return {};
    }
    std::vector<ArrayDim<PlainExtension>> shape_dims;
    for (const auto& d : dims)
      shape_dims.push_back(ArrayDim<PlainExtension>{ArrayDim<PlainExtension>::Fixed{
          PT{PT::RangeNat{expression_to_bq_expr(d.expr()->inner, env, facts)}}}});
    if (auto r = set_type_of(writer, x, PT{PT::ArrayLike{element, std::move(shape_dims), false}});
        !r)
      return r;
    for (std::uint64_t i = 0; i < dims.size(); ++i) {
      const eqsat::Expr length = bq_expr_to_engine_expr(len_at(x, i));
      const eqsat::Expr size =
          bq_expr_to_engine_expr(expression_to_bq_expr(dims[i].expr()->inner, env, facts));
      std::vector<eqsat::Command> program;
      program.push_back(
          eqsat::cmd_action(eqsat::action_expr(engine_call("universe_Expr", length))));
      program.push_back(eqsat::cmd_action(eqsat::action_expr(engine_call("universe_Expr", size))));
      program.push_back(eqsat::cmd_rewrite(kModelAnalysis, length, size));
      if (auto r = engine_step(g.run_program(std::move(program))); !r) return r;
    }
    auto patterns = subscript_patterns(
        x, dims.size(), env,
        [&](const std::vector<eqsat::Expr>& vars) {
          std::vector<eqsat::Fact> out;
          for (std::uint64_t k = 0; k < vars.size(); ++k)
            out.push_back(belongs(vars[k], bq_expr_to_engine_expr(len_at(x, k))));
          return out;
        },
        [&](eqsat::Expr whole) {
          std::vector<eqsat::Expr> lengths;
          for (std::uint64_t k = 0; k < dims.size(); ++k)
            lengths.push_back(bq_expr_to_engine_expr(len_at(x, k)));
          return belongs(std::move(whole), tuple_of(std::move(lengths)));
        });
    for (BoundSide side : {BoundSide::Lower, BoundSide::Upper})
      if (auto r = array_decision_var_bound_facts(var, name, env, facts, patterns, g, side); !r)
        return r;
    return {};
  }

  const auto& keys = std::get<model::DecisionVarShape::DictKeys>(var.repr.node).spec;
  if (auto r = set_type_of(writer, x,
                           PT{PT::TotalDict{element, convert_dict_key_type(keys, env, facts)}});
      !r)
    return r;
  const eqsat::Expr key_set = bq_expr_to_engine_expr(call_on(MathPrimOp::DictKeys, x));
  const auto* expression = std::get_if<model::DictKeyExpression>(&keys.node);
  const std::uint64_t m =
      expression ? key_count(expression->key_type)
                 : key_count(std::get<model::KeyKinds<model::TotalDictKeyKind>>(keys.node));
  std::optional<std::vector<PE>> sets = element_key_sets(var, env, facts);
  // Keys given as the elements of a stream of single keys (category labels, a range): the set
  // a sum over that stream ranges over.
  std::optional<PE> listed;
  if (expression && sets) {
    listed = std::move(sets->front());
    sets.reset();
  } else if (!expression) {
    listed = written_key_list(std::get<model::KeyKinds<model::TotalDictKeyKind>>(keys.node));
  }
  const bool per_component = sets && sets->size() == m;
  auto patterns = subscript_patterns(
      x, m, env,
      [&](const std::vector<eqsat::Expr>& vars) {
        std::vector<eqsat::Fact> out;
        if (per_component) {
          for (std::uint64_t k = 0; k < m; ++k)
            out.push_back(belongs(vars[k], bq_expr_to_engine_expr((*sets)[k])));
        } else if (m == 1) {
          out.push_back(belongs(vars[0], key_set));
        } else {
          out.push_back(belongs(tuple_of(vars), key_set));
        }
        return out;
      },
      [&](eqsat::Expr whole) { return belongs(std::move(whole), key_set); });
  if (listed) {
    // An element of the listed set is a key too: the bounds hold for x[k] with k in it.
    const std::vector<support::Symbol> index = pattern_index_symbols(0, 1);
    std::vector<eqsat::Fact> in_listed;
    in_listed.push_back(belongs(vars_of(index).front(), bq_expr_to_engine_expr(*listed)));
    patterns.push_back(SubscriptPattern{engine_subscript_expr(x, index), std::move(in_listed),
                                        vars_of(index), index, "listed"});
  }
  for (BoundSide side : {BoundSide::Lower, BoundSide::Upper})
    if (auto r = dict_decision_var_bound_facts(var, name, env, facts, patterns, g, side); !r)
      return r;
  return {};
}

}  // namespace

std::optional<std::vector<BQExpr<PlainExtension>>> element_key_sets(const model::DecisionVar& var,
                                                                    const PlainConversionEnv& env,
                                                                    PlainTypingFacts& facts) {
  std::vector<PE> sets;
  if (const auto* shape = std::get_if<model::ShapeSpec>(&var.repr.node)) {
    for (const auto& d : shape->shape.inner)
      sets.push_back(expression_to_bq_expr(d.expr()->inner, env, facts));
    return sets;
  }
  const auto& keys = std::get<model::DecisionVarShape::DictKeys>(var.repr.node).spec;
  if (const auto* expression = std::get_if<model::DictKeyExpression>(&keys.node)) {
    if (std::holds_alternative<std::vector<model::DictKeyKind>>(expression->key_type.node))
      return std::nullopt;  // tuples of a stream: no set per component
    sets.push_back(
        key_set_of_stream(expression_to_bq_expr(expression->inner.expr()->inner, env, facts)));
    return sets;
  }
  for (const auto& item :
       key_kinds(std::get<model::KeyKinds<model::TotalDictKeyKind>>(keys.node))) {
    std::optional<PE> set = model_key_item_to_bq_expr(item, env, facts);
    if (!set) return std::nullopt;
    sets.push_back(std::move(*set));
  }
  return sets;
}

ModelResult build_model_analysis(const model::Namespace& ns, eqsat::EGraph& g,
                                 PlainConversionEnv env, PlainTypingFacts& facts) {
  PlainFactWriter writer(g, facts);
  return build_model_analysis(ns, g, std::move(env), writer);
}

ModelResult build_model_analysis(const model::Namespace& ns, eqsat::EGraph& g,
                                 PlainConversionEnv env, PlainFactWriter& writer) {
  PlainTypingFacts& facts = writer.facts();
  if (auto r = engine_step(ensure_ruleset(g, kModelAnalysis)); !r) return r;
  for (const auto& [name, var] : ns.decision_vars()) {
    PlainConversionEnv item_env = env;
    if (auto r = load_decision_var(g, writer, name, var.inner, item_env); !r) return r;
  }
  for (const auto& [name, placeholder] : ns.placeholders()) {
    auto declared = ns.type_of(name);
    const PT type = convert_type_annotation(declared->type.value()->inner, env, facts);
    if (auto r = set_type_of(writer, fvar(name), type); !r) return r;
  }
  for (const auto& [name, named] : ns.named_exprs()) {
    const auto& definition = named.inner.definition;
    const PT type = convert_type_annotation(ast::typed_node_type(*definition), env, facts);
    if (auto r = set_type_of(writer, fvar(name), type); !r) return r;
    const PE value = expression_to_bq_expr(definition->inner, env, facts);
    std::vector<eqsat::Action> actions;
    actions.push_back(
        eqsat::action_union(bq_expr_to_engine_expr(fvar(name)), bq_expr_to_engine_expr(value)));
    // The name of a named expression costs more than a literal or a variable: when the algebra
    // finds it equal to one (`0 * x` is 0), a term read back names the literal, whose type is
    // the literal's, not the named expression's.
    actions.push_back(
        eqsat::action_set(engine_call("cost_table_FVar", symbol_to_egraph_literal(name)),
                          eqsat::int_lit(kNamedExpressionCost)));
    if (auto r = engine_step(run_egraph_actions(g, std::move(actions))); !r) return r;
  }
  return {};
}

}  // namespace bq::egraph
