// Inference of the index, row and enumeration streams of arrays and sets.
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/instance_search.h"
#include "typing/inference/literals.h"
#include "typing/inference/typing.h"

namespace bq::typing {

namespace {

// The operand's array kind and spec, or none.
struct ArrayView {
  bool is_tensor = true;
  // Shape and element point into the Type the view was made from, so a view must not outlive that
  // type.
  const Shape* shape = nullptr;
  const TypeRef* element = nullptr;
};

// An empty result means neither tensor nor jagged; the rules below turn it into an
// InstanceNotFound error.
std::optional<ArrayView> array_view(const Type& type) {
  if (const auto* t = type.get_if<Type::Tensor>())
    return ArrayView{true, &t->spec.shape, &t->spec.element};
  if (const auto* j = type.get_if<Type::Jagged>())
    return ArrayView{false, &j->spec.shape, &j->spec.element};
  return std::nullopt;
}

// The type must be a tensor or jagged array, since the second return dereferences the Jagged
// alternative without a test. The rules call array_view first, which establishes this.
ast::TensorLikeSpec spec_of(const Type& type) {
  if (const auto* t = type.get_if<Type::Tensor>()) return ast::TensorLikeSpec{t->spec};
  return ast::TensorLikeSpec{type.get_if<Type::Jagged>()->spec};
}

// The run-time length of axis k of the typed array, as a typed shape query.
ExprRef length_node(const ExprRef& array, std::uint64_t k) {
  // The query carries its own evidence, taken from the type recorded on the array, so the array
  // must be typed already and be a tensor or jagged.
  return typed_node(
      Expr::OverloadedShapeOp{
          ast::located(ast::ShapeOp::len_at(ast::located(k))), array,
          with_type_and_dictionary(
              static_natural(),
              ast::make_dictionary(TensorLikeDict{spec_of(recorded_type(*array))}), {})},
      {});
}

// The index type of axis k: its shape entry, else natural (jagged) or the naturals below the
// axis's run-time length (tensor).
TypeRef axis_index_type(const ArrayView& view, const ExprRef& array, std::uint64_t k) {
  // k must be below the number of axes; nothing here tests it.
  const DimSpec& entry = (*view.shape)[k];
  if (entry.specified) return *entry.specified;
  if (!view.is_tensor) return unlocated(static_natural());
  return unlocated(Type::RangeNat{length_node(array, k)});
}

// A tensor whose axis 0 is specified as N and whose axis 1 is unspecified gives N and the RangeNat
// below its len_at 1. An array without axes gives an empty list.
std::vector<TypeRef> index_types(const ArrayView& view, const ExprRef& array) {
  std::vector<TypeRef> types;
  for (std::uint64_t k = 0; k < view.shape->size(); ++k)
    types.push_back(axis_index_type(view, array, k));
  return types;
}

// What a rule finds: the type before the supertype step, and the dictionary recorded next to it on
// the node.
struct RuleResult {
  Type type;
  ast::DictionaryRef evidence;
};

// The steps the four queries share. The rule maps the operand's recorded type to a type and
// evidence, frame describes the query for error reports, and build makes the node from the operand
// and the finished extension.
template <class Rule, class Frame>
ExprRef infer_array_query(const InferCtx& ctx, const LatexExprRef& operand_expr, const char* text,
                          Rule rule, Frame frame, auto build) {
  application_check(ctx, text);
  ExprRef operand = raising::infer_type(ctx.env, operand_expr);
  // This refers to the type recorded on the operand, so the operand is moved into the node only
  // after the rule and the frame have read it.
  const Type& type = recorded_type(*operand);
  RuleResult result = [&] {
    try {
      return rule(type, operand);
    } catch (TypingFailure& failure) {
      // The failure is caught by reference and rethrown as the same object, so the added frame
      // travels with it. Failures from inferring the operand or from the supertype step lie
      // outside this try and do not get the frame.
      failure.error.push_item(diagnostics::TypingFrame{frame(type, operand)});
      throw;
    }
  }();
  SharedType final_type = supertype_step(ctx, SharedType(std::move(result.type)));
  return typed_node(
      build(std::move(operand), with_type_and_dictionary(std::move(final_type),
                                                         std::move(result.evidence), ctx.meta())),
      ctx.span());
}

// Being noreturn, it lets the callers dereference their optional right after the test.
[[noreturn]] void no_instance(const char* kind, const Type& type, const ast::SrcSpan& loc) {
  raise_type_error({diagnostics::TypeErrorMessage::InstanceNotFound{kind, type_ref(type), loc}});
}

}  // namespace

ExprRef infer_indices(const InferCtx& ctx, const LatexNode::Indices& node) {
  const ast::SrcSpan& loc = ctx.span();
  return infer_array_query(
      ctx, node.array, "an index-set expression",
      [&](const Type& type, const ExprRef& array) {
        auto view = array_view(type);
        if (!view) no_instance("indices", type, loc);
        std::vector<TypeRef> indices = index_types(*view, array);
        // One axis gives a stream of bare indices, two give a stream of pairs, and none gives a
        // stream of the empty tuple.
        TypeRef element =
            indices.size() == 1 ? indices.front() : unlocated(Type::Tuple{std::move(indices)});
        return RuleResult{Type::Stream{std::move(element)},
                          ast::make_dictionary(IndicesDict{spec_of(type)})};
      },
      [&](const Type& type, const ExprRef& array) {
        return diagnostics::TypingFrame::CheckIndices{type_ref(type), array.shared(), loc};
      },
      [](ExprRef operand, ast::TypedExt ext) {
        return Expr(Expr::Indices{std::move(operand), std::move(ext)});
      });
}

ExprRef infer_nd_enumerate(const InferCtx& ctx, const LatexNode::NDEnumerate& node) {
  const ast::SrcSpan& loc = ctx.span();
  return infer_array_query(
      ctx, node.operand, "an index-enumeration expression",
      [&](const Type& type, const ExprRef& array) {
        auto view = array_view(type);
        if (!view) no_instance("ndenumerate", type, loc);
        // Unlike in infer_indices, the indices stay a tuple even for one axis: an element e at
        // index i has the type of ((i), e), with a tuple of one inside.
        TypeRef pair = unlocated(
            Type::Tuple{{unlocated(Type::Tuple{index_types(*view, array)}), *view->element}});
        // The result keeps the operand's kind and shape; only the element type changes.
        Type result = view->is_tensor ? Type(Type::Tensor{TensorSpec{*view->shape, pair}})
                                      : Type(Type::Jagged{JaggedSpec{*view->shape, pair}});
        return RuleResult{std::move(result), ast::make_dictionary(NDEnumerateDict{spec_of(type)})};
      },
      [&](const Type& type, const ExprRef& array) {
        return diagnostics::TypingFrame::CheckNDEnumerate{type_ref(type), array.shared(), loc};
      },
      [](ExprRef operand, ast::TypedExt ext) {
        return Expr(Expr::NDEnumerate{std::move(operand), std::move(ext)});
      });
}

// Views an array as a one-axis tensor of its rows. Shape A, B, C over e becomes a tensor over A
// whose elements are tensors of shape B, C over e. A one-axis array has its elements as rows, and
// an array without axes counts as a single row.
ExprRef infer_rows(const InferCtx& ctx, const LatexNode::Rows& node) {
  const ast::SrcSpan& loc = ctx.span();
  return infer_array_query(
      ctx, node.array, "a tensor expression",
      [&](const Type& type, const ExprRef& array) {
        auto view = array_view(type);
        if (!view) no_instance("rows", type, loc);
        const std::size_t n = view->shape->size();
        // Without axes there is no entry 0 to read, so the row index is the range below 1.
        // Otherwise the view is passed as a tensor even for a jagged array: an unspecified outer
        // axis then gets the range below its run-time length instead of any natural, as the result
        // is a tensor over that axis.
        TypeRef first =
            n == 0 ? unlocated(Type::RangeNat{typed_integer_literal(1)})
                   : axis_index_type(ArrayView{true, view->shape, view->element}, array, 0);
        TypeRef row = *view->element;
        RowsShape rows_shape = n == 0 ? RowsShape::ZeroDim : RowsShape::OneDim;
        // Dropping the first axis leaves at least one here, and the row keeps the operand's kind:
        // a jagged array gives a tensor of jagged rows. With fewer axes the row stays the element
        // type set above.
        if (n >= 2) {
          Shape rest(view->shape->begin() + 1, view->shape->end());
          row = view->is_tensor
                    ? unlocated(Type::Tensor{TensorSpec{std::move(rest), *view->element}})
                    : unlocated(Type::Jagged{JaggedSpec{std::move(rest), *view->element}});
          rows_shape = RowsShape::AtLeastTwoDim;
        }
        Type result = Type::Tensor{TensorSpec{{DimSpec::of(first)}, row}};
        return RuleResult{std::move(result),
                          ast::make_dictionary(RowsDict{rows_shape, spec_of(type)})};
      },
      [&](const Type& type, const ExprRef& array) {
        return diagnostics::TypingFrame::CheckRows{type_ref(type), array.shared(), loc};
      },
      [](ExprRef operand, ast::TypedExt ext) {
        return Expr(Expr::Rows{std::move(operand), std::move(ext)});
      });
}

ExprRef infer_enumerate(const InferCtx& ctx, const LatexNode::Enumerate& node) {
  const ast::SrcSpan& loc = ctx.span();
  return infer_array_query(
      ctx, node.operand, "a set expression",
      [&](const Type& type, const ExprRef&) {
        std::optional<SetDict> evidence;
        try {
          // Any type that resolves as a set is accepted, not just arrays. A TypingFailure from the
          // resolution is dropped and replaced by the error naming enumerate; other exceptions
          // pass through.
          evidence = resolve_iteration_as_set(ctx.env, type, loc).evidence;
        } catch (TypingFailure&) {
        }
        if (!evidence) no_instance("enumerate", type, loc);
        // The position is a plain static natural with no upper bound in its type. The element type
        // is read from the evidence before the evidence is moved into the dictionary.
        Type pair =
            Type::Tuple{{unlocated(static_natural()), unlocated(extended_type_to_type(*evidence))}};
        return RuleResult{Type::Stream{unlocated(std::move(pair))},
                          ast::make_dictionary(EnumerateDict{std::move(*evidence)})};
      },
      [&](const Type& type, const ExprRef&) {
        return diagnostics::TypingFrame::CheckEnumerate{type_ref(type), loc};
      },
      [](ExprRef operand, ast::TypedExt ext) {
        return Expr(Expr::Enumerate{std::move(operand), std::move(ext)});
      });
}

}  // namespace bq::typing
