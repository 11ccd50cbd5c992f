// The walk's branches for folds (nested big operators whose limits come from the conditions),
// tensor folds and chains of subscripts.
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "latex/document/layout.h"
#include "latex/expressions/bound_variables.h"
#include "latex/expressions/layout_expressions.h"
#include "latex/expressions/walk_branches.h"

namespace bq::latex::walk {

namespace {

using ast::OverloadedFoldOp;
using ast::SubscriptStyle;

// One big-operator layer: its lower parts (stacked) and its upper part.
struct FoldGroup {
  // These lines print stacked under one operator. A group with an upper part also has a lower one,
  // because only open_range sets the upper.
  std::vector<LatexNode> lower;
  std::optional<LatexNode> upper;
  bool empty() const { return lower.empty() && !upper; }
};

// Conditions arrive in order and gather in pending_ until a membership closes it. Conditions i in
// range(2), i != 1, j in range(3) give two groups: i=0 and i != 1 below with 1 above, then j=0
// below with 2 above.
class FoldGroups {
 public:
  void close() {
    // The exchange leaves a fresh group behind, so the next lines start with no lower parts and no
    // upper limit. An empty group is dropped, so no operator is printed without a limit.
    if (!pending_.empty()) done_.push_back(std::exchange(pending_, FoldGroup{}));
  }
  void add_lower(LatexNode node) { pending_.lower.push_back(std::move(node)); }
  // A range-like membership opens a group of its own.
  void open_range(LatexNode lower, std::optional<LatexNode> upper) {
    close();
    pending_.lower.push_back(std::move(lower));
    pending_.upper = std::move(upper);
  }
  std::vector<FoldGroup> finish() {
    close();
    // Moves the collected groups out, so this is the last call on the object.
    return std::move(done_);
  }

 private:
  std::vector<FoldGroup> done_;
  FoldGroup pending_;
};

// sum, prod, min, max.
std::string lower_fold_name(OverloadedFoldOp op) {
  std::string name(ast::fold_op_name(op));
  // Just the first letter is lowered, which is enough for one-word names. The name must not be
  // empty, since front() is read.
  name.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(name.front())));
  return name;
}

void add_membership(FoldGroups& groups, const LatexCondition& condition,
                    const LatexCondition::BelongTo& member, const LatexConversionEnv& env,
                    unsigned level) {
  // A general membership (or one in something other than a range) stays one lower line of the
  // pending group; ranges and natural numbers open a group with limits.
  auto range = latex_range_bounds(member.set, env);
  const bool natural = *member.ext == ast::SetKind::Natural;
  if (!range && !natural) {
    // Closing first gives this membership an operator of its own. Lets and side conditions that
    // follow stack below it until the next membership.
    groups.close();
    groups.add_lower(render_latex_condition(condition, env));
    return;
  }
  LatexNode element = render_latex_expr(member.element, env, level);
  // The range test comes before the natural one, so a range(2, 7) marked Natural still starts at 2
  // and ends at 6.
  if (range) {
    groups.open_range(
        latex_concat_node({std::move(element), latex_text_from_str("="), std::move(range->first)}),
        std::move(range->second));
  } else {
    // Here the set is the count itself: a set of 5 prints i=0 below and 4 above.
    groups.open_range(
        latex_concat_node({std::move(element), latex_text_from_str("="), latex_text_from_str("0")}),
        render_latex_predecessor(member.set, env, 0));
  }
}

LatexNode render_conditioned_fold(const E::Fold& fold, const LatexConversionEnv& env,
                                  unsigned level) {
  FoldGroups groups;
  for (const LatexCondition& condition : fold.conditions) {
    if (const auto* member = std::get_if<LatexCondition::BelongTo>(&condition.node)) {
      add_membership(groups, condition, *member, env, level);
    } else {
      // Lets and side conditions join the group that is pending. When they come before the first
      // membership they form a layer of their own, because that membership closes the group.
      groups.add_lower(render_latex_condition(condition, env));
    }
  }
  // At 7 a sum in the body is parenthesized and a product is not; under a Prod, 8 makes a product
  // wrap too.
  LatexNode node = render_latex_expr(*fold.body, env, fold.op == OverloadedFoldOp::Prod ? 8 : 7);
  std::vector<FoldGroup> layers = groups.finish();
  // Wrapping starts at the last layer, so the first condition ends up as the outermost operator
  // and later limits may use variables bound by earlier ones.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    node = latex_fold_operator(fold.op, latex_stack_centered(std::move(it->lower)),
                               std::move(it->upper), std::move(node));
  }
  // One pair of parentheses goes around the whole nest, not around each layer.
  return latex_parens_if(level >= 7, std::move(node));
}

// The pending index runs of a subscript chain, flushed into the base as the styles change.
class ScriptRuns {
 public:
  // At most one kind of run is pending at a time: scripts (subscripts and superscripts together),
  // brackets or parentheses. The indices are held as pointers into the expression, and env by
  // reference, so both must outlive this object.
  ScriptRuns(LatexNode base, const LatexConversionEnv& env) : base_(std::move(base)), env_(env) {}

  void add(const E& index, SubscriptStyle style) {
    switch (style) {
      case SubscriptStyle::Sub:
      case SubscriptStyle::Sup:
        // Subscripts and superscripts do not flush each other: Sub i, Sup j, Sub k becomes one
        // script pair, with i,k below and j above.
        flush_delimited(brackets_, false);
        flush_delimited(parens_, true);
        (style == SubscriptStyle::Sub ? subscripts_ : superscripts_).push_back(&index);
        break;
      case SubscriptStyle::Bracket:
        flush_scripts();
        flush_delimited(parens_, true);
        brackets_.push_back(&index);
        break;
      case SubscriptStyle::Parens:
        flush_scripts();
        flush_delimited(brackets_, false);
        parens_.push_back(&index);
        break;
    }
  }

  LatexNode finish() {
    // No more than one of these runs can still hold indices, so the order of the three flushes
    // does not change the result.
    flush_scripts();
    flush_delimited(brackets_, false);
    flush_delimited(parens_, true);
    return std::move(base_);
  }

 private:
  void flush_scripts() {
    // latex_attach_scripts empties both lists, so nothing is printed twice, and it returns the
    // base unchanged when both are empty.
    base_ = latex_attach_scripts(std::move(base_), subscripts_, superscripts_, env_);
  }

  void flush_delimited(std::vector<const E*>& run, bool parens) {
    // Without this return, each change of style would append an empty pair of delimiters.
    if (run.empty()) return;
    std::vector<LatexNode> rendered;
    rendered.reserve(run.size());
    for (const E* index : run) rendered.push_back(render_latex_expr(*index, env_, 0));
    LatexNode joined = latex_join_nodes(std::move(rendered), latex_raw_from_str(","));
    base_ =
        latex_concat_node({std::move(base_), parens ? latex_parens(std::move(joined))
                                                    : latex_square_brackets(std::move(joined))});
    run.clear();
  }

  LatexNode base_;
  const LatexConversionEnv& env_;
  std::vector<const E*> subscripts_, superscripts_, brackets_, parens_;
};

}  // namespace

LatexNode render_fold(const E::Fold& fold, const LatexConversionEnv& env, unsigned level) {
  if (!fold.conditions.empty()) return render_conditioned_fold(fold, env, level);
  // A fold without conditions has no limits to print, so the bound-variable form is tried first
  // and the index-vector form is used when that gives nothing.
  if (auto rewritten = latex_bound_var_render(fold.op, *fold.body, *fold.ext, env, level))
    return std::move(*rewritten);
  return render_latex_unranged_fold(fold.op, *fold.body, env, level);
}

LatexNode render_tensor_fold(const E::TensorFold& fold, const LatexConversionEnv& env,
                             unsigned level) {
  if (auto rewritten =
          latex_bound_var_render_2(fold.op, *fold.operand, fold.axis, *fold.ext, env, level))
    return std::move(*rewritten);
  return method_call_reduction(lower_fold_name(fold.op), *fold.operand, fold.axis, env);
}

LatexNode render_subscript(const E::Subscript& subscript, const LatexConversionEnv& env,
                           unsigned level) {
  // x[i][j] arrives as Subscript(Subscript(x, [i]), [j]): collect from the outside in, then
  // walk the links from the innermost.
  std::vector<const E::Subscript*> chain{&subscript};
  // Follows the bases in a loop and stops at the first one that is not a subscript, so a long
  // chain needs no recursion.
  while (const auto* inner = std::get_if<E::Subscript>(&chain.back()->base->node))
    chain.push_back(inner);
  ScriptRuns runs(render_latex_expr(*chain.back()->base, env, 11), env);
  // The same runs object serves all links, so x[i][j] with Bracket on both prints as x[i,j].
  for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
    const std::vector<SubscriptStyle>& styles = *(*link)->ext;
    // The style list may be shorter than the index list; indices beyond its end are written as
    // subscripts.
    for (std::size_t k = 0; k < (*link)->subscripts.size(); ++k)
      runs.add((*link)->subscripts[k], k < styles.size() ? styles[k] : SubscriptStyle::Sub);
  }
  return latex_parens_if(level >= 12, runs.finish());
}

}  // namespace bq::latex::walk
