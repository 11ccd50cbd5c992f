// The expression walk: the variants rendered here (variables, literals, collections,
// comprehensions, slices, lambdas, applications, type ascriptions, extension nodes) and the
// dispatch to the branches of walk_branches.h.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ast/deep_recursion.h"
#include "latex/expressions/expression_to_latex.h"
#include "latex/expressions/layout_expressions.h"
#include "latex/expressions/numbers.h"
#include "latex/expressions/walk_branches.h"
#include "latex/types/type_to_latex.h"
#include "support/interrupt.h"

namespace bq::latex {

namespace {

using E = LatexBQExpr;

bool is_nothing(const E& e) { return std::holds_alternative<E::Nothing>(e.node); }

// A name with an entry in the context's items that carries LaTeX renders as that LaTeX. A name
// with no entry, or an entry without LaTeX, falls back to its own text.
LatexNode item_or_name(support::Symbol name, const LatexConversionEnv& env) {
  const auto& items = env.context->items;
  if (auto it = items.find(name); it != items.end() && it->second.latex) return **it->second.latex;
  return latex_text_from_str(name.text());
}

// Keys and values render at level 0: the braces and the commas already delimit them, so a lambda
// used as a value gets no parentheses of its own.
LatexNode render_dict(const E::Dict& dict, const LatexConversionEnv& env) {
  std::vector<LatexNode> pairs;
  pairs.reserve(dict.entries.size());
  for (const auto& entry : dict.entries) {
    pairs.push_back(
        latex_concat_node({render_latex_expr(entry.key, env, 0), latex_command("mapsto"),
                           render_latex_expr(entry.value, env, 0)}));
  }
  return latex_braces(latex_join_nodes(std::move(pairs), latex_raw_from_str(",")));
}

// The term and its conditions also restart at level 0 inside the braces. Conditions keep their
// stored order and go through render_latex_condition, not the expression walk.
LatexNode render_set_comprehension(const E::SetComprehension& set, const LatexConversionEnv& env) {
  std::vector<LatexNode> conditions;
  conditions.reserve(set.conditions.size());
  for (const LatexCondition& c : set.conditions)
    conditions.push_back(render_latex_condition(c, env));
  return latex_braces(
      latex_concat_node({render_latex_expr(*set.term, env, 0), latex_command("mid"),
                         latex_join_nodes(std::move(conditions), latex_raw_from_str(","))}));
}

LatexNode render_slice(const E::Slice& slice, const LatexConversionEnv& env, unsigned level) {
  // A missing bound becomes an empty node here. Passed on to render_latex_expr it would print the
  // word None.
  auto part = [&](const E& e) {
    return is_nothing(e) ? latex_concat_node({}) : render_latex_expr(e, env, level);
  };
  std::vector<LatexNode> parts;
  parts.push_back(part(*slice.start));
  parts.push_back(latex_command("colon"));
  parts.push_back(part(*slice.end));
  // The second colon is written only along with a step: 1, 5 and no step give 1:5, while a step of
  // 2 gives 1:5:2.
  if (!is_nothing(*slice.step)) {
    parts.push_back(latex_command("colon"));
    parts.push_back(part(*slice.step));
  }
  // A slice with a missing start or end is parenthesised at every level, since its colon would
  // otherwise stand with nothing on one side. A missing step alone does not count: 1:5 stays bare
  // at levels 0 and 1.
  const bool open = is_nothing(*slice.start) || is_nothing(*slice.end);
  return latex_parens_if(open || level >= 2, latex_concat_node(std::move(parts)));
}

// The body runs to the end of the lambda, so it restarts at level 0, and from level 1 up the whole
// is parenthesised to show where that body stops. A type hint puts the pattern and its type in
// parentheses of their own, at any level.
LatexNode render_lambda(const E::Lam& lam, const LatexConversionEnv& env, unsigned level) {
  LatexNode pattern = render_latex_expr(*lam.pattern, env, level);
  if (const auto& hint = *lam.type_hint) {
    pattern = latex_parens(latex_concat_node(
        {std::move(pattern), latex_command("in"), render_latex_type(*hint, env, level)}));
  }
  return latex_parens_if(level >= 1, latex_concat_node({latex_command("lambda"), std::move(pattern),
                                                        latex_command("ldotp"),
                                                        render_latex_expr(*lam.body, env, 0)}));
}

// f(a)(b) as f\left(a,b\right): the chain's arguments in application order.
LatexNode render_application(const E::App& app, const LatexConversionEnv& env, unsigned level) {
  // The chain is walked from the outside in: for f(a)(b) this holds b, then a, and head ends at f.
  // The pointers borrow from the tree under app, which outlives the call.
  std::vector<const E*> args{app.arg.operator->()};
  const E* head = app.function.operator->();
  while (const auto* inner = std::get_if<E::App>(&head->node)) {
    args.push_back(inner->arg.operator->());
    head = inner->function.operator->();
  }
  std::vector<LatexNode> rendered;
  rendered.reserve(args.size());
  // Reversed, to turn the outermost-first order back into application order: b, a becomes a,b.
  for (auto it = args.rbegin(); it != args.rend(); ++it)
    rendered.push_back(render_latex_expr(**it, env, 0));
  // The loop has consumed every nested application, so head is never one itself. Level 10 still
  // parenthesises a looser head, such as a lambda.
  return latex_parens_if(
      level >= 11, latex_concat_node({render_latex_expr(*head, env, 10),
                                      latex_parens(latex_join_nodes(std::move(rendered),
                                                                    latex_raw_from_str(",")))}));
}

LatexNode render_step(const E& expr, const LatexConversionEnv& env, unsigned level) {
  // Must stay a named local declared before the visit, so that it lives until all children of this
  // node are rendered.
  ast::RecursionStep step;
  return std::visit(
      [&](const auto& n) -> LatexNode {
        using V = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<V, E::Var>) {
          return render_latex_var(n.var, env);
        } else if constexpr (std::is_same_v<V, E::FVar>) {
          return item_or_name(n.name, env);
        } else if constexpr (std::is_same_v<V, E::Scalar>) {
          return render_latex_number(n.value.value(), level);
        } else if constexpr (std::is_same_v<V, E::Str>) {
          return latex_text_from_str(n.value);
        } else if constexpr (std::is_same_v<V, E::Bool>) {
          return latex_text_from_str(n.value ? "true" : "false");
        } else if constexpr (std::is_same_v<V, E::Nothing>) {
          return latex_text_from_str("None");
        } else if constexpr (std::is_same_v<V, E::Tuple>) {
          return latex_angle_brackets(latex_comma_list(n.items, env));
        } else if constexpr (std::is_same_v<V, E::List>) {
          return latex_square_brackets(latex_comma_list(n.items, env));
        } else if constexpr (std::is_same_v<V, E::Dict>) {
          return render_dict(n, env);
        } else if constexpr (std::is_same_v<V, E::SetComprehension>) {
          return render_set_comprehension(n, env);
        } else if constexpr (std::is_same_v<V, E::Slice>) {
          return render_slice(n, env, level);
        } else if constexpr (std::is_same_v<V, E::Call>) {
          return walk::render_call(n, env, level);
        } else if constexpr (std::is_same_v<V, E::Fold>) {
          return walk::render_fold(n, env, level);
        } else if constexpr (std::is_same_v<V, E::TensorFold>) {
          return walk::render_tensor_fold(n, env, level);
        } else if constexpr (std::is_same_v<V, E::Bin>) {
          return walk::render_bin(n, env, level);
        } else if constexpr (std::is_same_v<V, E::Lam>) {
          return render_lambda(n, env, level);
        } else if constexpr (std::is_same_v<V, E::App>) {
          return render_application(n, env, level);
        } else if constexpr (std::is_same_v<V, E::Subscript>) {
          return walk::render_subscript(n, env, level);
        } else if constexpr (std::is_same_v<V, E::Sig>) {
          // The body keeps the caller's level while the type restarts at 0. The ascription itself
          // is bare at levels 0 and 1 and parenthesised from 2.
          return latex_parens_if(
              level >= 2,
              latex_concat_node({render_latex_expr(*n.body, env, level), latex_command("colon"),
                                 render_latex_type(*n.sig, env, 0)}));
        } else {
          // A new alternative of the variant without a branch above fails to compile here. An
          // extension's payload is returned as stored: the level is not consulted, so no
          // parentheses are added around it.
          static_assert(std::is_same_v<V, E::Ext>);
          return *n.payload;
        }
      },
      expr.node);
}

}  // namespace

// Children come back through this function rather than render_step, so the interrupt poll and the
// recursion guard apply at each node. A higher level means a tighter context: lambdas take
// parentheses from 1, slices and ascriptions from 2, applications from 11.
LatexNode render_latex_expr(const LatexBQExpr& expr, const LatexConversionEnv& env,
                            unsigned level) {
  support::poll_interrupt();  // a rendered sum can hold 10^5 terms
  return ast::run_guarded([&] { return render_step(expr, env, level); });
}

// The lookup uses the name alone, so variables that differ only in suffix share the same custom
// LaTeX and are told apart by the subscript. Suffix 0 is the bare name: x with suffix 2 gives x_2,
// with suffix 0 just x.
LatexNode render_latex_var(const egraph::Var& var, const LatexConversionEnv& env) {
  LatexNode name = item_or_name(var.name, env);
  if (var.suffix == 0) return name;
  return latex_subscript(std::move(name), ast::latex_text_from_u64(var.suffix));
}

// Adds no delimiters: the caller supplies the brackets, which is what lets each item render at
// level 0.
LatexNode latex_comma_list(std::span<const LatexBQExpr> items, const LatexConversionEnv& env) {
  std::vector<LatexNode> rendered;
  rendered.reserve(items.size());
  for (const LatexBQExpr& item : items) rendered.push_back(render_latex_expr(item, env, 0));
  return latex_join_nodes(std::move(rendered), latex_raw_from_str(","));
}

}  // namespace bq::latex
