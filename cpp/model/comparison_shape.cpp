/*
 * Reduces the typing evidence of a comparison to a shape: which side is a collection, how it is
 * laid out, and the scalar kind at which elements are compared. comparison_shape_of visits the
 * case; for a collection, element_scalar first reduces the inner case to a kind through
 * comparison_scalar_kind, and the case's own spec or dictionary types are then added. Failures
 * travel back in the expected as model errors, with conversion errors wrapped on the way, so a
 * shape exists only when its parts were all accepted. debug_fmt writes a finished shape, keeping
 * the left side's fields first where the two sides differ.
 */
#include "model/comparison_shape.h"

#include <string>

#include "ast/debug/debug_forms.h"
#include "ast/printing/display.h"
#include "diagnostics/records/model_error.h"
#include "typing/evidence/operator_dicts.h"

namespace bq::model {
namespace {

using ME = diagnostics::ModelErrorMessage;
using Case = typing::DynamicComparisonCase;

diagnostics::ModelError shape_error(ME error) {
  return diagnostics::ModelError::wrap(std::move(error));
}

// The scalar kind of the elements of a collection case: its inner case must compare scalars.
std::expected<ScalarKind, diagnostics::ModelError> element_scalar(const ast::Rc<Case>& inner) {
  // Only one level of collection is accepted. For a stream of arrays against a scalar the inner
  // case is itself a collection, so get_if gives null and the comparison is refused as nested. An
  // inner category label takes the same exit and gets the same error.
  const auto* scalar = std::get_if<Case::Scalar>(&inner->node);
  if (scalar == nullptr)
    return std::unexpected(shape_error(ME{ME::NestedConstraintNotSupported{}}));
  auto kind = comparison_scalar_kind(*scalar->type);
  if (!kind) return std::unexpected(shape_error(ME{ME::ConversionError{std::move(kind.error())}}));
  return *kind;
}

// A dictionary shape's fields: the scalar kind first when the scalar is the left side.
template <class S>
void dict_shape_fmt(support::DebugWriter& w, std::string_view name, bool scalar_first, const S& s) {
  auto record = w.record(name);
  // The two tests are opposites, so the scalar is written exactly once, either before the key or
  // after the value. S can be any shape that has both a scalar and a types member.
  if (scalar_first) record.field("scalar", s.scalar);
  record.field("key", s.types->key).field("value", s.types->value);
  if (!scalar_first) record.field("scalar", s.scalar);
}

}  // namespace

std::expected<ScalarKind, ast::ConversionError> comparison_scalar_kind(const typing::Type& type) {
  if (const auto* s = type.get_if<typing::Type::Scalar>()) return s->kind;
  // The bound plays no part: a range below 5 and one below 500 both compare as Natural.
  if (type.is<typing::Type::RangeNat>()) return ScalarKind::Natural;
  // Only one type is known here, so its text fills both operand places of the error.
  std::string text = ast::display_type(type);
  return std::unexpected(
      ast::ConversionError{ast::ConversionError::InvalidLogicalOperationInvolvingDecisionVariable{
          "comparison", text, text}});
}

std::expected<ComparisonShape, diagnostics::ModelError> comparison_shape_of(
    const Case& comparison_case) {
  using Shape = ComparisonShape;
  using Result = std::expected<ComparisonShape, diagnostics::ModelError>;
  return std::visit(
      [](const auto& c) -> Result {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, Case::CategoryLabel>) {
          // The label's text is copied into a string of the error's own, which can then outlive
          // the case.
          return std::unexpected(shape_error(ME{ME::ConversionError{
              ast::ConversionError{ast::ConversionError::CategoryLabelCannotBeConstrained{
                  std::string(c.name.text())}}}}));
        } else if constexpr (std::is_same_v<C, Case::Scalar>) {
          auto kind = comparison_scalar_kind(*c.type);
          if (!kind) return std::unexpected(shape_error(ME{ME::ConversionError{kind.error()}}));
          return Shape{Shape::Scalar{*kind}};
        } else {
          // The remaining cases all have an inner case, so this one check serves them. It also
          // comes before the jagged test below: two jagged arrays whose elements are not scalars
          // report the element error, not the jagged one.
          auto scalar = element_scalar(c.inner);
          if (!scalar) return std::unexpected(std::move(scalar.error()));
          if constexpr (std::is_same_v<C, Case::StreamVsScalar>) {
            return Shape{Shape::StreamVsScalar{*scalar}};
          } else if constexpr (std::is_same_v<C, Case::ScalarVsStream>) {
            return Shape{Shape::ScalarVsStream{*scalar}};
          } else if constexpr (std::is_same_v<C, Case::ScalarVsTensorLike>) {
            return Shape{Shape::ScalarVsTensorLike{*scalar, c.spec}};
          } else if constexpr (std::is_same_v<C, Case::TensorLikeVsScalar>) {
            return Shape{Shape::TensorLikeVsScalar{c.spec, *scalar}};
          } else if constexpr (std::is_same_v<C, Case::TensorLikeVsTensorLike>) {
            // Two arrays can be matched only when the spec is a TensorSpec, and the shape then
            // keeps just that. The cases with an array on one side store the spec whole and so
            // take either form.
            const auto* tensor = std::get_if<typing::TensorSpec>(&c.spec.node);
            if (tensor == nullptr) {
              return std::unexpected(shape_error(ME{ME::JaggedArrayConstraintNotSupported{}}));
            }
            return Shape{Shape::SameTensorLike{*tensor, *scalar}};
          } else if constexpr (std::is_same_v<C, Case::TotalDictVsScalar>) {
            return Shape{Shape::TotalDictVsScalar{DictTypes{c.key, c.value}, *scalar}};
          } else if constexpr (std::is_same_v<C, Case::ScalarVsTotalDict>) {
            return Shape{Shape::ScalarVsTotalDict{*scalar, DictTypes{c.key, c.value}}};
          } else if constexpr (std::is_same_v<C, Case::PartialDictVsScalar>) {
            return Shape{Shape::PartialDictVsScalar{DictTypes{c.key, c.value}, *scalar}};
          } else if constexpr (std::is_same_v<C, Case::ScalarVsPartialDict>) {
            return Shape{Shape::ScalarVsPartialDict{*scalar, DictTypes{c.key, c.value}}};
          } else {
            // Stops the build when a case is added without a branch. It also shows that two
            // partial dictionaries have no case of their own, unlike two total ones.
            static_assert(std::is_same_v<C, Case::TotalDictVsTotalDict>);
            return Shape{Shape::SameTotalDict{DictTypes{c.key, c.value}, *scalar}};
          }
        }
      },
      comparison_case.node);
}

void debug_fmt(support::DebugWriter& w, const ComparisonShape& shape) {
  using Shape = ComparisonShape;
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Shape::Scalar>) {
          // The plain scalar shape is written as a tuple with an unnamed field; the others are
          // records with named fields.
          w.tuple("Scalar").field(s.kind);
        } else if constexpr (std::is_same_v<S, Shape::StreamVsScalar>) {
          w.record("StreamVsScalar").field("scalar", s.scalar);
        } else if constexpr (std::is_same_v<S, Shape::ScalarVsStream>) {
          w.record("ScalarVsStream").field("scalar", s.scalar);
        } else if constexpr (std::is_same_v<S, Shape::ScalarVsTensorLike>) {
          w.record("ScalarVsTensorLike").field("scalar", s.scalar).field("spec", s.spec);
        } else if constexpr (std::is_same_v<S, Shape::TensorLikeVsScalar>) {
          w.record("TensorLikeVsScalar").field("spec", s.spec).field("scalar", s.scalar);
        } else if constexpr (std::is_same_v<S, Shape::SameTensorLike>) {
          w.record("SameTensorLike").field("spec", s.spec).field("scalar", s.scalar);
        } else if constexpr (std::is_same_v<S, Shape::ScalarVsTotalDict>) {
          dict_shape_fmt(w, "ScalarVsTotalDict", true, s);
        } else if constexpr (std::is_same_v<S, Shape::TotalDictVsScalar>) {
          dict_shape_fmt(w, "TotalDictVsScalar", false, s);
        } else if constexpr (std::is_same_v<S, Shape::ScalarVsPartialDict>) {
          dict_shape_fmt(w, "ScalarVsPartialDict", true, s);
        } else if constexpr (std::is_same_v<S, Shape::PartialDictVsScalar>) {
          dict_shape_fmt(w, "PartialDictVsScalar", false, s);
        } else {
          // Only SameTotalDict is left at this point. No assertion guards the branch, so a new
          // shape with scalar and types members would compile and print under this name unless it
          // gets a branch above.
          dict_shape_fmt(w, "SameTotalDict", false, s);
        }
      },
      shape.node);
}

}  // namespace bq::model
