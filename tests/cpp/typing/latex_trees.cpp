/*
 * Builds small annotated expression trees, patterns, declared types and typed-phase types for the
 * typing tests, and turns typing results into strings that a test can compare. Expression helpers
 * end in e and declared types are located by lt, so a span that the caller leaves out becomes the
 * empty default. Builders take their children by value and move them into the new node, so calls
 * nest freely and a test that still needs a ref passes a copy. A result of inference or checking
 * is then read with type_of or message_of, and frames_of takes the error that failure_of found.
 */
#include "latex_trees.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/inference/typing_env.h"

namespace bq::typing::testing_latex {

support::Symbol name(const std::string& text) { return support::Symbol::intern(text); }

// Covers columns 0 to 4 of line n in one fixed file name, so two calls with the same n give equal
// spans and a test can check where an error was reported.
ast::SrcSpan line(std::uint64_t n) {
  return ast::SrcSpan::real("model.py", ast::SrcLoc{n, 0}, ast::SrcLoc{n, 4});
}

LRef e(L node, ast::SrcSpan span) {
  return ast::located_expr<LP>(std::move(node), std::move(span));
}

// Only the literal node gets the span; the value inside is located without one. integer_at is the
// variant that puts the span on the value too.
LRef lit(std::int64_t v, ast::SrcSpan span) {
  ast::LiteralValue<LP> value = ast::LiteralValue<LP>::Integer{ast::located(v), {}};
  return e(L::Literal{ast::located(std::move(value)), {}}, std::move(span));
}

LRef flt(double v, ast::SrcSpan span) {
  ast::LiteralValue<LP> value = ast::LiteralValue<LP>::Float{ast::located(v), {}};
  return e(L::Literal{ast::located(std::move(value)), {}}, std::move(span));
}

LRef str(const std::string& v) {
  ast::LiteralValue<LP> value = ast::LiteralValue<LP>::String{ast::located(v), {}};
  return e(L::Literal{ast::located(std::move(value)), {}});
}

// The span is taken by reference because it is copied twice, once for the value and once for the
// node around it. text_at and integer_at put it on the innermost payload as well.
LRef literal_at(ast::LiteralValue<LP> value, const ast::SrcSpan& span) {
  return e(L::Literal{ast::located(std::move(value), span), {}}, span);
}

LRef text_at(const std::string& text, const ast::SrcSpan& span) {
  return literal_at(ast::LiteralValue<LP>::String{ast::located(text, span), {}}, span);
}

LRef integer_at(std::int64_t n, const ast::SrcSpan& span) {
  return literal_at(ast::LiteralValue<LP>::Integer{ast::located(n, span), {}}, span);
}

LRef var(const std::string& n, ast::SrcSpan span) {
  return e(L::FVar{name(n), {}}, std::move(span));
}

LRef bvar(std::uint64_t binder, std::uint64_t offset) {
  return e(L::BVar{ast::BoundVar{binder, offset}, {}});
}

LRef tuple(std::vector<LRef> items) { return e(L::Tuple{std::move(items), {}}); }

LRef list(std::vector<LRef> items, ast::SrcSpan span) {
  return e(L::List{std::move(items), {}}, std::move(span));
}

LRef dict(std::vector<std::pair<LRef, LRef>> entries) {
  return e(L::Dict{ast::DictEntries<LP>(std::move(entries)), {}});
}

LRef app(LRef f, LRef a, ast::SrcSpan span) {
  return e(ast::build::app(std::move(f), std::move(a)), std::move(span));
}

// op_span goes on the operator alone, and the comparison node itself keeps an empty span.
LRef compare(ast::ComparisonOp op, LRef lhs, LRef rhs, ast::SrcSpan op_span) {
  return e(L::OverloadedComparison{ast::Comparison<LP>{
      ast::located(op, std::move(op_span)), std::move(lhs), std::move(rhs), {}}});
}

// An empty hint leaves the name unset instead of interning an empty symbol.
LPatternRef pvar(std::uint64_t offset, const std::string& hint) {
  std::optional<ast::Located<ast::IrrelevantName>> name_hint;
  if (!hint.empty()) name_hint = ast::located(ast::IrrelevantName{name(hint)});
  return LPatternRef(ast::Located<LPattern>{LPattern::BVar{offset, name_hint, {}}, {}});
}

LPatternRef ptuple(std::vector<LPatternRef> parts) {
  return LPatternRef(ast::Located<LPattern>{LPattern::Tuple{std::move(parts), {}}, {}});
}

// The hint comes last here so that it can be omitted, while the builder wants it between pattern
// and body.
LRef lam(LPatternRef pattern, LRef body, std::optional<LTypeRef> hint) {
  return e(ast::build::lam(std::move(pattern), std::move(hint), std::move(body)));
}

LRef sig(LRef body, LTypeRef type) { return e(L::Sig{std::move(body), std::move(type), {}}); }

LRef range_to(LRef stop) { return e(ast::build::range(ast::RangeSpec<LP>::To{std::move(stop)})); }

LRef range_from(LRef start, LRef stop) {
  return e(ast::build::range(ast::RangeSpec<LP>::FromTo{std::move(start), std::move(stop)}));
}

LRef range_step(LRef start, LRef stop, LRef step) {
  return e(ast::build::range(
      ast::RangeSpec<LP>::FromToStep{std::move(start), std::move(stop), std::move(step)}));
}

LTypeRef lt(LType type, ast::SrcSpan span) {
  return ast::located_type<LP>(std::move(type), std::move(span));
}

// Kind comes first so that the stage can default to static; scalar_type takes the two in the
// opposite order.
LType lscalar(ast::ScalarKind kind, ast::Stage mode) { return ast::scalar_type<LP>(mode, kind); }

LType lfloat() { return lscalar(ast::ScalarKind::Float); }

LType lnatural() { return lscalar(ast::ScalarKind::Natural); }

LType larrow(LType a, LType b) { return LType::Arrow{lt(std::move(a)), lt(std::move(b))}; }

LType lrange(LRef bound) { return LType::RangeNat{std::move(bound)}; }

LType lelement_of(LRef set) { return LType::ElementOf{std::move(set)}; }

// Each dimension is given as an index type, not as a length, and is wrapped without a span.
LType ltensor(std::vector<LType> dims, LType element) {
  std::vector<ast::DimSpec<LP>> shape;
  for (LType& d : dims) shape.push_back(ast::DimSpec<LP>::of(lt(std::move(d))));
  return LType::Tensor{ast::TensorSpec<LP>{std::move(shape), lt(std::move(element))}};
}

LType ltuple(std::vector<LType> items) {
  std::vector<LTypeRef> refs;
  for (LType& item : items) refs.push_back(lt(std::move(item)));
  return LType::Tuple{std::move(refs)};
}

LType ltotal_dict(LType key, LType value) {
  return LType::TotalDict{lt(std::move(key)), lt(std::move(value))};
}

TypeRef u(Type type) { return unlocated(std::move(type)); }

Type stream_of(Type element) { return Type::Stream{u(std::move(element))}; }

Type array_of(std::vector<TypeRef> dims, Type element) {
  Shape shape;
  for (TypeRef& d : dims) shape.push_back(DimSpec::of(std::move(d)));
  return Type::Tensor{make_tensor_spec(std::move(shape), u(std::move(element)))};
}

// Interns the names just as var does, so var("N") refers to an N declared here.
void declare_naturals(TypingEnv& env, std::initializer_list<const char*> names) {
  for (const char* n : names) env.declare(name(n), static_natural());
}

// A failure becomes text too, so a mismatch with an expected type shows the error instead of
// throwing from std::get.
std::string type_of(const TypingResult<ExprRef>& result) {
  if (const auto* error = failure_of(result))
    return "error: " + diagnostics::type_error_message(*error->error);
  return ast::display_type(recorded_type(*std::get<ExprRef>(result)));
}

// A result that typed after all reads like "typed as natural", which shows the unexpected type
// when a test wanted an error.
std::string message_of(const TypingResult<ExprRef>& result) {
  const auto* error = failure_of(result);
  return error ? diagnostics::type_error_message(*error->error) : "typed as " + type_of(result);
}

// Keeps the order of the call stack; the tests expect the frame of the rule that refused the
// operands first.
std::vector<std::string> frames_of(const TypingError& error) {
  std::vector<std::string> texts;
  for (const auto& frame : error.call_stack.items)
    texts.push_back(diagnostics::typing_frame_text(frame));
  return texts;
}

}  // namespace bq::typing::testing_latex
