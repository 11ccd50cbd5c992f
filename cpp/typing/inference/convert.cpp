// Conversion of declared types: the embedded expressions (range bounds, sets of ElementOf)
// are typed and the type rebuilt in the typed phase. A failing child carries a ConvertType
// frame for its own declared type; the caller's entry point adds the outermost one.
#include "ast/deep_recursion.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "typing/inference/cores.h"
#include "typing/inference/typing.h"

namespace bq::typing {

namespace {

using LatexType = ast::Type<ast::LatexPhase>;

// Goes back through the raising entry point instead of calling convert_type_impl, because the
// entry point supplies both the stack guard and the child's own ConvertType frame. A direct call
// would lose one frame for each nested level.
TypeRef convert_child(TypingEnv& env, const LatexTypeRef& child) {
  return raising::convert_type(env, child);
}

// An entry with no specified expression becomes an empty DimSpec, so the rank and the position of
// each dimension survive. Two entries of which only the second is specified give two DimSpecs, the
// first holding nullopt.
Shape convert_shape(TypingEnv& env, const std::vector<ast::DimSpec<ast::LatexPhase>>& shape) {
  Shape converted;
  converted.reserve(shape.size());
  for (const auto& entry : shape) {
    converted.push_back(DimSpec{raising::convert_optional_type(entry.specified, env)});
  }
  return converted;
}

// Children are converted in the order written in each branch and the first failure ends the walk,
// so reordering them changes which error is reported when several are wrong.
Type convert_term(TypingEnv& env, const LatexType& type) {
  using T = LatexType;
  return std::visit(
      [&](const auto& node) -> Type {
        using N = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<N, T::Bool>)
          return Type::Bool{};
        else if constexpr (std::is_same_v<N, T::String>)
          return Type::String{};
        else if constexpr (std::is_same_v<N, T::Slice>)
          return Type::Slice{};
        else if constexpr (std::is_same_v<N, T::Bottom>)
          return Type::Bottom{};
        else if constexpr (std::is_same_v<N, T::LiteralString>)
          return Type::LiteralString{node.variants};
        else if constexpr (std::is_same_v<N, T::CategoryLabel>)
          return Type::CategoryLabel{node.name};
        else if constexpr (std::is_same_v<N, T::Scalar>)
          return Type::Scalar{node.mode, node.kind};
        else if constexpr (std::is_same_v<N, T::Tensor>) {
          Shape shape = convert_shape(env, node.spec.shape);
          return Type::Tensor{TensorSpec{std::move(shape), convert_child(env, node.spec.element)}};
        } else if constexpr (std::is_same_v<N, T::Jagged>) {
          Shape shape = convert_shape(env, node.spec.shape);
          return Type::Jagged{JaggedSpec{std::move(shape), convert_child(env, node.spec.element)}};
        } else if constexpr (std::is_same_v<N, T::Tuple>) {
          std::vector<TypeRef> components;
          components.reserve(node.components.size());
          for (const auto& c : node.components) components.push_back(convert_child(env, c));
          return Type::Tuple{std::move(components)};
        } else if constexpr (std::is_same_v<N, T::Stream>) {
          return Type::Stream{convert_child(env, node.element)};
        } else if constexpr (std::is_same_v<N, T::Arrow>) {
          TypeRef domain = convert_child(env, node.domain);
          return Type::Arrow{std::move(domain), convert_child(env, node.codomain)};
        } else if constexpr (std::is_same_v<N, T::Comparison>) {
          TypeRef lhs = convert_child(env, node.lhs);
          return Type::Comparison{std::move(lhs), convert_child(env, node.rhs)};
        } else if constexpr (std::is_same_v<N, T::PartialDict>) {
          TypeRef key = convert_child(env, node.key);
          return Type::PartialDict{std::move(key), convert_child(env, node.value)};
        } else if constexpr (std::is_same_v<N, T::TotalDict>) {
          TypeRef key = convert_child(env, node.key);
          return Type::TotalDict{std::move(key), convert_child(env, node.value)};
        } else if constexpr (std::is_same_v<N, T::RangeNat>) {
          // The bound is checked rather than inferred: an expression that does not fit a static
          // natural fails here, with a Check frame ahead of the ConvertType one. The typed
          // expression is what the new type stores.
          return Type::RangeNat{
              raising::check_type(env, node.upper_bound, unlocated(static_natural()))};
        } else {
          // Keeps the chain exhaustive: an alternative added to the declared type without a branch
          // above stops the build instead of being handled as ElementOf.
          static_assert(std::is_same_v<N, T::ElementOf>);
          // A stream of any element type will do, so there is no single expected type to check
          // against; the set is inferred and its outer constructor tested afterwards.
          ExprRef set = raising::infer_type(env, node.set);
          const Type& set_type = recorded_type(*set);
          if (!set_type.is<Type::Stream>()) {
            // The stream over the bottom type serves only as the expected text of the message; the
            // element type plays no part in the test above.
            raise_type_error(type_mismatch(
                diagnostics::type_text(Type(Type::Stream{unlocated(bottom_type())})),
                diagnostics::type_text(set_type), boxed_expression_text(env, set), set->src_span));
          }
          return Type::ElementOf{std::move(set)};
        }
      },
      type.node);
}

}  // namespace

// Rebuilds one level and keeps the declared span, so the converted type still points at its source
// text.
TypeRef convert_type_impl(TypingEnv& env, const LatexTypeRef& declared) {
  ast::RecursionStep step;
  return ast::located_type<Phase>(convert_term(env, declared->inner), declared->src_span);
}

}  // namespace bq::typing
