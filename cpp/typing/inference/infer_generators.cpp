// Inference of generated arrays and dictionaries, and the check of dictionary key types.
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/instance_search.h"
#include "typing/inference/typing.h"
#include "typing/normalize.h"

namespace bq::typing {

// Types arrays and dictionaries generated by a function, and decides which types may key a
// dictionary. Both generators refuse pending arguments, work out the function's domain (the ranges
// below the dimensions, or the element type of the key set), infer the function over it with
// infer_arrow_type, and wrap its codomain in a tensor or total dictionary type that goes through
// the supertype step. The key check runs on the element type before the function is inferred, so a
// bad key set is reported first.
void check_index_type(const Type& type, const diagnostics::MismatchedTerm& term,
                      const ast::SrcSpan& loc) {
  if (type.is<Type::String>() || type.is<Type::LiteralString>() || type.is<Type::CategoryLabel>())
    return;
  if (fits(type, scalar(ast::Stage::Static, ast::ScalarKind::Integer))) return;
  // Tuples pass when their components do, to any depth, and the empty tuple passes. The term and
  // location are handed down unchanged, so an error points at the whole key set while its text
  // names the failing component.
  if (const auto* tuple = type.get_if<Type::Tuple>()) {
    for (const TypeRef& component : tuple->components)
      check_index_type(component->inner, term, loc);
    return;
  }
  raise_type_error(type_mismatch("category label, natural number or tuple of integers",
                                 "stream containing " + diagnostics::type_text(type), term, loc));
}

ExprRef infer_gen_array(const InferCtx& ctx, const LatexNode::GenArray& node) {
  application_check(ctx, "a tensor expression");
  std::vector<ExprRef> dims;
  Shape shape;
  std::vector<TypeRef> index_types;
  for (const LatexExprRef& d : node.shape) {
    ExprRef dim = raising::infer_type(ctx.env, d);
    // The dimension must be a static natural before it becomes the bound of a RangeNat below; the
    // error is placed at the dimension, not at the whole node.
    if (!fits(recorded_type(*dim), static_natural())) {
      raise_type_error(type_mismatch(diagnostics::type_text(static_natural()),
                                     diagnostics::type_text(recorded_type(*dim)),
                                     boxed_expression_text(ctx.env, dim), dim->src_span));
    }
    TypeRef index = unlocated(Type::RangeNat{dim});
    shape.push_back(DimSpec::of(index));
    index_types.push_back(std::move(index));
    dims.push_back(std::move(dim));
  }
  // One dimension n gives a function over RangeNat n itself, not over a tuple of one. Dimensions n
  // and m give a function over the pair of RangeNat n and RangeNat m, and no dimensions give the
  // empty tuple.
  TypeRef domain = index_types.size() == 1 ? index_types.front()
                                           : unlocated(Type::Tuple{std::move(index_types)});
  ArrowInference function = infer_arrow_type(ctx.env, ctx.args, domain, node.func);
  Type type = Type::Tensor{TensorSpec{std::move(shape), unlocated(std::move(function.codomain))}};
  SharedType final_type = supertype_step(ctx, SharedType(std::move(type)));
  return typed_node(Expr::GenArray{std::move(function.function), std::move(dims),
                                   with_type(std::move(final_type), node.ext)},
                    ctx.span());
}

ExprRef infer_gen_dict(const InferCtx& ctx, const LatexNode::GenDict& node) {
  application_check(ctx, "a dict expression");
  ExprRef key_set = raising::infer_type(ctx.env, node.key_set);
  IterationResult set = resolve_iteration_as_set(ctx.env, recorded_type(*key_set), ctx.span());
  const Type element = extended_type_to_type(set.evidence);
  check_index_type(element, boxed_expression_text(ctx.env, key_set), key_set->src_span);
  // The function ranges over the plain element type, while the key type built below refers to the
  // key set itself.
  ArrowInference function = infer_arrow_type(ctx.env, ctx.args, unlocated(element), node.func);
  // The keys are the elements of the key set promoted to a stream; the promotion records the
  // stream type, as every typed ToStream does, so the ElementOf is over a stream.
  ExprRef promoted = typed_node(
      Expr::ToStream{key_set,
                     with_type_and_dictionary(set.stream, ast::make_dictionary(set.evidence), {})},
      {});
  // Because the key type holds the promoted key set, the dictionary type says which keys are
  // present, not just their type. The key set and evidence are still needed for the GenDict node,
  // so they are moved out only there.
  Type key = normalize_type_default(Type::ElementOf{std::move(promoted)});
  Type type =
      make_total_dict_type(unlocated(std::move(key)), unlocated(std::move(function.codomain)));
  SharedType final_type = supertype_step(ctx, SharedType(std::move(type)));
  return typed_node(
      Expr::GenDict{std::move(key_set), std::move(function.function),
                    with_type_and_dictionary(
                        *final_type, ast::make_dictionary(std::move(set.evidence)), node.ext)},
      ctx.span());
}

}  // namespace bq::typing
