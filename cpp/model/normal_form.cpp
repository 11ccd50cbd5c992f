/*
 * Rewrites a constraint body into one of two forms: a comparison of two scalars, or a family made
 * of a domain and a function that compares two scalars for each value of the domain. A body that
 * is a family already passes through. For a simple comparison the recorded shape decides the case:
 * indices_of or keys_of builds the domain, the parameters and the element they select, and
 * family_of wraps the comparison in a typed lambda. Expressions are built with their types and
 * evidence in place, so patterns, evidence and variables must agree on offsets.
 */
#include "model/normal_form.h"

#include <string>
#include <vector>

#include "ast/build.h"
#include "ast/dictionary.h"
#include "ast/printing/display.h"
#include "model/subscript_build.h"
#include "support/internal_error.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/evidence/pattern_dict.h"
#include "typing/evidence/stream_dicts.h"
#include "typing/evidence/subscript_dict.h"
#include "typing/views/function_views.h"
#include "typing/views/stream_view.h"

namespace bq::model {
namespace {

using typing::Type;
using typing::TypeRef;
using TypedPattern = ast::Pattern<ast::TypedPhase>;

// Unwraps a result that should hold by construction; a typing error here is raised as an internal
// error and its own details are dropped.
template <class T>
T must(typing::TypingResult<T>&& result) {
  if (std::holds_alternative<typing::TypingError>(result)) {
    support::throw_internal_error("called `Result::unwrap()` on an `Err` value");
  }
  return std::move(std::get<T>(result));
}

ast::WithType with(Type type) { return ast::WithType{ast::Rc<Type>(std::move(type)), {}}; }

template <class Record>
ast::WithTypeAndDictionary with_evidence(Type type, Record record) {
  return ast::WithTypeAndDictionary{
      ast::Rc<Type>(std::move(type)), ast::make_dictionary(std::move(record)), {}};
}

// Names repeat after six: offset 0 is i, offset 5 is n and offset 6 is i again. The repeat does
// not confuse binding, since bound_variable refers to an offset and carries no name.
support::Symbol cycle_name(std::size_t number) {
  static const char* const names[] = {"i", "j", "k", "l", "m", "n"};
  return support::Symbol::intern(names[number % 6]);
}

// The parameters of a generated lambda, with their types and the evidence of the pattern.
struct Parameters {
  // All three fields count alike: the pattern's variable at offset 1 is filled by WriteTo 1 and
  // read in the body as bound variable 1.
  ast::PatternRef<ast::TypedPhase> pattern;
  typing::PatternDict evidence;
  std::vector<typing::ExprRef> variables;  // as bound variables of the body, in order
};

ast::PatternRef<ast::TypedPhase> variable_pattern(std::size_t offset, support::Symbol name,
                                                  const Type& type) {
  return ast::PatternRef<ast::TypedPhase>(ast::located(TypedPattern(TypedPattern::BVar{
      offset, ast::located(ast::IrrelevantName{name}), ast::TypedExt{with(type)}})));
}

typing::ExprRef bound_variable(std::size_t offset, const Type& type) {
  return ast::located_expr<ast::TypedPhase>(
      typing::Expr::BVar{ast::BoundVar{0, offset}, with(type)});
}

Parameters one_variable(support::Symbol name, const Type& type) {
  return Parameters{variable_pattern(0, name, type),
                    typing::PatternDict::WriteTo{0, ast::Rc<Type>(type)},
                    {bound_variable(0, type)}};
}

// A tuple pattern of variables named by the cycle, one per type, as `tuple_type` types them.
Parameters variable_tuple(const std::vector<const Type*>& types, const Type& tuple_type) {
  // The three lists grow in step. Two types give the pattern (i, j), the evidence Tuple of WriteTo
  // 0 and WriteTo 1, and the variables 0 and 1.
  std::vector<ast::PatternRef<ast::TypedPhase>> members;
  std::vector<typing::PatternDict> parts;
  std::vector<typing::ExprRef> variables;
  for (std::size_t i = 0; i < types.size(); ++i) {
    members.push_back(variable_pattern(i, cycle_name(i), *types[i]));
    parts.push_back(typing::PatternDict::WriteTo{i, ast::Rc<Type>(*types[i])});
    variables.push_back(bound_variable(i, *types[i]));
  }
  return Parameters{ast::PatternRef<ast::TypedPhase>(ast::located(TypedPattern(
                        TypedPattern::Tuple{std::move(members), ast::TypedExt{with(tuple_type)}}))),
                    typing::PatternDict::Tuple{std::move(parts)}, std::move(variables)};
}

// Key patterns: a tuple key gives a tuple pattern of its components' patterns (numbered on
// through nested tuples); any other key one variable.
ast::PatternRef<ast::TypedPhase> key_pattern(const Type& type, std::size_t& number,
                                             std::vector<typing::ExprRef>& variables,
                                             typing::PatternDict& evidence) {
  // `number` is shared through the whole recursion, so offsets run on depth first. A key ((a, b),
  // c) gives the pattern ((i, j), k): the evidence nests in the same way, while `variables` stays
  // a flat list of offsets 0, 1 and 2.
  if (const auto* tuple = type.get_if<Type::Tuple>()) {
    std::vector<ast::PatternRef<ast::TypedPhase>> members;
    std::vector<typing::PatternDict> parts;
    for (const TypeRef& component : tuple->components) {
      typing::PatternDict part = typing::PatternDict::Discard{};
      members.push_back(key_pattern(component->inner, number, variables, part));
      parts.push_back(std::move(part));
    }
    evidence = typing::PatternDict::Tuple{std::move(parts)};
    return ast::PatternRef<ast::TypedPhase>(ast::located(
        TypedPattern(TypedPattern::Tuple{std::move(members), ast::TypedExt{with(type)}})));
  }
  const std::size_t offset = number++;
  variables.push_back(bound_variable(offset, type));
  evidence = typing::PatternDict::WriteTo{offset, ast::Rc<Type>(type)};
  return variable_pattern(offset, cycle_name(offset), type);
}

// Builds the family of `left sense right` over the domain. An operand that depends on the
// parameters must already be written with their bound variables, since nothing is substituted
// here.
ComparisonFamily family_of(typing::StreamExpression domain, Parameters params, Type parameter_type,
                           const ast::Located<ConstraintSense>& sense, typing::ExprRef left,
                           typing::ExprRef right, ast::ScalarKind kind) {
  const Type element = typing::scalar(ast::Stage::Dynamic, kind);
  // Both sides are typed as the same dynamic scalar, and the comparison evidence names that one
  // element type.
  Type comparison_type =
      typing::make_comparison_type(typing::unlocated(element), typing::unlocated(element));
  typing::ExprRef comparison = ast::located_expr<ast::TypedPhase>(
      typing::Expr::OverloadedComparison{ast::Comparison<ast::TypedPhase>{
          ast::located(comparison_operator_of(sense.inner), sense.src_span), std::move(left),
          std::move(right),
          with_evidence(comparison_type,
                        typing::ComparisonDict{typing::ComparisonDict::Dynamic{
                            typing::DynamicComparisonCase::Scalar{ast::Rc<Type>(element)}}})}});
  TypeRef hint = typing::unlocated(std::move(parameter_type));
  Type arrow = typing::make_arrow_type(hint, typing::unlocated(std::move(comparison_type)));
  typing::ExprRef lambda = ast::located_expr<ast::TypedPhase>(
      ast::build::lam(std::move(params.pattern), hint, std::move(comparison),
                      with_evidence(std::move(arrow), std::move(params.evidence))));
  // The lambda is first accepted as a function, then as a function returning a comparison; both
  // steps are unwrapped because the arrow type above was built to satisfy them.
  auto function = must(typing::function_expression_from_typed(std::move(lambda)));
  return ComparisonFamily{std::move(domain),
                          must(typing::comparison_function_expression(std::move(function)))};
}

// The indices of an array side, its index pattern and the element at those indices.
struct Indexed {
  // The fields belong together: `element` already contains the variables of `params`, so it has a
  // meaning only in the body of a lambda with that pattern.
  typing::StreamExpression domain;
  Parameters params;
  Type parameter_type;
  typing::ExprRef element;
};

Indexed indices_of(const typing::ExprRef& array, const ast::TensorLikeSpec& spec,
                   ast::ScalarKind kind) {
  const typing::Shape& shape =
      std::visit([](const auto& s) -> const typing::Shape& { return s.shape; }, spec.node);
  const bool jagged = std::holds_alternative<typing::JaggedSpec>(spec.node);
  std::vector<Type> index_types;
  for (const typing::DimSpec& dim : shape) {
    // An axis with a specified index type passes that type on; an axis without one is indexed by a
    // static natural.
    index_types.push_back(dim.specified ? (*dim.specified)->inner : typing::static_natural());
  }
  std::vector<TypeRef> components;
  std::vector<const Type*> pointers;
  for (const Type& t : index_types) {
    components.push_back(typing::unlocated(t));
    // Points into index_types, which is complete by now; growing it later could move its elements
    // and leave these pointers dangling.
    pointers.push_back(&t);
  }
  Type tuple = Type::Tuple{components};
  // With one axis the stream is typed by the bare index and the pattern is the single variable i;
  // with two axes the stream yields tuples and the pattern is (i, j).
  Type element_type = index_types.size() == 1 ? index_types.front() : tuple;
  typing::ExprRef indices = ast::located_expr<ast::TypedPhase>(typing::Expr::Indices{
      array,
      with_evidence(Type::Stream{typing::unlocated(element_type)}, typing::IndicesDict{spec})});
  Parameters params = index_types.size() == 1 ? one_variable(cycle_name(0), index_types.front())
                                              : variable_tuple(pointers, tuple);
  // One SingleIndex per axis makes the subscript reach a single element: a matrix gets two of
  // them, for a[i, j].
  std::vector<typing::SubscriptComponent> plan(index_types.size(),
                                               typing::SubscriptComponent::SingleIndex{});
  typing::ArraySubscript into{typing::ArraySubscript::IntoElement{std::move(plan)}};
  typing::SubscriptDict evidence = jagged
                                       ? typing::SubscriptDict{typing::SubscriptDict::Jagged{into}}
                                       : typing::SubscriptDict{typing::SubscriptDict::Tensor{into}};
  typing::ExprRef element = build_subscript_expression(
      array, params.variables,
      with_evidence(typing::scalar(ast::Stage::Dynamic, kind), std::move(evidence)));
  return Indexed{must(typing::stream_expression_from_typed(std::move(indices))), std::move(params),
                 std::move(tuple), std::move(element)};
}

Indexed keys_of(const typing::ExprRef& dict, const TypeRef& key, ast::ScalarKind kind) {
  typing::ExprRef keys = ast::located_expr<ast::TypedPhase>(
      ast::build::dict_op(ast::located(ast::DictOpKind::Keys), dict, with(Type::Stream{key})));
  const Type* pattern_type = &key->inner;
  // For a key type that is membership of a set, the pattern follows the set's element type: keys
  // from a set of pairs get (i, j). The parameter type returned below stays the key type itself.
  if (const auto* member = pattern_type->get_if<Type::ElementOf>()) {
    const auto* set = typing::recorded_type(*member->set).get_if<Type::Stream>();
    if (set == nullptr) {
      support::throw_internal_error("internal error: entered unreachable code: ElementOf[" +
                                    ast::display_expr(member->set->inner) +
                                    "] must wrap a set type, but got: " +
                                    ast::display_type(typing::recorded_type(*member->set)));
    }
    pattern_type = &set->element->inner;
  }
  std::size_t number = 0;
  std::vector<typing::ExprRef> variables;
  typing::PatternDict evidence = typing::PatternDict::Discard{};
  auto pattern = key_pattern(*pattern_type, number, variables, evidence);
  Parameters params{std::move(pattern), std::move(evidence), std::move(variables)};
  typing::ExprRef element = build_subscript_expression(
      dict, params.variables,
      with_evidence(typing::scalar(ast::Stage::Dynamic, kind),
                    typing::SubscriptDict{typing::SubscriptDict::Dict{}}));
  return Indexed{must(typing::stream_expression_from_typed(std::move(keys))), std::move(params),
                 key->inner, std::move(element)};
}

// Chooses the domain from a side that is a collection. The operands keep their sides in every
// case, so the sense is carried over and never flipped.
NormalConstraintBody normalize_simple(const SimpleComparison& c) {
  const auto& sense = c.sense;
  using Shape = ComparisonShape;
  // Takes the side apart for family_of, leaving out `element`: the caller has to pass it as the
  // left or right operand.
  auto family = [&](Indexed side, typing::ExprRef left, typing::ExprRef right,
                    ast::ScalarKind kind) {
    return NormalConstraintBody{family_of(std::move(side.domain), std::move(side.params),
                                          std::move(side.parameter_type), sense, std::move(left),
                                          std::move(right), kind)};
  };
  return std::visit(
      [&](const auto& s) -> NormalConstraintBody {
        using S = std::decay_t<decltype(s)>;
        // No family is needed; both sides only have to pass as float scalars, and the recorded
        // shape is relied on for that.
        if constexpr (std::is_same_v<S, Shape::Scalar>) {
          return NormalConstraintBody{NormalSimple{sense,
                                                   must(typing::expect_float_scalar(c.left())),
                                                   must(typing::expect_float_scalar(c.right()))}};
        } else if constexpr (std::is_same_v<S, Shape::StreamVsScalar> ||
                             std::is_same_v<S, Shape::ScalarVsStream>) {
          // x takes the place of the stream on its own side: for a scalar c and a stream s, `c <=
          // s` becomes the domain s with the comparison `c <= x`.
          constexpr bool left_stream = std::is_same_v<S, Shape::StreamVsScalar>;
          const Type element = typing::scalar(ast::Stage::Dynamic, s.scalar);
          Parameters params = one_variable(support::Symbol::intern("x"), element);
          typing::ExprRef x = params.variables.front();
          auto domain =
              must(typing::stream_expression_from_typed(left_stream ? c.left() : c.right()));
          return NormalConstraintBody{family_of(std::move(domain), std::move(params), element,
                                                sense, left_stream ? x : c.left(),
                                                left_stream ? c.right() : x, s.scalar)};
        } else if constexpr (std::is_same_v<S, Shape::ScalarVsTensorLike>) {
          Indexed side = indices_of(c.right(), s.spec, s.scalar);
          // Copied before the call, because side is moved in the same argument list and the order
          // of evaluation is not fixed.
          typing::ExprRef element = side.element;
          return family(std::move(side), c.left(), std::move(element), s.scalar);
        } else if constexpr (std::is_same_v<S, Shape::TensorLikeVsScalar>) {
          Indexed side = indices_of(c.left(), s.spec, s.scalar);
          typing::ExprRef element = side.element;
          return family(std::move(side), std::move(element), c.right(), s.scalar);
        } else if constexpr (std::is_same_v<S, Shape::SameTensorLike>) {
          // The left array alone supplies the indices. The right one is subscripted with the same
          // variables and reuses the left element's type and evidence, which fits because the
          // shape holds one spec for both sides: a[i, j] is compared with b[i, j].
          Indexed side = indices_of(c.left(), ast::TensorLikeSpec{*s.spec}, s.scalar);
          typing::ExprRef left = side.element;
          typing::ExprRef right =
              build_subscript_expression(c.right(), side.params.variables, left->inner.ext());
          return family(std::move(side), std::move(left), std::move(right), s.scalar);
        } else if constexpr (std::is_same_v<S, Shape::ScalarVsTotalDict> ||
                             std::is_same_v<S, Shape::ScalarVsPartialDict>) {
          // Total and partial dictionaries take the same path, since the domain is the
          // dictionary's own keys.
          Indexed side = keys_of(c.right(), s.types->key, s.scalar);
          typing::ExprRef element = side.element;
          return family(std::move(side), c.left(), std::move(element), s.scalar);
        } else if constexpr (std::is_same_v<S, Shape::TotalDictVsScalar> ||
                             std::is_same_v<S, Shape::PartialDictVsScalar>) {
          Indexed side = keys_of(c.left(), s.types->key, s.scalar);
          typing::ExprRef element = side.element;
          return family(std::move(side), std::move(element), c.right(), s.scalar);
        } else {
          // A new alternative of the shape variant stops compilation here until it gets a case of
          // its own.
          static_assert(std::is_same_v<S, Shape::SameTotalDict>);
          // As with arrays, the left side's keys drive both dictionaries.
          Indexed side = keys_of(c.left(), s.types->key, s.scalar);
          typing::ExprRef left = side.element;
          typing::ExprRef right =
              build_subscript_expression(c.right(), side.params.variables, left->inner.ext());
          return family(std::move(side), std::move(left), std::move(right), s.scalar);
        }
      },
      c.shape.node);
}

}  // namespace

NormalConstraintBody normalize_constraint(const ConstraintBody& body) {
  if (const auto* family = std::get_if<ComparisonFamily>(&body.node)) {
    return NormalConstraintBody{*family};
  }
  return normalize_simple(std::get<SimpleComparison>(body.node));
}

}  // namespace bq::model
