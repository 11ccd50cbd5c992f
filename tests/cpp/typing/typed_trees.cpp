/*
 * Builds typed trees by hand, so that a test can state a type or an expression as one nested call.
 * The type builders take plain Type values and pass the component types through t, which attaches
 * a span; the expression builders end in node, which attaches the expression's span once its type
 * and any evidence are packed. The code here does not compare a recorded type with the operands:
 * it stores what the caller passed, or what the builder itself fixes or derives. Arguments taken
 * by value are moved into the new tree.
 */
#include "typed_trees.h"

namespace bq::typing::testing {

support::Symbol sym(const std::string& text) { return support::Symbol::intern(text); }

// Each span covers columns 0 to 4 of its line in the same file name, so spans from two calls
// differ by line alone.
ast::SrcSpan at(std::uint64_t line) {
  return ast::SrcSpan::real("model.py", ast::SrcLoc{line, 0}, ast::SrcLoc{line, 4});
}

TypeRef t(Type type, ast::SrcSpan span) {
  return ast::located_type<Phase>(std::move(type), std::move(span));
}

// The order is swapped against scalar, which takes the stage first; with the stage last it can
// default to Static.
Type sc(ScalarKind kind, Stage mode) { return scalar(mode, kind); }

Type binary() { return sc(ScalarKind::Binary); }

Type natural() { return sc(ScalarKind::Natural); }

Type integer() { return sc(ScalarKind::Integer); }

Type real() { return sc(ScalarKind::Float); }

Type dyn(ScalarKind kind) { return sc(kind, Stage::Dynamic); }

Type boolean() { return Type::Bool{}; }

Type string() { return Type::String{}; }

Type never() { return Type::Bottom{}; }

Type slice() { return Type::Slice{}; }

// An empty list gives a LiteralString without variants.
Type literal(std::initializer_list<const char*> names) {
  ast::Variants variants;
  for (const char* name : names) variants.insert(sym(name));
  return Type::LiteralString{ast::located(std::move(variants))};
}

// The span belongs to the name inside the label. The type as a whole gets one only when it is
// passed through t.
Type label(const std::string& name, ast::SrcSpan span) {
  return Type::CategoryLabel{ast::located(sym(name), std::move(span))};
}

Type stream(Type element) { return Type::Stream{t(std::move(element))}; }

Type arrow(Type from, Type to) { return make_arrow_type(t(std::move(from)), t(std::move(to))); }

Type cmp(Type lhs, Type rhs) { return make_comparison_type(t(std::move(lhs)), t(std::move(rhs))); }

// The items keep their order, and an empty vector gives a tuple without components.
Type tuple_type(std::vector<Type> items) {
  std::vector<TypeRef> refs;
  for (Type& item : items) refs.push_back(t(std::move(item)));
  return Type::Tuple{std::move(refs)};
}

Type total_dict(Type key, Type value) {
  return make_total_dict_type(t(std::move(key)), t(std::move(value)));
}

Type partial_dict(Type key, Type value) {
  return make_partial_dict_type(t(std::move(key)), t(std::move(value)));
}

DimSpec any_dim() { return DimSpec::inferred_from_data(); }

DimSpec dim(Type index) { return DimSpec::of(t(std::move(index))); }

Type tensor(std::vector<DimSpec> shape, Type element) {
  return Type::Tensor{TensorSpec{std::move(shape), t(std::move(element))}};
}

Type jagged(std::vector<DimSpec> shape, Type element) {
  return Type::Jagged{JaggedSpec{std::move(shape), t(std::move(element))}};
}

ast::WithType with(Type type) { return ast::WithType{ast::Rc<Type>(std::move(type)), {}}; }

ExprRef node(Expr e, ast::SrcSpan span) {
  return ast::located_expr<Phase>(std::move(e), std::move(span));
}

ExprRef fv(const std::string& name, Type type, ast::SrcSpan span) {
  return node(Expr::FVar{sym(name), with(std::move(type))}, std::move(span));
}

ExprRef nat_var(const std::string& name, ast::SrcSpan span) {
  return fv(name, natural(), std::move(span));
}

// The sign and size of v pick the type: -1 is an integer, 0 and 1 are binary, 2 and above are
// natural. The type is recorded twice, on the literal value and on the expression node, and both
// must agree.
ExprRef int_lit(std::int64_t v, ast::SrcSpan span) {
  const Type type = v < 0 ? integer() : v < 2 ? binary() : natural();
  ast::LiteralValue<Phase> value = ast::LiteralValue<Phase>::Integer{ast::located(v), with(type)};
  return node(Expr::Literal{ast::located(std::move(value)), with(type)}, std::move(span));
}

ExprRef float_lit(double v) {
  ast::LiteralValue<Phase> value = ast::LiteralValue<Phase>::Float{ast::located(v), with(real())};
  return node(Expr::Literal{ast::located(std::move(value)), with(real())});
}

// The evidence is the Scalar case whatever the operands are, and their types are not read. A
// caller whose result is not natural must pass the type, or the header's default is recorded.
ExprRef bin(BinaryNumericOp op, ExprRef a, ExprRef b, Type type) {
  ast::WithTypeAndDictionary ext{
      ast::Rc<Type>(std::move(type)),
      ast::make_dictionary(BinaryNumericDict{BinaryNumericDict::Scalar{}}),
      {}};
  return node(ast::build::overloaded_binary_numeric(ast::located(op), std::move(a), std::move(b),
                                                    std::move(ext)));
}

// The evidence names the Integer kind even when another type is passed for the result.
ExprRef neg(ExprRef a, Type type) {
  ast::WithTypeAndDictionary ext{
      ast::Rc<Type>(std::move(type)),
      ast::make_dictionary(UnaryNumericDict{UnaryNumericDict::Scalar{ScalarKind::Integer}}),
      {}};
  return node(ast::build::overloaded_unary_numeric(ast::located(ast::UnaryNumericOp::Neg),
                                                   std::move(a), std::move(ext)));
}

ExprRef naturals_below(ExprRef operand) {
  ast::WithTypeAndDictionary ext{
      ast::Rc<Type>(stream(natural())),
      ast::make_dictionary(ast::ToStreamDict(ast::ToStreamDict::FromNatural{})),
      {}};
  return node(ast::build::to_stream(std::move(operand), std::move(ext)));
}

ExprRef as_stream(ExprRef operand) {
  // Read before the operand is moved into the node below. The same type then serves as the node's
  // type and as the content of the evidence.
  const Type type = recorded_type(*operand);
  ast::WithTypeAndDictionary ext{
      ast::Rc<Type>(type),
      ast::make_dictionary(ast::ToStreamDict(ast::ToStreamDict::Stream{ast::Rc<Type>(type)})),
      {}};
  return node(ast::build::to_stream(std::move(operand), std::move(ext)));
}

// The one name gives both the labels to iterate and the element type of the stream.
ExprRef labels(const std::string& name) {
  return node(Expr::IterCategoryLabels{sym(name), with(stream(label(name)))});
}

Type range_nat(ExprRef bound) { return Type::RangeNat{std::move(bound)}; }

Type range_of(const std::string& var) { return range_nat(nat_var(var)); }

Type element_of(ExprRef set) { return Type::ElementOf{std::move(set)}; }

std::string text(const Type& type) { return ast::display_type(type); }

// An absent type prints as "none", so a test can compare the text without unwrapping the optional
// first.
std::string text(const std::optional<Type>& type) {
  return type ? ast::display_type(*type) : "none";
}

}  // namespace bq::typing::testing
