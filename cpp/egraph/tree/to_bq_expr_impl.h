// The generic conversion behind to_bq_expr.h: the node conversion, the conversion of types,
// the binder conversion of stream expressions and the optimisation of each comprehension, as
// one class over the tree's phase P and the written extension X. Included only by the files
// that instantiate it (to_bq_expr_typed.cpp, to_bq_expr_python.cpp): the class is large, and
// each instance is compiled once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ast/deep_recursion.h"
#include "ast/expanded_size.h"
#include "ast/free_var_occurrences.h"
#include "ast/pattern_ops.h"
#include "ast/term_sum.h"
#include "ast/text_list.h"
#include "egraph/finite_float.h"
#include "egraph/programs/stream_optimization.h"
#include "egraph/tree_operators.h"
#include "egraph/tree/latex_binding.h"
#include "egraph/tree/to_bq_expr.h"
#include "egraph/tree/walk_once.h"
#include "support/background_release.h"
#include "support/forced_unwind.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/returned_stop.h"
#include "support/text_budget.h"
#include "typing/subtyping.h"

namespace bq::egraph::to_bq {

template <class X>
using ContextOf = std::conditional_t<std::is_same_v<X, PlainExtension>, PlainContext, LatexContext>;

inline constexpr bool kNoFacts = false;

// The converter of one conversion: its typing-fact table (null where the instance records
// none) and the settings its types imply. Every method takes its environment by value or
// borrows it, as the interface says; children get copies.
template <class P, class X>
class TreeToBQ {
 public:
  using Env = ConversionEnv<ContextOf<X>>;
  using Node = ast::AstExpr<P>;
  using Ref = ast::ExprRef<P>;
  using E = BQExpr<X>;
  using T = BQType<X>;
  using C = Condition<X>;
  static constexpr bool kLatex = std::is_same_v<X, LatexExtension>;
  static constexpr bool kTyped = std::is_same_v<P, ast::TypedPhase>;

  explicit TreeToBQ(TypingFacts<X>* facts) : facts_(facts) {}

  // Runs `walk(converter)` from outside, on a converter of its own: a stop (Ctrl-C) that a level
  // of the walk noted is thrown once the walk is back.
  template <class Walk>
  static auto entry(TypingFacts<X>* facts, Walk&& walk) {
    TreeToBQ converter(facts);
    auto out = walk(converter);
    if (converter.stop_.stopped()) [[unlikely]] {
      converter.stop_.release(out);
      throw support::Interrupted{};
    }
    return out;
  }

  // A stop polled at any depth is noted by the nearest node's conversion, which returns a
  // placeholder; every level above returns at once on it and the entry throws it. Thrown
  // through the levels instead, it unwound several frames a level, each far slower than it
  // runs: a tree from a Python loop nests tens of thousands of levels.
  E expr(const Node& node, Env env) {
    if (stop_.stopped()) [[unlikely]]
      return stopped_value();
    try {
      return converted(node, std::move(env));
    } catch (const support::Interrupted&) {
      stop_.note();
      return stopped_value();
    }
  }
  E child(const Ref& ref, const Env& env) {
    if (stop_.stopped()) [[unlikely]]
      return stopped_value();  // nothing converted is remembered as literal data
    if constexpr (kLatex) ast::refuse_written_out_past_budget(ref);  // a shared cell, at once
    if constexpr (kTyped && !kLatex) {
      if (facts_ != nullptr && is_literal_data(ref->inner)) return literal_data(ref, env);
    }
    return expr(ref->inner, env);
  }

  T type(const ast::Type<P>& t, Env env) {
    ast::RecursionStep step;
    return type_case(t, env);
  }

 private:
  static E stopped_value() { return E{typename E::Nothing{}}; }

  // Inlined into expr: a level of a deep tree takes one frame of the large stack, as before the
  // stop was caught there.
  [[gnu::always_inline]] E converted(const Node& node, Env env) {
    ast::RecursionStep step;
    countdown_.tick();  // a tree from a Python loop has millions of nodes
    // What LaTeX converts is written out: each node counts against the text's budget.
    if constexpr (kLatex) support::charge_text(1);
    if constexpr (kTyped && !kLatex) {
      if (std::optional<E> stand_in = listed_labels_stand_in(node, env)) return *stand_in;
    }
    E out = node_case(node, env);
    if (stop_.stopped()) [[unlikely]] {
      stop_.release(out);  // what this level built, near the stop, may be large
      return stopped_value();
    }
    if constexpr (kLatex) apply_custom_latex(node, out);
    if constexpr (kTyped) {
      if (facts_ != nullptr) {
        try {
          record(node, env, out);
        } catch (...) {
          support::rethrow_forced_unwind();
          // Stopped (Ctrl-C) while recording the facts of what was just converted: that may
          // be a listing of a million labels, freed on another thread while the user waits.
          support::release_in_background(out);
          throw;
        }
      }
    }
    return out;
  }

 public:
  // ---- binders (Part of the conversion's cases; also entry points) ----

  std::optional<Comprehension<X>> bound_scope(const Node& s, const Env& env) {
    ast::RecursionStep step;
    using N = Node;
    const std::size_t mark = facts_ ? facts_->mark() : 0;
    std::optional<Comprehension<X>> built;
    if (const auto* tuple = s.template get_if<typename N::Tuple>()) {
      Env e = env;
      VarPattern::Tuple members;
      std::vector<E> terms;
      for (std::size_t k = 0; k < tuple->components.size(); ++k) {
        support::Symbol name = product_name(k);
        if constexpr (kLatex) {
          if (auto styled = set_style_element_name(tuple->components[k]->inner)) name = *styled;
        }
        Var var = conversion_env_bump_name(e, name);
        members.items.push_back(VarPattern{VarPattern::Named{var}});
        terms.push_back(bq_expr_from<X>(var));
      }
      std::vector<C> conditions = body(s, VarPattern{std::move(members)}, e);
      // A domain written out (a million labels) dies on another thread when Ctrl-C stops what
      // follows.
      const support::ReleaseInBackgroundOnUnwind abandoned(conditions);
      built = Comprehension<X>{E{typename E::Tuple{std::move(terms)}}, std::move(conditions)};
    } else if (const auto* map = s.template get_if<typename N::Map>()) {
      const auto* lam = map->func->inner.template get_if<typename N::Lam>();
      if (lam == nullptr) return std::nullopt;
      auto scope = open_scope(s, lam->pattern->inner, env, true);
      std::vector<C> conditions = body(map->arg->inner, scope.pattern, scope.outer);
      const support::ReleaseInBackgroundOnUnwind abandoned(conditions);
      reserve_free_names(lam->body->inner, scope.inner);
      E term = child(lam->body, scope.inner);
      built = Comprehension<X>{std::move(term), std::move(conditions)};
    } else if (const auto* filter = s.template get_if<typename N::Filter>()) {
      const auto* lam = filter->predicate->inner.template get_if<typename N::Lam>();
      if (lam == nullptr) return std::nullopt;
      auto scope = open_scope(s, lam->pattern->inner, env, false);
      std::vector<C> conditions = body(filter->operand->inner, scope.pattern, scope.outer);
      const support::ReleaseInBackgroundOnUnwind abandoned(conditions);
      conditions.push_back(C{typename C::SuchThat{child(lam->body, scope.inner)}});
      built = Comprehension<X>{bound_pattern_to_expr<X>(scope.pattern), std::move(conditions)};
    } else if (const auto* flat_map = s.template get_if<typename N::FlatMap>()) {
      const auto* lam = flat_map->func->inner.template get_if<typename N::Lam>();
      if (lam == nullptr) return std::nullopt;
      auto scope = open_scope(s, lam->pattern->inner, env, true);
      std::vector<C> conditions = body(flat_map->arg->inner, scope.pattern, scope.outer);
      const support::ReleaseInBackgroundOnUnwind abandoned(conditions);
      reserve_free_names(lam->body->inner, scope.inner);
      Env e = scope.inner;
      static const support::Symbol kElement = support::Symbol::intern("x");
      Var element = conversion_env_bump_name(e, kElement);
      for (C& c : body(lam->body->inner, VarPattern{VarPattern::Named{element}}, e))
        conditions.push_back(std::move(c));
      built = Comprehension<X>{bq_expr_from<X>(element), std::move(conditions)};
    } else if (const auto* to_stream = s.template get_if<typename N::ToStream>()) {
      built = bound_scope(to_stream->operand->inner, env);
      if (!built) return std::nullopt;
    } else {
      return std::nullopt;
    }
    return optimized(std::move(*built), mark);
  }

  std::vector<C> body(const Node& stream, VarPattern pattern, const Env& env) {
    ast::RecursionStep step;
    using N = Node;
    const Node* s = &stream;
    const Ref* unwrapped = nullptr;  // the cell of `s`, once unwrapped
    while (const auto* wrapper = s->template get_if<typename N::ToStream>()) {
      unwrapped = &wrapper->operand;
      s = &wrapper->operand->inner;
    }

    if (const auto* literal = s->template get_if<typename N::Literal>()) {
      std::vector<C> out;
      out.push_back(belong_to(bound_pattern_to_expr<X>(pattern), literal_set(*literal),
                              node_set_kind(*s, env)));
      return out;
    }
    if (const auto* tuple = s->template get_if<typename N::Tuple>()) {
      auto* members = std::get_if<VarPattern::Tuple>(&pattern.node);
      if (members != nullptr && members->items.size() == tuple->components.size()) {
        std::vector<C> out;
        out.reserve(tuple->components.size());
        for (std::size_t k = 0; k < tuple->components.size(); ++k)
          for (C& c : body(tuple->components[k]->inner, members->items[k], env))
            out.push_back(std::move(c));
        return out;
      }
    } else if (const auto* map = s->template get_if<typename N::Map>()) {
      if (const auto* lam = map->func->inner.template get_if<typename N::Lam>()) {
        auto scope = open_scope(*s, lam->pattern->inner, env, true);
        std::vector<C> out = body(map->arg->inner, std::move(scope.pattern), scope.outer);
        out.push_back(
            C{typename C::Let{bound_pattern_to_expr<X>(pattern), child(lam->body, scope.inner)}});
        return out;
      }
    } else if (const auto* filter = s->template get_if<typename N::Filter>()) {
      if (const auto* lam = filter->predicate->inner.template get_if<typename N::Lam>()) {
        auto scope = open_scope(*s, lam->pattern->inner, env, true);
        std::vector<C> out = body(filter->operand->inner, scope.pattern, scope.outer);
        out.push_back(C{typename C::SuchThat{child(lam->body, scope.inner)}});
        out.push_back(C{typename C::Let{bound_pattern_to_expr<X>(pattern),
                                        bound_pattern_to_expr<X>(scope.pattern)}});
        return out;
      }
    } else if (const auto* flat_map = s->template get_if<typename N::FlatMap>()) {
      if (const auto* lam = flat_map->func->inner.template get_if<typename N::Lam>()) {
        auto scope = open_scope(*s, lam->pattern->inner, env, true);
        std::vector<C> out = body(flat_map->arg->inner, std::move(scope.pattern), scope.outer);
        for (C& c : body(lam->body->inner, std::move(pattern), scope.inner))
          out.push_back(std::move(c));
        return out;
      }
    }
    E set = unwrapped != nullptr && !kLatex ? child(*unwrapped, env) : expr(*s, env);
    auto kind = membership_set_kind(env, set, *s);
    std::vector<C> out;
    out.push_back(belong_to(bound_pattern_to_expr<X>(pattern), std::move(set), kind));
    return out;
  }

 private:
  using BelongToExt = typename X::XBelongTo;

  // ---- nodes ----

  E node_case(const Node& node, const Env& env) {
    using N = Node;
    return std::visit(
        [&](const auto& n) -> E {
          using V = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<V, typename N::Literal>) {
            return literal_set(n);
          } else if constexpr (std::is_same_v<V, typename N::FVar>) {
            return E{typename E::FVar{n.name}};
          } else if constexpr (std::is_same_v<V, typename N::BVar>) {
            return bound_var(n.index, env);
          } else if constexpr (std::is_same_v<V, typename N::Sig>) {
            T sig = type(n.sig->inner, env);
            return E{typename E::Sig{std::move(sig), child(n.body, env)}};
          } else if constexpr (std::is_same_v<V, typename N::Tuple>) {
            return E{typename E::Tuple{children(n.components, env)}};
          } else if constexpr (std::is_same_v<V, typename N::List>) {
            return E{typename E::List{children(n.elements, env)}};
          } else if constexpr (std::is_same_v<V, typename N::Dict>) {
            std::vector<BQExprPair<X>> pairs;
            pairs.reserve(n.entries.size());
            for (const auto& [key, value] : n.entries) {
              E k = child(key, env);
              pairs.push_back(BQExprPair<X>{std::move(k), child(value, env)});
            }
            return E{typename E::Dict{std::move(pairs)}};
          } else if constexpr (std::is_same_v<V, typename N::Slice>) {
            const auto& spec = n.spec->inner;
            E start = optional_child(spec.start, env);
            E end = optional_child(spec.stop, env);
            E step = optional_child(spec.step, env);
            return E{typename E::Slice{std::move(start), std::move(end), std::move(step)}};
          } else if constexpr (std::is_same_v<V, typename N::Lam>) {
            return lambda(n, env);
          } else if constexpr (std::is_same_v<V, typename N::App>) {
            E function = child(n.lhs, env);
            return E{typename E::App{std::move(function), child(n.rhs, env)}};
          } else if constexpr (std::is_same_v<V, typename N::IterCategoryLabels>) {
            return call(MathPrimOp::IterCategoryLabels, label_name(n.name));
          } else if constexpr (std::is_same_v<V, typename N::CategoryLabelCount>) {
            return call(MathPrimOp::CategoryLabelCount, label_name(n.name));
          } else if constexpr (std::is_same_v<V, typename N::OverloadedShapeOp>) {
            const ast::ShapeOp& op = n.operator_.inner;
            if (!op.is_len_at()) return call(MathPrimOp::Shape, child(n.arg, env));
            E arg = child(n.arg, env);
            return call(MathPrimOp::LenAt, std::move(arg), natural(op.axis().inner));
          } else if constexpr (std::is_same_v<V, typename N::OverloadedUnaryNumeric>) {
            return call(engine_op(n.operator_.inner), child(n.arg, env));
          } else if constexpr (std::is_same_v<V, typename N::OverloadedUnaryLogical>) {
            return call(MathPrimOp::Not, child(n.arg, env));
          } else if constexpr (std::is_same_v<V, typename N::OverloadedBinaryLogical>) {
            return bin(n.lhs, engine_op(n.operator_.inner), n.rhs, env);
          } else if constexpr (std::is_same_v<V, typename N::OverloadedBinaryNumeric>) {
            return bin(n.lhs, engine_op(n.operator_.inner), n.rhs, env);
          } else if constexpr (std::is_same_v<V, typename N::OverloadedComparison>) {
            const auto& c = n.comparison;
            return bin(c.lhs, engine_op(c.operator_.inner), c.rhs, env);
          } else if constexpr (std::is_same_v<V, typename N::OverloadedNumericFold>) {
            return fold(n.operator_.inner, n.operand->inner, env);
          } else if constexpr (std::is_same_v<V, typename N::FoldTensorLike>) {
            if (!n.axis) return fold(n.operator_.inner, n.arg->inner, env);
            E operand = child(n.arg, env);
            std::vector<E> axes;
            axes.reserve(n.axis->size());
            for (const auto& axis : *n.axis) axes.push_back(natural(axis.inner));
            return E{typename E::TensorFold{n.operator_.inner, std::move(operand), std::move(axes),
                                            fold_payload()}};
          } else if constexpr (std::is_same_v<V, typename N::Map>) {
            return comprehension_or(node, env, MathPrimOp::Map, n.func, n.arg);
          } else if constexpr (std::is_same_v<V, typename N::Roll>) {
            std::vector<E> args;
            args.push_back(child(n.array, env));
            args.push_back(child(n.offset, env));
            if (n.axis) args.push_back(natural(*n.axis));
            return E{typename E::Call{MathPrimOp::Roll, std::move(args)}};
          } else if constexpr (std::is_same_v<V, typename N::Filter>) {
            return comprehension_or(node, env, MathPrimOp::Filter, n.predicate, n.operand);
          } else if constexpr (std::is_same_v<V, typename N::FlatMap>) {
            return comprehension_or(node, env, MathPrimOp::FlatMap, n.func, n.arg);
          } else if constexpr (std::is_same_v<V, typename N::Rows>) {
            return call(MathPrimOp::Rows, child(n.array, env));
          } else if constexpr (std::is_same_v<V, typename N::Indices>) {
            return call(MathPrimOp::Indices, child(n.array, env));
          } else if constexpr (std::is_same_v<V, typename N::Enumerate>) {
            return call(MathPrimOp::Enumerate, child(n.operand, env));
          } else if constexpr (std::is_same_v<V, typename N::NDEnumerate>) {
            return call(MathPrimOp::NDEnumerate, child(n.operand, env));
          } else if constexpr (std::is_same_v<V, typename N::Subscript>) {
            E base = child(n.body, env);
            std::vector<E> subscripts = children(n.subscripts.inner, env);
            return E{typename E::Subscript{std::move(base), std::move(subscripts),
                                           subscript_payload(node)}};
          } else if constexpr (std::is_same_v<V, typename N::ToStream>) {
            if (auto c = bound_scope(node, env)) return set_comprehension(std::move(*c));
            return call(MathPrimOp::Stream, child(n.operand, env));
          } else if constexpr (std::is_same_v<V, typename N::Unique>) {
            return call(MathPrimOp::Unique, child(n.operand, env));
          } else if constexpr (std::is_same_v<V, typename N::DictOp>) {
            constexpr MathPrimOp kViews[] = {MathPrimOp::DictKeys, MathPrimOp::DictValues,
                                             MathPrimOp::DictItems};
            return call(kViews[static_cast<std::uint8_t>(n.operator_.inner)], child(n.dict, env));
          } else if constexpr (std::is_same_v<V, typename N::Range>) {
            std::vector<E> bounds;
            std::visit(
                [&](const auto& spec) {
                  std::apply(
                      [&](const auto&... bound) { (bounds.push_back(child(bound, env)), ...); },
                      spec.fields());
                },
                n.spec.node);
            return E{typename E::Call{MathPrimOp::Range, std::move(bounds)}};
          } else if constexpr (std::is_same_v<V, typename N::GenArray>) {
            std::vector<E> args;
            args.reserve(n.shape.size() + 1);
            args.push_back(child(n.func, env));
            for (const Ref& dim : n.shape) args.push_back(child(dim, env));
            return E{typename E::Call{MathPrimOp::GenArray, std::move(args)}};
          } else if constexpr (std::is_same_v<V, typename N::TermSum>) {
            // A compact sum converts as the tree it stands for.
            return node_case(ast::expanded_term_sum_root<P>(n), env);
          } else if constexpr (std::is_same_v<V, typename N::TextList>) {
            if constexpr (kTyped && !kLatex) {
              if (in_literal_data_) return text_list_as_literal_data(n);
            }
            return node_case(ast::expanded_text_list<P>(n), env);
          } else {
            static_assert(std::is_same_v<V, typename N::GenDict>);
            E func = child(n.func, env);
            return call(MathPrimOp::GenDict, std::move(func), child(n.key_set, env));
          }
        },
        node.node);
  }

  std::vector<E> children(std::span<const Ref> refs, const Env& env) {
    std::vector<E> out;
    out.reserve(refs.size());
    for (const Ref& r : refs) {
      if (stop_.stopped()) [[unlikely]]
        break;  // the list is dropped above: a million items need no placeholders
      out.push_back(child(r, env));
    }
    return out;
  }
  E optional_child(const std::optional<Ref>& ref, const Env& env) {
    return ref ? child(*ref, env) : E{typename E::Nothing{}};
  }
  template <class... Args>
  static E call(MathPrimOp op, Args&&... args) {
    std::vector<E> list;
    list.reserve(sizeof...(Args));
    (list.push_back(std::forward<Args>(args)), ...);
    return E{typename E::Call{op, std::move(list)}};
  }
  static E natural(std::uint64_t n) {
    return bq_expr_from<X>(F64WithFinF64Ops(static_cast<double>(n)));
  }
  static E label_name(support::Symbol name) { return bq_expr_from<X>(std::string(name.text())); }
  E bin(const Ref& lhs, MathBinOp op, const Ref& rhs, const Env& env) {
    E l = child(lhs, env);
    return E{typename E::Bin{std::move(l), op, child(rhs, env)}};
  }
  // A literal, as a node or as the set of a membership: an integer as the nearest float.
  static E literal_set(const typename Node::Literal& literal) {
    using L = ast::LiteralValue<P>;
    return std::visit(
        [](const auto& v) -> E {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, typename L::Integer>)
            return bq_expr_from<X>(assert_rule_float_not_nan(static_cast<double>(v.value.inner)));
          else if constexpr (std::is_same_v<V, typename L::Float>)
            return bq_expr_from<X>(assert_rule_float_not_nan(v.value.inner));
          else if constexpr (std::is_same_v<V, typename L::String>)
            return bq_expr_from<X>(std::string(v.value.inner));
          else
            return bq_expr_from<X>(static_cast<bool>(v.value.inner));
        },
        literal.literal.inner.node);
  }

  E bound_var(const ast::BoundVar& index, const Env& env) {
    if (std::optional<Var> var = conversion_env_bound_var(env, index)) return bq_expr_from<X>(*var);
    const Var dangling{
        support::Symbol::intern("__dangling_bvar_" + std::to_string(index.var_offset)), 0,
        Nonce{0}};
    return bq_expr_from<X>(dangling);
  }

  E lambda(const typename Node::Lam& lam, const Env& env) {
    Env inner = conversion_env_bind_pattern(env, lam.pattern->inner);
    E pattern = lambda_pattern(lam.pattern->inner, inner);
    E body = child(lam.body, inner);
    OptionalBQType<X> hint;
    if (lam.type_hint) hint = type((*lam.type_hint)->inner, env);
    return E{typename E::Lam{std::move(pattern), std::move(body), std::move(hint)}};
  }
  E lambda_pattern(const ast::Pattern<P>& pattern, const Env& inner) {
    return bound_pattern_to_expr<X>(pattern_vars(pattern, inner));
  }

  E fold(ast::OverloadedFoldOp op, const Node& operand, const Env& env) {
    if (auto c = bound_scope(operand, env))
      return E{typename E::Fold{op, std::move(c->conditions), std::move(c->term), fold_payload()}};
    return E{typename E::Fold{op, {}, expr(operand, env), fold_payload()}};
  }
  static Box<typename X::XFold> fold_payload() {
    if constexpr (kLatex)
      return FoldRangeHint{};
    else
      return ast::NoExt{};
  }
  static Box<typename X::XSubscript> subscript_payload(const Node& node) {
    if constexpr (kLatex)
      return node_latex_metadata(node).subscript_styles();
    else
      return ast::NoExt{};
  }

  E comprehension_or(const Node& node, const Env& env, MathPrimOp op, const Ref& func,
                     const Ref& arg) {
    if (auto c = bound_scope(node, env)) return set_comprehension(std::move(*c));
    E f = child(func, env);
    return call(op, std::move(f), child(arg, env));
  }
  static E set_comprehension(Comprehension<X> c) {
    return E{typename E::SetComprehension{std::move(c.term), std::move(c.conditions)}};
  }

  // ---- literal data ----

  // A list or tuple of literals (or of such tuples), as a domain or keys written as a Python
  // list are: its conversion and facts depend on nothing around it.
  static bool is_literal_data(const Node& node) {
    constexpr std::size_t kWorthRemembering = 16;
    if (const auto* texts = node.template get_if<typename Node::TextList>())
      return texts->texts->texts.size() >= kWorthRemembering;
    const std::vector<Ref>* items = nullptr;
    if (const auto* list = node.template get_if<typename Node::List>())
      items = &list->elements;
    else if (const auto* tuple = node.template get_if<typename Node::Tuple>())
      items = &tuple->components;
    if (items == nullptr || items->size() < kWorthRemembering) return false;
    for (const Ref& item : *items) {
      const Node& n = item->inner;
      if (n.template get_if<typename Node::Literal>() != nullptr) continue;
      const auto* tuple = n.template get_if<typename Node::Tuple>();
      if (tuple == nullptr) return false;
      for (const Ref& c : tuple->components)
        if (c->inner.template get_if<typename Node::Literal>() == nullptr) return false;
    }
    return true;
  }
  // Literal data met again (a family's domain is converted for its source, its conditions
  // and its parameter's type) is the value converted the first time, its facts touched again.
  // The table keeps the cell alive, so that its address names it for the table's lifetime.
  E literal_data(const Ref& ref, const Env& env) {
    const Node& node = ref->inner;
    // A copy forgets where its original was interned; these never change, so the copies
    // keep the original's term and intern in constant time.
    auto interned_copy = [](const E& e) {
      E copy = e;
      copy.interned = e.interned;
      return copy;
    };
    if (const auto* known = facts_->converted_literal_data(ref.get())) {
      facts_->touch(known->facts);
      return interned_copy(known->expression);
    }
    const std::size_t mark = facts_->mark();
    // Restored however the conversion ends (a walk abandoned to be run again on a larger
    // stack starts from where it began).
    struct InLiteralData {
      bool& flag;
      bool outer;
      ~InLiteralData() { flag = outer; }
    } scope{in_literal_data_, std::exchange(in_literal_data_, true)};
    E out = expr(node, env);
    if (stop_.stopped()) [[unlikely]]
      return out;  // a placeholder, not the data's conversion
    facts_->remember_literal_data(ref.shared(), interned_copy(out), mark);
    return out;
  }
  // A listing of texts in literal data, each a string typed as itself (which records no fact):
  // the strings are its conversion, without the literal nodes of its expansion (a million of
  // them, and a tenth of a second to free with nothing polled).
  E text_list_as_literal_data(const typename Node::TextList& list) {
    const std::vector<support::Symbol>& texts = list.texts->texts;
    std::vector<E> items;
    items.reserve(texts.size());
    for (support::Symbol text : texts) {
      countdown_.tick();
      items.push_back(bq_expr_from<X>(std::string(text.text())));
    }
    return E{typename E::List{std::move(items)}};
  }
  // A string of literal data typed as itself (the one-literal `LiteralString` of its text).
  static bool typed_as_itself(const E& converted, const typing::Type& type) {
    const auto* str = std::get_if<typename E::Str>(&converted.node);
    if (str == nullptr) return false;
    const auto* literal = std::get_if<typename typing::Type::LiteralString>(&type.node);
    return literal != nullptr && literal->variants.inner.size() == 1 &&
           literal->variants.inner.begin()->text() == str->value;
  }

  // ---- typing facts ----

  void record(const Node& node, const Env& env, const E& converted) {
    const ast::TypedExt& ext = node.ext();
    ast::Rc<typing::Type> type_ref =
        std::visit([](const auto& a) -> ast::Rc<typing::Type> { return a.type_; }, ext);
    // A label of literal data typed as itself records nothing: the engine's rules read the
    // types of scalars, ranges, arrays, dicts and streams only, and a listed domain of 10^6
    // labels would write a million facts (two thirds of its conversion) that no rule matches.
    if (in_literal_data_ && typed_as_itself(converted, *type_ref)) return;
    record_type(std::move(type_ref), env, converted);
  }

  // The listed labels of a detection run (listed_labels.h), written as the labels of their
  // stand-in category and typed as a category's labels are.
  std::optional<E> listed_labels_stand_in(const Node& node, const Env& env) {
    const auto* texts = node.template get_if<typename Node::TextList>();
    if (texts == nullptr || facts_ == nullptr || facts_->listed_labels() == nullptr) return {};
    // Another list puts the run in doubt, and the run is made again the general way: it is
    // not written out for nothing.
    facts_->listed_labels()->is_listed_list(texts->texts->texts);
    const support::Symbol name = support::Symbol::intern(ListedLabels::kStandIn);
    E out = call(MathPrimOp::IterCategoryLabels, label_name(name));
    typing::Type label = typename typing::Type::CategoryLabel{ast::located(name)};
    ast::Rc<typing::Type> type(
        typing::Type{typename typing::Type::Stream{ast::located_type(std::move(label))}});
    record_type(std::move(type), env, out);
    return out;
  }

  void record_type(ast::Rc<typing::Type> type_ref, const Env& env, const E& converted) {
    const eqsat::TermId key = facts_->key_of(converted);
    if (const std::optional<std::size_t> known = facts_->find(key)) {
      const ast::Rc<typing::Type>& recorded = (*facts_)[*known].type;
      // A variable met again with its own type (one of many keys, say) keeps its fact as it
      // is: joining the type with itself, and writing it for the engine, would cost its size.
      if (recorded.same_cell(type_ref) ||
          ast::run_guarded([&] { return *recorded == *type_ref; })) {
        facts_->touch(*known);
        return;
      }
      if (std::optional<typing::Type> joined = typing::join_types(*recorded, *type_ref))
        type_ref = ast::Rc<typing::Type>(std::move(*joined));
    }
    T engine_type = type(*type_ref, env);
    if (stop_.stopped()) [[unlikely]]
      return;  // a type converted in part (a range's bound stopped) is no fact
    facts_->record(key, std::move(type_ref), std::move(engine_type));
  }

  // ---- types ----

  T type_case(const ast::Type<P>& t, const Env& env) {
    using Ty = ast::Type<P>;
    return std::visit(
        [&](const auto& v) -> T {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, typename Ty::Bool>) {
            return T{typename T::Bool{}};
          } else if constexpr (std::is_same_v<V, typename Ty::String>) {
            return T{typename T::String{}};
          } else if constexpr (std::is_same_v<V, typename Ty::LiteralString>) {
            if constexpr (kTyped && !kLatex) {
              // Another literal type puts the run in doubt (the stand-in, written for nothing).
              if (facts_ != nullptr && facts_->listed_labels() != nullptr) {
                facts_->listed_labels()->is_listed_type(v.variants.inner.names());
                return T{typename T::CategoryLabel{ListedLabels::kStandIn}};
              }
            }
            // The type of a listed domain holds a million literals.
            std::vector<std::string> texts;
            texts.reserve(v.variants.inner.size());
            for (support::Symbol s : v.variants.inner) {
              countdown_.tick();
              texts.emplace_back(s.text());
            }
            return T{typename T::LiteralString{std::move(texts)}};
          } else if constexpr (std::is_same_v<V, typename Ty::CategoryLabel>) {
            return T{typename T::CategoryLabel{std::string(v.name.inner.text())}};
          } else if constexpr (std::is_same_v<V, typename Ty::Scalar>) {
            return T{typename T::Scalar{v.kind, v.mode}};
          } else if constexpr (std::is_same_v<V, typename Ty::Tensor> ||
                               std::is_same_v<V, typename Ty::Jagged>) {
            constexpr bool kJagged = std::is_same_v<V, typename Ty::Jagged>;
            T element = type(v.spec.element->inner, env);
            std::vector<ArrayDim<X>> shape;
            shape.reserve(v.spec.shape.size());
            for (const auto& dim : v.spec.shape) {
              if (!dim.specified) {
                shape.push_back(ArrayDim<X>{typename ArrayDim<X>::InferredFromData{}});
              } else if constexpr (kJagged) {
                shape.push_back(
                    ArrayDim<X>{typename ArrayDim<X>::AtMost{type((*dim.specified)->inner, env)}});
              } else {
                shape.push_back(
                    ArrayDim<X>{typename ArrayDim<X>::Fixed{type((*dim.specified)->inner, env)}});
              }
            }
            return T{typename T::ArrayLike{std::move(element), std::move(shape), kJagged}};
          } else if constexpr (std::is_same_v<V, typename Ty::Tuple>) {
            std::vector<T> items;
            items.reserve(v.components.size());
            for (const auto& c : v.components) items.push_back(type(c->inner, env));
            return T{typename T::Tuple{std::move(items)}};
          } else if constexpr (std::is_same_v<V, typename Ty::Stream>) {
            return T{typename T::Stream{type(v.element->inner, env)}};
          } else if constexpr (std::is_same_v<V, typename Ty::Arrow>) {
            T domain = type(v.domain->inner, env);
            return T{typename T::Arrow{std::move(domain), type(v.codomain->inner, env)}};
          } else if constexpr (std::is_same_v<V, typename Ty::Comparison>) {
            T lhs = type(v.lhs->inner, env);
            return T{typename T::Comparison{std::move(lhs), type(v.rhs->inner, env)}};
          } else if constexpr (std::is_same_v<V, typename Ty::RangeNat>) {
            return T{typename T::RangeNat{child(v.upper_bound, env)}};
          } else if constexpr (std::is_same_v<V, typename Ty::ElementOf>) {
            return T{typename T::ElementOf{child(v.set, env)}};
          } else if constexpr (std::is_same_v<V, typename Ty::Slice>) {
            return T{typename T::Slice{}};
          } else if constexpr (std::is_same_v<V, typename Ty::Bottom>) {
            return T{typename T::Bottom{}};
          } else {
            static_assert(std::is_same_v<V, typename Ty::PartialDict> ||
                          std::is_same_v<V, typename Ty::TotalDict>);
            T element = type(v.value->inner, env);
            T keys = type(v.key->inner, env);
            if constexpr (std::is_same_v<V, typename Ty::PartialDict>)
              return T{typename T::PartialDict{std::move(element), std::move(keys)}};
            else
              return T{typename T::TotalDict{std::move(element), std::move(keys)}};
          }
        },
        t.node);
  }

  // ---- binders ----

  static support::Symbol product_name(std::size_t k) {
    static const support::Symbol kNames[] = {
        support::Symbol::intern("i"), support::Symbol::intern("j"), support::Symbol::intern("k"),
        support::Symbol::intern("l"), support::Symbol::intern("m"), support::Symbol::intern("n")};
    return k < 6 ? kNames[k] : kNames[0];
  }

  // The scope of a lambda over the stream node `over`. On the LaTeX side a set style that
  // names the element of `over` names the one variable, when `by_display_name` and the
  // pattern binds a single position (a tuple pattern keeps its own names: one variable could
  // not stand for its positions).
  OpenedScope<ContextOf<X>> open_scope(const Node& over, const ast::Pattern<P>& pattern,
                                       const Env& env, bool by_display_name) {
    if constexpr (kLatex) {
      if (by_display_name && pattern.template get_if<typename ast::Pattern<P>::BVar>()) {
        if (auto name = set_style_element_name(over)) {
          BoundNamed<LatexContext> bound = conversion_env_bind_named(env, *name);
          return {std::move(bound.pattern), std::move(bound.outer), std::move(bound.inner)};
        }
      }
    }
    return open_lambda_scope(env, pattern);
  }

  void reserve_free_names(const Node& lambda_body, Env& inner) {
    for (support::Symbol name : ast::free_var_names(lambda_body))
      conversion_env_bump_name(inner, name);
  }

  C belong_to(E element, E set, BelongToExt ext) {
    return C{typename C::BelongTo{std::move(element), std::move(set), std::move(ext)}};
  }
  BelongToExt node_set_kind(const Node& set, const Env& env) {
    if constexpr (kLatex)
      return set_kind_of_expr(set, *env.context);
    else
      return ast::NoExt{};
  }
  BelongToExt membership_set_kind(const Env& env, const E& converted, const Node& set) {
    if constexpr (kLatex)
      return set_kind_of_membership_set(env, converted, set);
    else
      return ast::NoExt{};
  }

  // The comprehension after the stream optimisation, fed with the facts of its own parts
  // (recorded since `mark`); the comprehension as built when the optimisation fails or
  // could not change it (then no engine instance is made).
  Comprehension<X> optimized(Comprehension<X> built, std::size_t mark) {
    if (stop_.stopped()) [[unlikely]]
      return built;  // stopped below: dropped above, not worth an engine run
    std::vector<eqsat::Action> seeds;
    if (facts_ != nullptr) {
      const std::vector<std::size_t> since = facts_->facts_since(mark);
      if (!comprehension_may_simplify(built, facts_->mention_let(since), facts_->terms()))
        return built;
      seeds = type_of_seed_actions(*facts_, since);
    } else if (!comprehension_may_simplify(built, false)) {
      return built;
    }
    Converted<Comprehension<X>> result;
    if constexpr (kLatex)
      result = build_stream_optimization_latex(built, std::move(seeds));
    else
      result = build_stream_optimization(built, std::move(seeds));
    return choose_optimised_comprehension(std::move(result), std::move(built));
  }

  // The variables of a binder's pattern in its own (innermost) frame.
  static VarPattern pattern_vars(const ast::Pattern<P>& pattern, const Env& inner) {
    return name_binder_pattern(pattern, inner);
  }

  TypingFacts<X>* facts_;
  support::InterruptCountdown countdown_;
  support::ReturnedStop stop_;
  bool in_literal_data_ = false;
};

}  // namespace bq::egraph::to_bq
