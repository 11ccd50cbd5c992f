// Inference of ranges: a stream of static naturals when both ends are naturals (whatever the
// sign of an integer step: the elements lie between the ends), else of static integers.
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/typing.h"

namespace bq::typing {

namespace {

// An empty list gives "()", one item "(a)", two "(a, b)": the separator goes before each item but
// the first.
std::string parenthesised(const std::vector<std::string>& items) {
  std::string out = "(";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out + ")";
}

}  // namespace

// Types each bound once, picks one scalar kind that covers them all from their recorded types,
// then rebuilds the spec in the same form with the typed bounds.
ExprRef infer_range(const InferCtx& ctx, const LatexNode::Range& node) {
  using Spec = ast::RangeSpec<ast::LatexPhase>;
  using TypedSpec = ast::RangeSpec<Phase>;
  application_check(ctx, "a range expression");
  // The bounds in the order start, stop, step (those present).
  std::vector<LatexExprRef> bounds;
  if (const auto* to = std::get_if<Spec::To>(&node.spec.node)) {
    bounds = {to->stop};
  } else if (const auto* from_to = std::get_if<Spec::FromTo>(&node.spec.node)) {
    bounds = {from_to->start, from_to->stop};
  } else {
    const auto& s = std::get<Spec::FromToStep>(node.spec.node);
    bounds = {s.start, s.stop, s.step};
  }
  // Keeps the order of `bounds`, so from here on its size alone tells the form: 1 is To, 2 is
  // FromTo, 3 is FromToStep.
  std::vector<ExprRef> typed;
  for (const LatexExprRef& bound : bounds) typed.push_back(raising::infer_type(ctx.env, bound));

  const Type natural = static_natural();
  const Type integer = scalar(ast::Stage::Static, ast::ScalarKind::Integer);
  const bool has_step = typed.size() == 3;
  // Without a step every bound is an end; with one, index 2 is left out of the ends and tested
  // apart.
  const std::size_t ends = has_step ? 2 : typed.size();
  auto all_fit = [&](const Type& ends_target) {
    for (std::size_t i = 0; i < ends; ++i) {
      if (!fits(recorded_type(*typed[i]), ends_target)) return false;
    }
    // The step is held to integer whichever target the ends are tried against, so a range from 10
    // down to 0 by a negative integer step still passes the natural test.
    return !has_step || fits(recorded_type(*typed[2]), integer);
  };
  std::optional<ast::ScalarKind> kind;
  // The narrower kind goes first; tried second, it would lose to integer for ends that fit both. A
  // step that is no integer fails both tests and leaves `kind` empty.
  if (all_fit(natural))
    kind = ast::ScalarKind::Natural;
  else if (all_fit(integer))
    kind = ast::ScalarKind::Integer;

  if (!kind) {
    std::vector<std::string> types;
    std::vector<std::string> exprs;
    for (const ExprRef& t : typed) {
      types.push_back(diagnostics::type_text(recorded_type(*t)));
      exprs.push_back(boxed_expression_text(ctx.env, t).rendered);
    }
    // A lone bound is reported without parentheses. The code after this branch reads typed[1], so
    // it relies on the raise not returning.
    if (typed.size() == 1) {
      raise_type_error(type_mismatch("stream of naturals or integers",
                                     "stream containing " + types[0],
                                     boxed_expression_text(ctx.env, typed[0]), typed[0]->src_span));
    }
    // The quoted term spans all the bounds, while the mismatch itself is located at the first.
    ast::SrcSpan merged = ast::merge_optional_spans(typed[0]->src_span, typed[1]->src_span);
    if (has_step) merged = ast::merge_optional_spans(merged, typed[2]->src_span);
    raise_type_error(type_mismatch(
        "stream of naturals or integers", "stream containing " + parenthesised(types),
        boxed_text_with_span(parenthesised(exprs), std::move(merged)), typed[0]->src_span));
  }

  TypedSpec spec = typed.size() == 1 ? TypedSpec(TypedSpec::To{typed[0]})
                   : typed.size() == 2
                       ? TypedSpec(TypedSpec::FromTo{typed[0], typed[1]})
                       : TypedSpec(TypedSpec::FromToStep{typed[0], typed[1], typed[2]});
  Type type = Type::Stream{unlocated(scalar(ast::Stage::Static, *kind))};
  SharedType final_type = supertype_step(ctx, SharedType(std::move(type)));
  return typed_node(Expr::Range{std::move(spec), with_type(std::move(final_type), node.ext)},
                    ctx.span());
}

}  // namespace bq::typing
