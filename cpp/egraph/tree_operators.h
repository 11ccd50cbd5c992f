// The engine operator of each operator of the expression tree, and back. A tree operator and
// its engine operator share their variant name; the pairs are matched by name when this header
// is compiled, so a tree operator whose engine operator is missing fails the build here instead
// of reaching the engine as its neighbour.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "ast/operators.h"
#include "egraph/operators.h"

namespace bq::egraph {

namespace tree_operators_detail {

// For each code of a tree operator enumeration, the engine operator of the same name, if any.
template <class TreeOp, class EngineOp, int Count, std::size_t N>
constexpr std::array<std::optional<EngineOp>, Count> match_by_name(
    std::string_view (*tree_name)(TreeOp), const std::array<std::string_view, N>& engine_names) {
  std::array<std::optional<EngineOp>, Count> engine{};
  for (int code = 0; code < Count; ++code)
    for (std::size_t i = 0; i < N; ++i)
      if (engine_names[i] == tree_name(static_cast<TreeOp>(code)))
        engine[code] = static_cast<EngineOp>(i);
  return engine;
}

template <class EngineOp, std::size_t Count>
constexpr bool every_one_matched(const std::array<std::optional<EngineOp>, Count>& engine) {
  for (const auto& op : engine)
    if (!op) return false;
  return true;
}

inline constexpr auto kUnaryNumeric =
    match_by_name<ast::UnaryNumericOp, MathPrimOp, ast::kUnaryNumericOpCount>(
        ast::unary_numeric_op_name, kPrimOpNames);
inline constexpr auto kBinaryNumeric =
    match_by_name<ast::BinaryNumericOp, MathBinOp, ast::kBinaryNumericOpCount>(
        ast::binary_numeric_op_name, kBinOpNames);
inline constexpr auto kBinaryLogical =
    match_by_name<ast::BinaryLogicalOp, MathBinOp, ast::kBinaryLogicalOpCount>(
        ast::binary_logical_op_name, kBinOpNames);
inline constexpr auto kComparison =
    match_by_name<ast::ComparisonOp, MathBinOp, ast::kComparisonOpCount>(ast::comparison_op_name,
                                                                         kBinOpNames);

static_assert(every_one_matched(kUnaryNumeric),
              "every ast::UnaryNumericOp needs the MathPrimOp of its name (egraph/operators.h)");
static_assert(every_one_matched(kBinaryNumeric),
              "every ast::BinaryNumericOp needs the MathBinOp of its name (egraph/operators.h)");
static_assert(every_one_matched(kBinaryLogical),
              "every ast::BinaryLogicalOp needs the MathBinOp of its name (egraph/operators.h)");
static_assert(every_one_matched(kComparison),
              "every ast::ComparisonOp needs the MathBinOp of its name (egraph/operators.h)");

template <class TreeOp, class EngineOp, std::size_t Count>
constexpr std::optional<TreeOp> tree_op_of(const std::array<std::optional<EngineOp>, Count>& engine,
                                           EngineOp op) {
  for (std::size_t code = 0; code < Count; ++code)
    if (engine[code] == op) return static_cast<TreeOp>(code);
  return std::nullopt;
}

}  // namespace tree_operators_detail

constexpr MathPrimOp engine_op(ast::UnaryNumericOp op) {
  return *tree_operators_detail::kUnaryNumeric[static_cast<std::size_t>(op)];
}
constexpr MathBinOp engine_op(ast::BinaryNumericOp op) {
  return *tree_operators_detail::kBinaryNumeric[static_cast<std::size_t>(op)];
}
constexpr MathBinOp engine_op(ast::BinaryLogicalOp op) {
  return *tree_operators_detail::kBinaryLogical[static_cast<std::size_t>(op)];
}
constexpr MathBinOp engine_op(ast::ComparisonOp op) {
  return *tree_operators_detail::kComparison[static_cast<std::size_t>(op)];
}

// The tree operator of an engine operator; none for the engine's own (Shape, Intersect, ...).
constexpr std::optional<ast::UnaryNumericOp> unary_numeric_op_of(MathPrimOp op) {
  return tree_operators_detail::tree_op_of<ast::UnaryNumericOp>(
      tree_operators_detail::kUnaryNumeric, op);
}
constexpr std::optional<ast::BinaryNumericOp> binary_numeric_op_of(MathBinOp op) {
  return tree_operators_detail::tree_op_of<ast::BinaryNumericOp>(
      tree_operators_detail::kBinaryNumeric, op);
}
constexpr std::optional<ast::BinaryLogicalOp> binary_logical_op_of(MathBinOp op) {
  return tree_operators_detail::tree_op_of<ast::BinaryLogicalOp>(
      tree_operators_detail::kBinaryLogical, op);
}
constexpr std::optional<ast::ComparisonOp> comparison_op_of(MathBinOp op) {
  return tree_operators_detail::tree_op_of<ast::ComparisonOp>(tree_operators_detail::kComparison,
                                                              op);
}

}  // namespace bq::egraph
