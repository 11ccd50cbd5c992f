#include "egraph/programs/stream_optimization.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "egraph/commands.h"
#include "egraph/engine_call.h"
#include "egraph/prepared_instance.h"
#include "egraph/programs/fact_rules.h"
#include "egraph/programs/program_steps.h"
#include "egraph/programs/stream_rules.h"
#include "egraph/programs/typing_rules.h"
#include "egraph/schedule.h"
#include "egraph/universe.h"
#include "support/internal_error.h"

namespace bq::egraph {

using program_steps::declare_relation;

namespace {

// Budgets in proportion to what one comprehension brings (its conditions and the facts of
// its subexpressions), far below the engine's defaults: propagation splits one list cell or
// tuple component per pass, so a few passes per condition and fact are plenty.
eqsat::RunLimits stream_optimization_limits(std::size_t conditions, std::size_t seeds) {
  const std::uint64_t size = conditions + seeds + 1;
  eqsat::RunLimits limits;
  limits.iterations = 200 + 8 * size;
  limits.rows = 100'000 + 200 * size;
  limits.matches = 50 * limits.rows;
  limits.memory = (std::uint64_t{32} << 20) + 64 * 1024 * size;
  return limits;
}

template <class X>
struct StreamSetting;
template <>
struct StreamSetting<PlainExtension> {
  static Converted<eqsat::EGraph> new_instance() { return new_egraph_with_vocabulary(); }
  static Declared fact_relations(eqsat::EGraph& g) { return declare_fact_relations(g); }
  static Declared propagation(eqsat::EGraph& g) { return build_fact_propagation_rules(g); }
  static eqsat::Expr encode(const Comprehension<PlainExtension>& c) {
    return comprehension_to_engine_expr(c);
  }
  static Converted<Comprehension<PlainExtension>> decode(const eqsat::TermDag& dag,
                                                         eqsat::TermId id) {
    return engine_term_to_comprehension(dag, id);
  }
};
template <>
struct StreamSetting<LatexExtension> {
  static Converted<eqsat::EGraph> new_instance() { return new_expr_universe_egraph(); }
  // The same four relations, on the expression universe.
  static Declared fact_relations(eqsat::EGraph& g) { return declare_fact_relations(g); }
  static Declared propagation(eqsat::EGraph& g) { return build_fact_propagation_rules_latex(g); }
  static eqsat::Expr encode(const Comprehension<LatexExtension>& c) {
    return comprehension_to_engine_expr_latex(c);
  }
  static Converted<Comprehension<LatexExtension>> decode(const eqsat::TermDag& dag,
                                                         eqsat::TermId id) {
    return engine_term_to_comprehension_latex(dag, id);
  }
};

eqsat::Schedule saturated_pair(const char* first, const char* second) {
  return saturate_schedule(
      sequence_schedule_of_two(run_ruleset_schedule(first), run_ruleset_schedule(second)));
}

// The instance with the vocabulary and every rule set of the optimisation, before any
// comprehension is inserted.
template <class X>
Converted<eqsat::EGraph> build_optimization_instance() {
  using S = StreamSetting<X>;
  Converted<eqsat::EGraph> created = S::new_instance();
  if (!created) return created;
  eqsat::EGraph& g = *created;
  if (auto r = declare_relation(g, "focus", {"Comprehension"}); !r)
    return std::unexpected(r.error());
  if (auto r = declare_relation(g, "concludes", {"Expr"}); !r) return std::unexpected(r.error());
  if (auto r = build_typing_rules(g); !r) return std::unexpected(r.error());
  if (!S::fact_relations(g) || !S::propagation(g))
    support::throw_internal_error(
        "internal error: the fact rules of the stream optimisation were refused");
  for (EngineResult (*program)(eqsat::EGraph&) :
       {&build_comprehension_rules, &build_equate_vars_rules, &build_remove_identical_rules,
        &build_inline_trailing_assignments_rules})
    if (auto r = declared(program(g)); !r) return std::unexpected(r.error());
  return created;
}

template <class X>
Converted<Comprehension<X>> optimize(const Comprehension<X>& comprehension,
                                     std::vector<eqsat::Action> seeds) {
  using S = StreamSetting<X>;
  // Declaring costs more than optimising a typical comprehension and depends on none.
  Converted<eqsat::EGraph> created = copy_of_prepared_instance<&build_optimization_instance<X>>();
  if (!created) return std::unexpected(std::move(created.error()));
  eqsat::EGraph& g = *created;
  g.set_run_limits(stream_optimization_limits(comprehension.conditions.size(), seeds.size()));

  // Steps 7 to 9 as one program: the insertion of the focused comprehension, the caller's
  // seeds, then the three stages as one run, each stage saturated before the next starts. The
  // engine stops at the first refusal, as separate commands would; one run spares the work
  // each run command does once (its setup and its report naming the rules that fired), and
  // the run limits above are wide enough for the three stages together.
  const eqsat::Expr encoded = S::encode(comprehension);
  std::vector<eqsat::Command> program;
  program.reserve(seeds.size() + 2);
  program.push_back(eqsat::cmd_action(eqsat::action_expr(engine_call("focus", encoded))));
  for (eqsat::Action& seed : seeds) program.push_back(eqsat::cmd_action(std::move(seed)));
  std::vector<eqsat::Schedule> stages;
  stages.push_back(saturated_pair("comprehension", "propagation"));
  stages.push_back(saturated_pair("equate-vars", "remove-identical"));
  stages.push_back(saturate_schedule(run_ruleset_schedule("inline-trailing-assignments")));
  program.push_back(eqsat::cmd_run_schedule(std::move(stages)));
  if (auto r = declared(g.run_program(std::move(program))); !r) return std::unexpected(r.error());
  auto value = g.eval_expr(encoded);
  if (!value) return std::unexpected(egglog_error_from_engine_error(std::move(value.error())));
  auto extracted = g.extract_value(*value);
  if (!extracted)
    return std::unexpected(egglog_error_from_engine_error(std::move(extracted.error())));
  return S::decode(extracted->dag, extracted->root);
}

}  // namespace

template <class X>
bool comprehension_may_simplify(const Comprehension<X>& comprehension, bool facts_mention_let) {
  return facts_mention_let || mentions_call(StreamSetting<X>::encode(comprehension), "Let");
}
template bool comprehension_may_simplify(const Comprehension<PlainExtension>&, bool);
template bool comprehension_may_simplify(const Comprehension<LatexExtension>&, bool);

template <class X>
bool comprehension_may_simplify(const Comprehension<X>& comprehension, bool facts_mention_let,
                                const InternedTerms<X>& terms) {
  if (facts_mention_let || terms.mentions_let(comprehension.term)) return true;
  // A condition's own encoding names `Let` for a `Let` only; its payload holds no expression.
  return std::ranges::any_of(comprehension.conditions, [&](const Condition<X>& c) {
    return std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, typename Condition<X>::Let>)
            return true;
          else if constexpr (std::is_same_v<V, typename Condition<X>::BelongTo>)
            return terms.mentions_let(v.element) || terms.mentions_let(v.set);
          else
            return terms.mentions_let(v.condition);
        },
        c.node);
  });
}
template bool comprehension_may_simplify(const Comprehension<PlainExtension>&, bool,
                                         const InternedTerms<PlainExtension>&);
template bool comprehension_may_simplify(const Comprehension<LatexExtension>&, bool,
                                         const InternedTerms<LatexExtension>&);

Converted<Comprehension<PlainExtension>> build_stream_optimization(
    const Comprehension<PlainExtension>& comprehension, std::vector<eqsat::Action> seeds) {
  return optimize(comprehension, std::move(seeds));
}

Converted<Comprehension<LatexExtension>> build_stream_optimization_latex(
    const Comprehension<LatexExtension>& comprehension, std::vector<eqsat::Action> seeds) {
  return optimize(comprehension, std::move(seeds));
}

}  // namespace bq::egraph
