#include "latex/refinement/refinement.h"

#include <utility>
#include <vector>

#include "egraph/expr_encoding.h"
#include "egraph/prepared_instance.h"
#include "egraph/programs/constant_folding.h"
#include "egraph/programs/typing_rules.h"
#include "egraph/schedule.h"
#include "egraph/universe.h"
#include "latex/refinement/constant_combining.h"
#include "latex/refinement/engine_pass.h"
#include "latex/refinement/membership_rules.h"
#include "support/background_release.h"
#include "support/internal_error.h"
#include "support/nesting_too_deep.h"

namespace bq::latex {

namespace {

egraph::Converted<eqsat::EGraph> build_refine_instance(bool approximate_typing) {
  egraph::Converted<eqsat::EGraph> g = egraph::new_expr_universe_egraph();
  if (!g) return g;
  if (auto r = declare_refine_rule_sets(*g, approximate_typing); !r)
    return std::unexpected(std::move(r.error()));
  return g;
}
egraph::Converted<eqsat::EGraph> build_with_approximate_typing() {
  return build_refine_instance(true);
}
egraph::Converted<eqsat::EGraph> build_without_approximate_typing() {
  return build_refine_instance(false);
}

// Declaring the vocabulary and the rule sets costs more than refining a typical expression
// and depends on none.
egraph::Converted<eqsat::EGraph> new_refine_instance(bool approximate_typing) {
  if (approximate_typing)
    return egraph::copy_of_prepared_instance<&build_with_approximate_typing>();
  return egraph::copy_of_prepared_instance<&build_without_approximate_typing>();
}

}  // namespace

egraph::Declared declare_refine_rule_sets(eqsat::EGraph& g, bool approximate_typing) {
  if (auto r = egraph::build_typing_rules(g); !r) return r;
  if (auto r = build_membership_rules(g); !r) return r;
  if (auto r = build_fold_rules(g); !r) return r;
  if (auto r = egraph::build_constant_folding_rules(g); !r) return r;
  if (auto r = build_constant_combining_rules(g); !r) return r;
  if (!approximate_typing) return {};
  if (auto r = egraph::build_approx_typing_rules(g); !r) return r;
  return add_approx_membership_typing_rules(g);
}

eqsat::Schedule refine_schedule(bool approximate_typing) {
  std::vector<eqsat::Schedule> runs;
  runs.push_back(egraph::run_ruleset_schedule("typing_rules"));
  if (approximate_typing) runs.push_back(egraph::run_ruleset_schedule("approx_typing_rules"));
  for (const char* ruleset :
       {"membership_rules", "fold_rules", "CONSTANT_FOLDING", "constant_combining_rules"})
    runs.push_back(egraph::run_ruleset_schedule(ruleset));
  return egraph::saturate_schedule(egraph::sequence_schedule_from_vec(std::move(runs)));
}

eqsat::EGraph new_refine_egraph() {
  egraph::Converted<eqsat::EGraph> g = new_refine_instance(false);
  if (!g)
    support::throw_internal_error(
        "internal error: the LaTeX refinement's engine instance could not be declared");
  return std::move(*g);
}

namespace {

// Refinements of small expressions by their engine form, kept per thread. A display refines the
// bound of every fold it writes out, and a shared sub-expression is written out at each use: the
// same small refinement comes again and again, and one whose constants never settle (10^17 - 1
// folds into 10^17, which then meets itself minus 1, minus 2, ...) runs to its limits, a fifth
// of a second, every time. A refinement depends on nothing but its input.
class SmallRefinements {
 public:
  static constexpr std::uint64_t kMaxNodes = 64;

  const egraph::Converted<LatexBQExpr>* find(const eqsat::Expr& encoded, bool approximate) const {
    for (const Entry& entry : entries_)
      if (entry.approximate == approximate && entry.encoded == encoded) return &entry.refined;
    return nullptr;
  }
  void add(eqsat::Expr encoded, bool approximate, const egraph::Converted<LatexBQExpr>& refined) {
    if (entries_.size() == kMaxEntries) entries_.clear();
    entries_.push_back(Entry{std::move(encoded), approximate, refined});
  }

 private:
  static constexpr std::size_t kMaxEntries = 256;
  struct Entry {
    eqsat::Expr encoded;
    bool approximate;
    egraph::Converted<LatexBQExpr> refined;
  };
  std::vector<Entry> entries_;
};

thread_local SmallRefinements small_refinements;

egraph::Converted<LatexBQExpr> refine_encoded(eqsat::Expr encoded, bool approximate_typing) {
  egraph::Converted<eqsat::EGraph> g = new_refine_instance(approximate_typing);
  if (!g) return std::unexpected(std::move(g.error()));
  return run_engine_pass(*g, encoded, {}, refine_schedule(approximate_typing));
}

}  // namespace

egraph::Converted<LatexBQExpr> refine_for_latex(const LatexBQExpr& e, bool approximate_typing) {
  try {
    eqsat::Expr encoded = egraph::bq_expr_to_engine_expr_latex(e);
    const support::ReleaseInBackgroundOnUnwind abandoned(encoded);  // stopped by Ctrl-C
    if (engine_expr_size(encoded) > SmallRefinements::kMaxNodes)
      return refine_encoded(std::move(encoded), approximate_typing);
    if (const auto* known = small_refinements.find(encoded, approximate_typing)) return *known;
    egraph::Converted<LatexBQExpr> refined = refine_encoded(encoded, approximate_typing);
    small_refinements.add(std::move(encoded), approximate_typing, refined);
    return refined;
  } catch (const support::NestingTooDeep& too_deep) {
    // Encoding and decoding walk the expression's depth; one too deep for them is not refined.
    return std::unexpected(
        egraph::ConversionError{egraph::ConversionError::EgglogError{too_deep.what()}});
  }
}

}  // namespace bq::latex
