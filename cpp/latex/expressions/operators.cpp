// The walk's branches for the twenty binary operators and the forty-six primitive calls.
#include <cctype>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "latex/document/layout.h"
#include "latex/expressions/bound_variables.h"
#include "latex/expressions/layout_expressions.h"
#include "latex/expressions/numbers.h"
#include "latex/expressions/walk_branches.h"
#include "support/internal_error.h"

namespace bq::latex::walk {

namespace {

using egraph::MathBinOp;
using egraph::MathPrimOp;

// ---- binary operators ----

struct Infix {
  // left and right are the levels handed to the operands; threshold is the level from which the
  // node itself is wrapped.
  unsigned left, right, threshold;
};

// Child levels and threshold of the infix operators (Div, Pow, Max, Min have forms of their own).
Infix infix_levels(MathBinOp op) {
  switch (op) {
    case MathBinOp::Add:
      // An operand at 6 stays below the sum's threshold of 7, so a+(b+c) prints flat as a+b+c.
      return {6, 6, 7};
    case MathBinOp::Sub:
    case MathBinOp::Diff:
      // The uneven levels keep the grouping visible: (a-b)-c prints bare, while the right operand
      // in a-(b-c) reaches 7 and is wrapped.
      return {6, 7, 7};
    case MathBinOp::Mul:
      // At 7 a sum is wrapped and a nested product is not: a times (b+c) keeps its parentheses, a
      // times (b times c) prints flat.
      return {7, 7, 8};
    case MathBinOp::Rem:
      // A remainder on the right reaches its threshold of 8 and is wrapped; one on the left stays
      // bare, which matches reading from left to right.
      return {7, 8, 8};
    case MathBinOp::And:
    case MathBinOp::Intersect:
      // Level 3 wraps a disjunction or union inside, while a comparison, whose threshold is 5,
      // stays bare.
      return {3, 3, 4};
    case MathBinOp::Or:
    case MathBinOp::Xor:
    case MathBinOp::Union:
      return {2, 2, 3};
    case MathBinOp::Eql:
    case MathBinOp::Neq:
    case MathBinOp::Lt:
    case MathBinOp::Leq:
    case MathBinOp::Gt:
    case MathBinOp::Geq:
      // At 4 a conjunction used as an operand is wrapped, while arithmetic operands stay bare.
      return {4, 4, 5};
    case MathBinOp::Div:
    case MathBinOp::Pow:
    case MathBinOp::Max:
    case MathBinOp::Min:
      break;
  }
  // render_bin returns for these four operators before it asks for levels, so getting here means a
  // caller skipped that step.
  support::throw_internal_error("latex: no infix levels for this operator");
}

LatexNode infix_separator(MathBinOp op) {
  switch (op) {
    case MathBinOp::Add:
      return latex_text_from_str("+");
    case MathBinOp::Sub:
      return latex_text_from_str("-");
    case MathBinOp::Mul:
      return latex_command("cdot");
    case MathBinOp::Rem:
      return latex_command("bmod");
    case MathBinOp::And:
      return latex_command("land");
    case MathBinOp::Or:
      return latex_command("lor");
    case MathBinOp::Xor:
      // mathbin gives the word the spacing of a binary operator; without it the letters would sit
      // against the operands.
      return latex_command_with_arg("mathbin", latex_command_with_text("mathrm", "xor"));
    case MathBinOp::Diff:
      return latex_command("setminus");
    case MathBinOp::Intersect:
      return latex_command("cap");
    case MathBinOp::Union:
      return latex_command("cup");
    case MathBinOp::Eql:
      return ast::latex_token_equals();
    case MathBinOp::Neq:
      return ast::latex_token_neq();
    case MathBinOp::Lt:
      return ast::latex_token_lt();
    case MathBinOp::Leq:
      return ast::latex_token_leq();
    case MathBinOp::Gt:
      return ast::latex_token_gt();
    case MathBinOp::Geq:
      return ast::latex_token_geq();
    case MathBinOp::Div:
    case MathBinOp::Pow:
    case MathBinOp::Max:
    case MathBinOp::Min:
      break;
  }
  support::throw_internal_error("latex: no infix separator for this operator");
}

// Looks at the root operator only; a match deeper in the tree does not count.
bool is_bin(const E& e, MathBinOp op) {
  const auto* bin = std::get_if<E::Bin>(&e.node);
  return bin != nullptr && bin->op == op;
}

// The operators after which a right operand beginning with a minus sign is parenthesized
// (a+\left(-2\right), y\cdot \left(-2\right)); a comparison reads well without: x\leq -2.
bool minus_after_operator(MathBinOp op) {
  return op == MathBinOp::Add || op == MathBinOp::Sub || op == MathBinOp::Mul ||
         op == MathBinOp::Rem || op == MathBinOp::Diff;
}

// 2x is written without an operator; x\cdot 2 and 2\cdot 3 are not.
bool juxtaposed(const E::Bin& bin) {
  // Only a literal on the left of a name or a subscripted expression qualifies. A power on the
  // right, as in 2 times x squared, still gets its dot.
  if (!std::holds_alternative<E::Scalar>(bin.lhs->node)) return false;
  const auto& rhs = bin.rhs->node;
  return std::holds_alternative<E::Var>(rhs) || std::holds_alternative<E::FVar>(rhs) ||
         std::holds_alternative<E::Subscript>(rhs);
}

// Levels raised for the operands whose text would otherwise be the same as another tree's:
// a\cdot (b\bmod c) against (a\cdot b)\bmod c, and an exclusive or mixed with a disjunction.
Infix disambiguated(const E::Bin& bin, Infix levels) {
  switch (bin.op) {
    case MathBinOp::Mul:
      // Raising 7 to 8 reaches the remainder's own threshold, so the remainder wraps itself; no
      // parentheses are added here.
      if (is_bin(*bin.rhs, MathBinOp::Rem)) levels.right = 8;
      break;
    case MathBinOp::Rem:
      // The same step for the mirrored case: a product on the left now reaches 8 and is wrapped.
      if (is_bin(*bin.lhs, MathBinOp::Mul)) levels.left = 8;
      break;
    case MathBinOp::Or:
    case MathBinOp::Xor: {
      // The two operators share the levels 2, 2, 3, so a mix would print without grouping. Raising
      // an operand to 3 wraps it, while a chain of one operator stays flat.
      const MathBinOp other = bin.op == MathBinOp::Or ? MathBinOp::Xor : MathBinOp::Or;
      if (is_bin(*bin.lhs, other)) levels.left = 3;
      if (is_bin(*bin.rhs, other)) levels.right = 3;
      break;
    }
    default:
      break;
  }
  return levels;
}

// ---- primitive calls ----

std::string lower_cased(std::string_view name) {
  std::string out(name);
  // The cast to unsigned char matters: tolower is undefined for negative char values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "LenAt" -> len_at, "NDEnumerate" -> n_d_enumerate.
std::string snake_cased(std::string_view name) {
  std::string out;
  for (std::size_t k = 0; k < name.size(); ++k) {
    const auto c = static_cast<unsigned char>(name[k]);
    // Each capital after the first character starts a new word, so a run of capitals is split
    // letter by letter.
    if (k != 0 && std::isupper(c)) out.push_back('_');
    out.push_back(static_cast<char>(std::tolower(c)));
  }
  return out;
}

LatexNode mathop_form(std::string_view name, std::span<const E> args,
                      const LatexConversionEnv& env) {
  // An empty argument list still prints its parentheses, which render_call uses for a GenDict
  // without arguments.
  return latex_concat_node({mathop_name(name), latex_parens(latex_comma_list(args, env))});
}

LatexNode function_form(LatexNode command, const E& first, const LatexConversionEnv& env) {
  return latex_concat_node({std::move(command), latex_parens(render_latex_expr(first, env, 0))});
}

LatexNode reduction_form(std::string_view name, std::span<const E> args,
                         const LatexConversionEnv& env) {
  // args must not be empty; render_call has dealt with that case before it comes here. With one
  // argument the whole operand is reduced and no axis is named.
  if (args.size() == 1) return function_form(mathop_name(name), args.front(), env);
  // The first argument is the operand and the rest are axes: x, 0, 1 prints as x.sum(axis=[0,1]).
  return method_call_reduction(name, args.front(), args.subspan(1), env);
}

// {\left( body\right) }_{i\in \left\{0,\ldots ,n-1\right\}}: an array generator over a lambda.
LatexNode render_generated_array(const E::Lam& lam, std::span<const E> extents,
                                 const LatexConversionEnv& env) {
  // The pointers refer into the lambda's pattern, which outlives this call.
  std::vector<const E*> variables;
  if (const auto* tuple = std::get_if<E::Tuple>(&lam.pattern->node)) {
    // A tuple pattern pairs its items with the extents by position: (i, j) over 3, 4 gives one
    // line for i up to 2 and one for j up to 3.
    for (const E& item : tuple->items) variables.push_back(&item);
  } else {
    variables.push_back(lam.pattern.operator->());
  }
  std::vector<LatexNode> ranges;
  for (std::size_t k = 0; k < variables.size() && k < extents.size(); ++k)
    ranges.push_back(render_latex_membership(*variables[k], extents[k], true, env));
  LatexNode body = latex_concat_node(
      {latex_command("left("), render_latex_expr(*lam.body, env, 0), latex_command("right)")});
  // The ranges are stacked in the subscript, one line for each variable, in the order of the
  // pattern.
  return latex_subscript(std::move(body), latex_stack_left(std::move(ranges)));
}

LatexNode render_generated_dict(const E::Lam& lam, const E& keys, const LatexConversionEnv& env) {
  // The pattern and the key set are handed over together, and the lines that come back take the
  // place of the index ranges in the array form.
  std::vector<LatexNode> lines = latex_env_render_helper(*lam.pattern, keys, env);
  LatexNode body = latex_concat_node(
      {latex_command("left\\{"), render_latex_expr(*lam.body, env, 0), latex_command("right\\}")});
  return latex_subscript(std::move(body), latex_stack_left(std::move(lines)));
}

LatexNode render_stream(const E& first, const LatexConversionEnv& env, unsigned level) {
  const auto* tuple = std::get_if<E::Tuple>(&first.node);
  // A first argument that is not a tuple is a single stream and prints as itself, at the caller's
  // level.
  if (tuple == nullptr) return render_latex_expr(first, env, level);
  std::vector<LatexNode> factors;
  factors.reserve(tuple->items.size());
  // Each factor takes the caller's level, not a higher one for the product sign. A tuple of one
  // item prints without a sign.
  for (const E& item : tuple->items) factors.push_back(render_latex_expr(item, env, level));
  return latex_join_nodes(std::move(factors), latex_command("times"));
}

// How a primitive call is written.
enum class CallForm {
  Mathop,        // \mathop{\mathtt{snake_name}}\left(args\right)
  Reduction,     // the mathop form over one argument, the method-call form over more
  Function,      // \name \left(x\right)
  OperatorName,  // \operatorname{name}\left(x\right)
  // From here on, each form belongs to a single primitive and has its own layout in render_call.
  Log10,
  Log2,
  Neg,
  Abs,
  Sqrt,
  Not,
  IterCategoryLabels,
  CategoryLabelCount,
  Stream,
  GenArray,
  GenDict,
  DictKeys,
};

// There is no default case, so a compiler that checks switches can report a newly added primitive
// that has no form yet; at run time it would end in the internal error below.
CallForm call_form(MathPrimOp op) {
  switch (op) {
    case MathPrimOp::Sum:
    case MathPrimOp::Prod:
    case MathPrimOp::Max:
    case MathPrimOp::Min:
      return CallForm::Reduction;
    case MathPrimOp::Sin:
    case MathPrimOp::Cos:
    case MathPrimOp::Tan:
    case MathPrimOp::Exp:
    case MathPrimOp::Ln:
      return CallForm::Function;
    case MathPrimOp::Asin:
    case MathPrimOp::Acos:
    case MathPrimOp::Atan:
    case MathPrimOp::Sinh:
    case MathPrimOp::Cosh:
    case MathPrimOp::Tanh:
    case MathPrimOp::Asinh:
    case MathPrimOp::Acosh:
    case MathPrimOp::Atanh:
      return CallForm::OperatorName;
    case MathPrimOp::Log10:
      return CallForm::Log10;
    case MathPrimOp::Log2:
      return CallForm::Log2;
    case MathPrimOp::Neg:
      return CallForm::Neg;
    case MathPrimOp::Abs:
      return CallForm::Abs;
    case MathPrimOp::Sqrt:
      return CallForm::Sqrt;
    case MathPrimOp::Not:
      return CallForm::Not;
    case MathPrimOp::IterCategoryLabels:
      return CallForm::IterCategoryLabels;
    case MathPrimOp::CategoryLabelCount:
      return CallForm::CategoryLabelCount;
    case MathPrimOp::Stream:
      return CallForm::Stream;
    case MathPrimOp::GenArray:
      return CallForm::GenArray;
    case MathPrimOp::GenDict:
      return CallForm::GenDict;
    case MathPrimOp::DictKeys:
      return CallForm::DictKeys;
    case MathPrimOp::Shape:
    case MathPrimOp::LenAt:
    case MathPrimOp::Roll:
    case MathPrimOp::Rows:
    case MathPrimOp::Indices:
    case MathPrimOp::Ceil:
    case MathPrimOp::Floor:
    case MathPrimOp::Unique:
    case MathPrimOp::Enumerate:
    case MathPrimOp::NDEnumerate:
    case MathPrimOp::Map:
    case MathPrimOp::FlatMap:
    case MathPrimOp::Filter:
    case MathPrimOp::Range:
    case MathPrimOp::DictValues:
    case MathPrimOp::DictItems:
      return CallForm::Mathop;
  }
  support::throw_internal_error("latex: no form for this primitive call");
}

// The text of a primitive called without arguments (a GenArray needs one: internal error).
std::string bare_name(MathPrimOp op, CallForm form) {
  const std::string_view name = egraph::prim_op_name(op);
  switch (form) {
    case CallForm::Mathop:
    case CallForm::IterCategoryLabels:
      // With an argument, IterCategoryLabels prints only that argument; its name appears just in
      // this bare form.
      return snake_cased(name);
    case CallForm::Reduction:
    case CallForm::Function:
    case CallForm::OperatorName:
    case CallForm::Log10:
    case CallForm::Log2:
      return lower_cased(name);
    case CallForm::Neg:
      return "neg";
    case CallForm::Abs:
      return "abs";
    case CallForm::Sqrt:
      return "sqrt";
    case CallForm::Not:
      return "not";
    case CallForm::CategoryLabelCount:
      return "count";
    case CallForm::Stream:
      return "stream";
    case CallForm::DictKeys:
      return "keys";
    // render_call answers a GenDict without arguments before it asks for a bare name, so this case
    // only completes the switch.
    case CallForm::GenDict:
      return "gendict";
    case CallForm::GenArray:
      break;
  }
  support::throw_internal_error("genarray requires at least a function argument");
}

}  // namespace

// Shared by the call forms here and by method_call_reduction, so function names and method names
// look alike.
LatexNode mathop_name(std::string_view name) {
  return latex_command_with_arg("mathop", latex_command_with_text("mathtt", name));
}

// Also the fallback of render_tensor_fold, which passes the fold's axis list. The name must
// already be in lower case, because it is printed as given.
LatexNode method_call_reduction(std::string_view name, const E& operand, std::span<const E> axes,
                                const LatexConversionEnv& env) {
  LatexNode axis_argument =
      latex_concat_node({latex_command_with_text("mathtt", "axis"), latex_text_from_str("="),
                         latex_square_brackets(latex_comma_list(axes, env))});
  return latex_concat_node({render_latex_expr(operand, env, 0), latex_raw_from_str("."),
                            mathop_name(name), latex_parens(std::move(axis_argument))});
}

LatexNode render_bin(const E::Bin& bin, const LatexConversionEnv& env, unsigned level) {
  const E& lhs = *bin.lhs;
  const E& rhs = *bin.rhs;
  // The operators with a layout of their own return from this switch; the infix ones go on below.
  // Only those compare level with a threshold, so the special forms are never wrapped.
  switch (bin.op) {
    case MathBinOp::Div:
      // The fraction bar separates the operands, so both start again at level 0.
      return latex_frac(render_latex_expr(lhs, env, 0), render_latex_expr(rhs, env, 0));
    // At 7 a sum in the exponent is wrapped, while a product there stays bare.
    case MathBinOp::Pow:
      // A negative number as the base is parenthesized at level 8: {-3}^{x} would read as
      // -(3^x).
      return latex_superscript(render_latex_expr(lhs, env, 8), render_latex_expr(rhs, env, 7));
    case MathBinOp::Max:
    case MathBinOp::Min:
      // The braces delimit both operands, so neither needs parentheses at level 0.
      return latex_concat_node({latex_command(bin.op == MathBinOp::Max ? "max" : "min"),
                                latex_braces(latex_comma_pair(render_latex_expr(lhs, env, 0),
                                                              render_latex_expr(rhs, env, 0)))});
    default:
      break;
  }
  // The levels must be final before the operands are rendered, because each operand decides on its
  // own parentheses from the level it is given.
  const Infix levels = disambiguated(bin, infix_levels(bin.op));
  LatexNode left = render_latex_expr(lhs, env, levels.left);
  LatexNode right = render_latex_expr(rhs, env, levels.right);
  std::vector<LatexNode> parts;
  parts.push_back(std::move(left));
  if (!(bin.op == MathBinOp::Mul && juxtaposed(bin))) parts.push_back(infix_separator(bin.op));
  // Tested on the rendered operand, since a literal below level 8 prints its sign bare: 3 times -2
  // renders -2 at level 7 and is wrapped here. The same holds for a sum whose right operand is
  // -2x.
  const bool signed_right = minus_after_operator(bin.op) && latex_leads_with_minus(right);
  parts.push_back(latex_parens_if(signed_right, std::move(right)));
  // The parentheses for the leading minus and those for the whole node are independent, so both
  // can appear.
  return latex_parens_if(level >= levels.threshold, latex_concat_node(std::move(parts)));
}

LatexNode render_call(const E::Call& call, const LatexConversionEnv& env, unsigned level) {
  const std::span<const E> args = call.args;
  const CallForm form = call_form(call.function);
  const std::string_view name = egraph::prim_op_name(call.function);
  // This has to come first: everything below reads args.front(), which an empty list does not
  // have.
  if (args.empty()) {
    if (form == CallForm::GenDict) return mathop_form("gendict", args, env);
    return latex_text_from_string(bare_name(call.function, form));
  }
  const E& first = args.front();
  switch (form) {
    case CallForm::Mathop:
      // LenAt over x and 0 prints as len_at(x,0), with the name set in typewriter type.
      return mathop_form(snake_cased(name), args, env);
    case CallForm::Reduction:
      return reduction_form(lower_cased(name), args, env);
    case CallForm::Function:
      return function_form(latex_command(lower_cased(name)), first, env);
    case CallForm::OperatorName:
      // operatorname sets the name upright and also serves names such as asinh, for which LaTeX
      // has no command.
      return function_form(
          latex_command_with_arg("operatorname", latex_text_from_string(lower_cased(name))), first,
          env);
    case CallForm::Log10:
      return function_form(latex_command("log_{10}"), first, env);
    case CallForm::Log2:
      return function_form(latex_command("log_{2}"), first, env);
    case CallForm::Neg: {
      // At 7 a sum or a nested negation wraps itself, giving -(a+b) and -(-x), while a product
      // stays bare.
      LatexNode operand = render_latex_expr(first, env, 7);
      // A literal -2 is not wrapped below level 8, so the sign is looked for in the output;
      // without this the result would be two minus signs in a row.
      const bool negative = latex_leads_with_minus(operand);
      return latex_parens_if(level >= 7,
                             latex_concat_node({latex_text_from_str("-"),
                                                latex_parens_if(negative, std::move(operand))}));
    }
    case CallForm::Abs:
      // The bars enclose the argument, so it starts at level 0 and the result needs no parentheses
      // at any level.
      return latex_concat_node(
          {latex_concat_node({latex_command("left"), latex_command("lvert")}),
           render_latex_expr(first, env, 0),
           latex_concat_node({latex_command("right"), latex_command("rvert")})});
    case CallForm::Sqrt:
      return latex_command_with_arg("sqrt", render_latex_expr(first, env, 0));
    case CallForm::Not:
      // At 6 a comparison or a conjunction is wrapped, while a second negation, whose threshold is
      // 7, follows directly.
      return latex_parens_if(
          level >= 7, latex_concat_node({latex_command("lnot"), render_latex_expr(first, env, 6)}));
    case CallForm::IterCategoryLabels:
      // The call leaves no trace in the output, so the argument takes the caller's level as if it
      // stood there itself.
      return render_latex_expr(first, env, level);
    case CallForm::CategoryLabelCount:
      return latex_concat_node({latex_text_from_str("#"), render_latex_expr(first, env, level)});
    case CallForm::Stream:
      return render_stream(first, env, level);
    case CallForm::GenArray:
      // Only a lambda offers a pattern and a body to lay out; any other function argument is
      // printed as a plain call. The arguments after the lambda are the extents.
      if (const auto* lam = std::get_if<E::Lam>(&first.node))
        return render_generated_array(*lam, args.subspan(1), env);
      return mathop_form("genarray", args, env);
    case CallForm::GenDict:
      // Exactly two arguments are required because args[1] is read as the key set. Other shapes
      // keep the plain call form, with all their arguments visible.
      if (const auto* lam = std::get_if<E::Lam>(&first.node); lam != nullptr && args.size() == 2)
        return render_generated_dict(*lam, args[1], env);
      return mathop_form("gendict", args, env);
    case CallForm::DictKeys:
      return function_form(mathop_name("keys"), first, env);
  }
  // Every form above returns, so this line only covers a value outside the enumeration.
  return mathop_form(snake_cased(name), args, env);
}

}  // namespace bq::latex::walk
