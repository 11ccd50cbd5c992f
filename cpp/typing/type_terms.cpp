/*
 * Builds type terms and answers basic questions about them for the rest of the typing code. The
 * constructors only assemble nodes: they neither normalise nor check their arguments. The queries
 * read the types recorded on embedded expressions, so those expressions must already be typed.
 */
#include "typing/type_terms.h"

#include <string>

#include "ast/build.h"
#include "ast/deep_recursion.h"
#include "ast/dictionary.h"
#include "ast/stream_dict.h"
#include "ast/printing/display.h"
#include "support/internal_error.h"

namespace bq::typing {

TypeRef unlocated(Type type) { return ast::located_type<Phase>(std::move(type)); }

// Makes a new cell around the same type with another span; the given cell keeps its own.
TypeRef relocated(const TypeRef& type, ast::SrcSpan span) {
  return ast::located_type<Phase>(type->inner, std::move(span));
}

Type bool_type() { return Type::Bool{}; }
Type bottom_type() { return Type::Bottom{}; }
Type scalar(ast::Stage mode, ast::ScalarKind kind) { return Type::Scalar{mode, kind}; }
Type static_natural() { return scalar(ast::Stage::Static, ast::ScalarKind::Natural); }
Type static_binary() { return scalar(ast::Stage::Static, ast::ScalarKind::Binary); }

Type make_arrow_type(TypeRef domain, TypeRef codomain) {
  return Type::Arrow{std::move(domain), std::move(codomain)};
}
Type make_comparison_type(TypeRef lhs, TypeRef rhs) {
  return Type::Comparison{std::move(lhs), std::move(rhs)};
}
Type make_partial_dict_type(TypeRef key, TypeRef value) {
  return Type::PartialDict{std::move(key), std::move(value)};
}
Type make_total_dict_type(TypeRef key, TypeRef value) {
  return Type::TotalDict{std::move(key), std::move(value)};
}
TensorSpec make_tensor_spec(Shape shape, TypeRef element) {
  return TensorSpec{std::move(shape), std::move(element)};
}

TypeRef make_range_nat_type(ExprRef dimension) {
  // The span must be copied out before the next line moves the dimension away. The type thereby
  // points at the source of its bound.
  ast::SrcSpan span = dimension->src_span;
  return ast::located_type<Phase>(Type::RangeNat{std::move(dimension)}, std::move(span));
}

const Type& recorded_type(const LocatedExpr& expr) { return ast::typed_node_type(expr); }

// The reference points into the type recorded on the set expression and is valid only as long as
// that expression lives. A set whose recorded type is not a stream is an internal error and
// throws.
const TypeRef& element_of_set_element(const ExprRef& set) {
  const Type& set_type = recorded_type(*set);
  if (const auto* stream = set_type.get_if<Type::Stream>()) return stream->element;
  support::throw_internal_error("internal error: entered unreachable code: ElementOf[" +
                                ast::display_expr(set->inner) +
                                "] must wrap a set type, but got: " + ast::display_type(set_type));
}

// Peels conversions whose evidence says the operand was a stream already, however many are nested.
// It stops at the first one that lacks a dictionary or has evidence of another sort, since that
// conversion does real work.
ExprRef strip_redundant_to_stream(ExprRef expr) {
  while (const auto* to_stream = expr->inner.get_if<Expr::ToStream>()) {
    const auto* with_dict = std::get_if<ast::WithTypeAndDictionary>(&to_stream->ext);
    if (with_dict == nullptr) break;
    const auto* dict = ast::dictionary_record<ast::ToStreamDict>(with_dict->dictionary);
    if (dict == nullptr || !std::holds_alternative<ast::ToStreamDict::Stream>(dict->node)) break;
    // The operand is copied out first because to_stream points into the node expr holds; assigning
    // to expr may release that node.
    ExprRef operand = to_stream->operand;
    expr = std::move(operand);
  }
  return expr;
}

namespace {

// True as soon as one dynamic scalar is found. The walk goes through elements, components, domains
// and keys alike, but does not look into array shapes or range bounds.
bool dynamic_walk(const Type& type) {
  ast::RecursionStep step;
  const auto any = [](const TypeRef& a, const TypeRef& b) {
    return dynamic_walk(a->inner) || dynamic_walk(b->inner);
  };
  return std::visit(
      [&](const auto& n) -> bool {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, Type::Scalar>) {
          return n.mode == ast::Stage::Dynamic;
        } else if constexpr (std::is_same_v<N, Type::Tensor> || std::is_same_v<N, Type::Jagged>) {
          return dynamic_walk(n.spec.element->inner);
        } else if constexpr (std::is_same_v<N, Type::Tuple>) {
          for (const TypeRef& c : n.components)
            if (dynamic_walk(c->inner)) return true;
          return false;
        } else if constexpr (std::is_same_v<N, Type::Stream>) {
          return dynamic_walk(n.element->inner);
        } else if constexpr (std::is_same_v<N, Type::Arrow>) {
          return any(n.domain, n.codomain);
        } else if constexpr (std::is_same_v<N, Type::Comparison>) {
          return any(n.lhs, n.rhs);
        } else if constexpr (std::is_same_v<N, Type::PartialDict> ||
                             std::is_same_v<N, Type::TotalDict>) {
          return any(n.key, n.value);
        } else if constexpr (std::is_same_v<N, Type::ElementOf>) {
          // An ElementOf has no child type of its own, so the answer comes from the type of its
          // set: elements of a stream of dynamic scalars are dynamic.
          return dynamic_walk(recorded_type(*n.set));
        } else {
          return false;  // Bool, String, literals, labels, RangeNat, Slice, Bottom
        }
      },
      type.node);
}

}  // namespace

bool type_is_dynamic(const Type& type) {
  // A scalar, the most frequent, has no children to walk.
  if (const auto* s = type.get_if<Type::Scalar>()) return s->mode == ast::Stage::Dynamic;
  // The walk recurses once per level of nesting, so it is started under the guard that its
  // RecursionStep objects work with.
  return ast::run_guarded([&] { return dynamic_walk(type); });
}

// Such a type has no values; join_rules and meet_rules treat it much like Bottom. False for every
// type that is not a literal string.
bool is_empty_literal(const Type& type) {
  const auto* literal = type.get_if<Type::LiteralString>();
  return literal != nullptr && literal->variants.inner.empty();
}

}  // namespace bq::typing
