/*
 * Puts one decoded problem through its two displays under separate time budgets, the printed text
 * first and the LaTeX second. The first display that reports a break ends the check with its text.
 */
#include "render_decoded.h"

#include "compile_decoded.h"
#include "latex/problem/problem_latex.h"
#include "support/text_budget.h"

namespace bq::protobuf::fuzzing {
namespace {

std::string printed_text(const model::Problem& problem) {
  const support::TextBudget budget(support::kPrintedTextBounds, "the text of this Problem");
  if (model::fmt_problem(problem).empty()) return "a problem printed as an empty text";
  return "";
}

std::string latex_text(const model::Problem& problem) {
  const support::TextBudget budget(support::kLatexTextBounds, "the LaTeX of this Problem");
  const std::string text =
      latex::problem_latex_wrapper(problem, latex::build_problem_latex_env(problem)).take();
  if (text.empty()) return "a problem's LaTeX was an empty text";
  return "";
}

}  // namespace

std::string check_decoded_problem_renders(const model::Problem& problem) {
  const std::string broken = check_watched(kRenderBudget, [&] { return printed_text(problem); });
  if (!broken.empty()) return broken;
  return check_watched(kRenderBudget, [&] { return latex_text(problem); });
}

}  // namespace bq::protobuf::fuzzing
