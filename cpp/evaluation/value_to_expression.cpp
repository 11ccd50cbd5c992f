/*
 * Turns an evaluated value back into an expression tree. Readback::value handles finished values
 * and Readback::term the symbolic terms that evaluation could not reduce; the two call each other,
 * through box and pair, until leaves are reached. A lambda is opened by applying it to a fresh
 * symbolic variable and reading the result one level deeper, so the depth passed along must match
 * the number of lambdas around the node being built. value_to_expression is the entry that runs
 * this recursion under a guard, while number_literal_node builds a single leaf and needs none.
 */
#include "evaluation/value_to_expression.h"

#include <string>
#include <utility>
#include <vector>

#include "ast/deep_recursion.h"
#include "compiler_ir/node_helpers.h"

namespace bq::evaluation {

using ast::LatexPhase;
using compiler_ir::RebuiltExpr;
using values::NeutralTerm;
using values::Value;
using E = ast::LatexExpr;

namespace {

RebuiltExpr wrap(E node) { return ast::located_expr<LatexPhase>(std::move(node)); }
// Besides the placeholder texts, the option constructors "None" and "Some" are made this way, as
// free variables and not as nodes of their own.
RebuiltExpr named(const std::string& text) {
  return wrap(E::FVar{support::Symbol::intern(text), {}});
}

// The separator goes before each length but the first, so lengths 2 and 3 give "[2, 3]", a single
// 4 gives "[4]" and no axes give "[]".
std::string shape_text(const containers::Dims& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(shape[i]);
  }
  return text + "]";
}

// Holds no state: the depth travels as a parameter, so leaving a lambda restores the outer depth
// by itself and a temporary object is enough for a conversion.
class Readback {
 public:
  RebuiltExpr value(std::uint64_t depth, const Value& v) {
    // A named local, so that the step lasts until this call returns and covers the nested calls
    // below; term does the same, as the two recurse through each other.
    ast::RecursionStep step;
    switch (v.kind()) {
      case Value::Kind::Constant:
        return number_literal_node(v.as<values::Constant>().number);
      case Value::Kind::Bool: {
        ast::LiteralValue<LatexPhase> lit =
            ast::LiteralValue<LatexPhase>::Bool{ast::located(v.as<values::Bool>().value), {}};
        return wrap(E::Literal{ast::located(std::move(lit)), {}});
      }
      case Value::Kind::Lam:
        return lambda(depth, v.as<values::Lam>());
      case Value::Kind::String: {
        ast::LiteralValue<LatexPhase> lit =
            ast::LiteralValue<LatexPhase>::String{ast::located(v.as<values::String>().text), {}};
        return wrap(E::Literal{ast::located(std::move(lit)), {}});
      }
      case Value::Kind::Tuple: {
        std::vector<RebuiltExpr> items;
        // A tuple binds nothing, so its items are read at the same depth; only lambda raises it.
        for (const Value& item : v.as<values::Tuple>().items) items.push_back(value(depth, item));
        return wrap(E::Tuple{std::move(items), {}});
      }
      case Value::Kind::Dict:
        return named("<dictionary>");
      case Value::Kind::Comparison: {
        const auto& c = v.as<values::Comparison>();
        // Built in a statement of its own because C++ leaves the order of function arguments open;
        // this way the left side is read before the right one.
        RebuiltExpr lhs = value(depth, *c.lhs);
        return wrap(E::OverloadedComparison{
            compiler_ir::new_comparison_node_meta(c.op, std::move(lhs), value(depth, *c.rhs), {})});
      }
      case Value::Kind::Tensor:
        // Only the shape is looked at, never an element, so the text stays short however many
        // elements the tensor has and no element is computed for a message.
        return named("<tensor with shape " + shape_text(v.as<values::Tensor>().array.shape()) +
                     ">");
      case Value::Kind::JaggedArray:
        return named("<jagged array>");
      case Value::Kind::Function: {
        // A function that is exactly one decision variable is shown by its id, and one that is a
        // constant becomes the same literal as a plain number. Anything else, such as a sum of
        // variables, gets the general placeholder.
        const values::FunctionRepr& f = v.as<values::Function>().repr;
        if (f.kind() == values::FunctionRepr::Kind::DecVar)
          return named("<decision variable " + std::to_string(f.dec_var_id()) + ">");
        if (f.is_constant()) return number_literal_node(f.number());
        return named("<function>");
      }
      case Value::Kind::Slice: {
        const values::SliceParts& parts = *v.as<values::Slice>().parts;
        // An absent bound stays absent and is not filled with a default: a slice with only a stop
        // of 3 gives nothing, the literal 3, nothing.
        auto bound_expr = [&](const std::optional<Value>& p) -> std::optional<RebuiltExpr> {
          if (!p) return std::nullopt;
          return value(depth, *p);
        };
        ast::SliceSpec<LatexPhase> spec{bound_expr(parts.start), bound_expr(parts.stop),
                                        bound_expr(parts.step)};
        return wrap(E::Slice{ast::located(std::move(spec)), {}});
      }
      case Value::Kind::Stream:
        return named("<set>");
      case Value::Kind::Option: {
        const std::optional<Value>& inner = *v.as<values::Option>().value;
        if (!inner) return named("None");
        return wrap(E::App{named("Some"), value(depth, *inner), {}});
      }
      case Value::Kind::Neutral:
        return term(depth, *v.as<values::Neutral>().term);
      case Value::Kind::Error:
        // An error inside a larger value becomes text in its place, so a tuple holding one still
        // shows its other items and no caller has to handle a failure.
        return named("<error>");
    }
    // Reached only if the kind matches no case above; it keeps a result on every path.
    return named("<error>");
  }

 private:
  RebuiltExpr lambda(std::uint64_t depth, const values::Lam& lam) {
    // The name is for display. Variables in the body refer to their binder by index, so nested
    // lambdas that all fall back to "x" are still told apart.
    const support::Symbol name = lam.hint ? *lam.hint : support::Symbol::intern("x");
    // The fresh variable carries the current depth as its level, and the body is read at depth +
    // 1, so a direct use gets index 0. With two nested lambdas from depth 0 the levels are 0 and
    // 1; read at depth 2, the outer variable has index 1 and the inner one 0.
    Value body = lam(values::neutral_value(NeutralTerm{NeutralTerm::Var{depth}}));
    ast::Pattern<LatexPhase>::BVar var{0, ast::located(ast::IrrelevantName{name}), {}};
    auto pattern =
        ast::PatternRef<LatexPhase>(ast::located(ast::Pattern<LatexPhase>(std::move(var))));
    return wrap(E::Lam{std::move(pattern), std::nullopt, value(depth + 1, body), {}});
  }

  RebuiltExpr box(std::uint64_t depth, const values::NeutralBox& t) { return term(depth, *t); }

  // Operands of a stuck operation where at least one side is itself stuck. The alternative tells
  // which: a stuck side is a boxed term and goes through box, a finished side is a value and goes
  // through value. For a stuck variable plus 2, NeutralLeft gives the bound variable and the
  // literal 2. The result keeps left and right in place, which matters for operations such as
  // subtraction.
  std::pair<RebuiltExpr, RebuiltExpr> pair(std::uint64_t depth, const values::NeutralPair& p) {
    using P = values::NeutralPair;
    if (const auto* l = std::get_if<P::NeutralLeft>(&p.node)) {
      RebuiltExpr a = box(depth, l->left);
      return {std::move(a), value(depth, l->right)};
    }
    if (const auto* r = std::get_if<P::NeutralRight>(&p.node)) {
      RebuiltExpr a = value(depth, r->left);
      return {std::move(a), box(depth, r->right)};
    }
    const auto& both = std::get<P::NeutralBoth>(p.node);
    RebuiltExpr a = box(depth, both.left);
    return {std::move(a), box(depth, both.right)};
  }

  RebuiltExpr term(std::uint64_t depth, const NeutralTerm& t) {
    ast::RecursionStep step;
    using N = NeutralTerm;
    return std::visit(
        [&](const auto& x) -> RebuiltExpr {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, N::Var>) {
            // Levels count from the outermost lambda, indices from the innermost. Both are
            // unsigned, so a level at or above the depth is given index 0 instead of letting the
            // subtraction wrap to a huge number: depth 2 with level 5 gives 0, depth 3 with level
            // 0 gives 2.
            const std::uint64_t index = depth > x.level ? depth - x.level - 1 : 0;
            return wrap(E::BVar{ast::BoundVar{index, 0}, {}});
          } else if constexpr (std::is_same_v<T, N::App>) {
            RebuiltExpr f = box(depth, x.function);
            return wrap(E::App{std::move(f), value(depth, x.argument), {}});
          } else if constexpr (std::is_same_v<T, N::ShapeOp>) {
            return wrap(E::OverloadedShapeOp{ast::located(x.op), box(depth, x.operand), {}});
          } else if constexpr (std::is_same_v<T, N::UnaryNumeric>) {
            return wrap(E::OverloadedUnaryNumeric{ast::located(x.op), box(depth, x.operand), {}});
          } else if constexpr (std::is_same_v<T, N::UnaryLogical>) {
            return wrap(E::OverloadedUnaryLogical{
                ast::located(ast::UnaryLogicalOp{}), box(depth, x.operand), {}});
          } else if constexpr (std::is_same_v<T, N::BinaryNumeric>) {
            auto [l, r] = pair(depth, x.operands);
            return wrap(
                E::OverloadedBinaryNumeric{ast::located(x.op), std::move(l), std::move(r), {}});
          } else if constexpr (std::is_same_v<T, N::BinaryLogical>) {
            RebuiltExpr l = box(depth, x.left);
            return wrap(E::OverloadedBinaryLogical{
                ast::located(x.op), std::move(l), value(depth, x.right), {}});
          } else if constexpr (std::is_same_v<T, N::StreamBinaryLogical>) {
            auto [l, r] = pair(depth, x.operands);
            return wrap(
                E::OverloadedBinaryLogical{ast::located(x.op), std::move(l), std::move(r), {}});
          } else if constexpr (std::is_same_v<T, N::Comparison>) {
            auto [l, r] = pair(depth, x.operands);
            return wrap(E::OverloadedComparison{
                compiler_ir::new_comparison_node_meta(x.op, std::move(l), std::move(r), {})});
          } else if constexpr (std::is_same_v<T, N::NumericFold>) {
            return wrap(E::OverloadedNumericFold{ast::located(x.op), box(depth, x.operand), {}});
          } else if constexpr (std::is_same_v<T, N::TensorFold>) {
            return wrap(
                E::FoldTensorLike{ast::located(x.op), box(depth, x.operand), std::nullopt, {}});
          } else if constexpr (std::is_same_v<T, N::Map>) {
            auto [f, c] = pair(depth, x.operands);
            return wrap(E::Map{std::move(f), std::move(c), {}});
          } else if constexpr (std::is_same_v<T, N::Roll>) {
            auto [a, s] = pair(depth, x.operands);
            return wrap(E::Roll{std::move(a), std::move(s), x.axis, {}});
          } else if constexpr (std::is_same_v<T, N::Filter>) {
            auto [p, c] = pair(depth, x.operands);
            return wrap(E::Filter{std::move(p), std::move(c), {}});
          } else if constexpr (std::is_same_v<T, N::FlatMap>) {
            auto [f, c] = pair(depth, x.operands);
            return wrap(E::FlatMap{std::move(f), std::move(c), {}});
          } else if constexpr (std::is_same_v<T, N::Rows>) {
            return wrap(E::Rows{box(depth, x.operand), {}});
          } else if constexpr (std::is_same_v<T, N::Indices>) {
            return wrap(E::Indices{box(depth, x.operand), {}});
          } else if constexpr (std::is_same_v<T, N::Enumerate>) {
            return wrap(E::Enumerate{box(depth, x.operand), {}});
          } else if constexpr (std::is_same_v<T, N::NDEnumerate>) {
            return wrap(E::NDEnumerate{box(depth, x.operand), {}});
          } else if constexpr (std::is_same_v<T, N::Subscript>) {
            // Receiver and indices are all read through value, which also accepts stuck ones, so
            // this works whichever of them kept the subscript from being evaluated. The indices
            // keep their order.
            RebuiltExpr body = value(depth, x.receiver);
            ast::SubscriptItems<ast::LatexPhase> subscripts;
            for (const Value& s : x.indices) subscripts.push_back(value(depth, s));
            return wrap(E::Subscript{std::move(body), ast::located(std::move(subscripts)), {}});
          } else if constexpr (std::is_same_v<T, N::Stream>) {
            return wrap(E::ToStream{box(depth, x.operand), {}});
          } else if constexpr (std::is_same_v<T, N::Unique>) {
            return wrap(E::Unique{box(depth, x.operand), {}});
          } else {
            // The last branch names its type so that a new alternative of NeutralTerm stops the
            // build here until it gets a branch, instead of being treated as a DictOp.
            static_assert(std::is_same_v<T, N::DictOp>);
            return wrap(E::DictOp{ast::located(x.op), box(depth, x.operand), {}});
          }
        },
        t.node);
  }
};

}  // namespace

// The number's own kind picks the literal, not its value: a float 2.0 stays a float literal and
// does not turn into the integer 2.
RebuiltExpr number_literal_node(numbers::Number number) {
  using LV = ast::LiteralValue<LatexPhase>;
  LV lit = number.is_float() ? LV(LV::Float{ast::located(number.as_float()), {}})
                             : LV(LV::Integer{ast::located(number.as_integer()), {}});
  return wrap(E::Literal{ast::located(std::move(lit)), {}});
}

RebuiltExpr value_to_expression(std::uint64_t depth, const Value& value) {
  // The whole readback runs inside run_guarded, where the RecursionStep of each value and term
  // call belongs; starting Readback elsewhere would leave deeply nested values without it.
  return ast::run_guarded([&] { return Readback().value(depth, value); });
}

}  // namespace bq::evaluation
