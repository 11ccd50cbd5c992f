// Node kinds that hand their operands to an operation of value evaluation: each reaches the
// operation with the record typing gave it, and the result is the operation's.
#include <gtest/gtest.h>

#include "compiler_ir/lower.h"
#include "compiler_ir/ir_operands.h"
#include "eval_fixtures.h"
#include "evaluation/eval_ir.h"
#include "typing/inference/typing_env.h"
#include "values/value_streams.h"

namespace bq::evaluation::testing {
namespace {

using ast::BinaryLogicalOp;
using ast::BinaryNumericOp;
using ast::ComparisonOp;
using ast::OverloadedFoldOp;
using ast::UnaryNumericOp;

// The items of a stream or the elements of a one-axis tensor, else the value's debug form.
std::string summary(const Value& v) {
  std::vector<Value> items;
  if (v.is<values::Stream>()) {
    // Opening the stream can fail. The error is returned as text, so that the comparison of the
    // case prints it beside the expected summary.
    auto stream = values::stream_iter(*v.as<values::Stream>().form);
    if (!stream) return "error: " + message(stream.error());
    while (auto item = (*stream)->next()) items.push_back(std::move(*item));
  } else if (v.is<values::Tensor>() && v.as<values::Tensor>().array.ndim() == 1) {
    // Only tensors with one axis are listed by element; those with more axes fall through to the
    // debug form below.
    items = v.as<values::Tensor>().array.to_vec();
  } else {
    return debug_of(v);
  }
  std::string text = "[";
  // Each item is summarised in turn, so a stream of streams gives nested brackets. The separator
  // is put before every item but the first, and an empty collection gives "[]".
  for (std::size_t k = 0; k < items.size(); ++k) text += (k ? ", " : "") + summary(items[k]);
  return text + "]";
}

// `what` names the case in failure messages, and `summary` is the exact text expected from the
// function of the same name.
struct WiringCase {
  const char* what;
  LRef expr;
  const char* summary;
};

// States the domain as naturals explicitly, so the body may use its bound variable as a natural
// wherever the lambda is placed.
LRef natural_lambda(LRef body) { return lam(pvar(0, "i"), std::move(body), lt(lnatural())); }

TEST(OperationWiring, EachKindReachesItsOperation) {
  auto r = model_resolver();  // c = (1.5, 2, 4), v = variables 10..12, n = 3
  // The 3 occurs twice, so that the "unique" case has something to drop: (3, 1, 3, 2) becomes 3,
  // 1, 2 in order of first occurrence.
  r->values.emplace("w", int_array({3, 1, 3, 2}));
  typing::TypingEnv env = model_env();
  // A name must be known on both sides: here typing learns its type, and the resolver above
  // supplies its value during evaluation.
  env.declare(name("w"), array_of({u(typing::static_natural())}, typing::static_natural()));
  // The wrapping in the expected texts is part of the check. Arithmetic and folds give
  // `Function(...)`, while operations that only move or select elements, such as roll and filter,
  // leave them as `Constant(...)`. Rolling (1.5, 2, 4) by 1 brings the last element to the front.
  // `And` on two ranges intersects them: 0..3 and 2..5 share 2 and 3.
  const std::vector<WiringCase> cases = {
      {"negation of a tensor",
       e(ast::build::overloaded_unary_numeric(ast::located(UnaryNumericOp::Neg), var("c"))),
       "[Function(Constant(Float(-1.5))), Function(Constant(Float(-2.0))), "
       "Function(Constant(Float(-4.0)))]"},
      {"roll", e(ast::build::roll(var("c"), lit(1), std::nullopt)),
       "[Constant(Float(4.0)), Constant(Float(1.5)), Constant(Float(2.0))]"},
      {"map over a range", map_over(natural_lambda(add(bvar(0), lit(1))), range_to(lit(3))),
       "[Function(Constant(Integer(1))), Function(Constant(Integer(2))), "
       "Function(Constant(Integer(3)))]"},
      {"filter",
       e(ast::build::filter(natural_lambda(compare(ComparisonOp::Gt, bvar(0), lit(0))),
                            range_to(lit(3)))),
       "[Constant(Integer(1)), Constant(Integer(2))]"},
      {"enumerate", e(ast::build::enumerate(range_from(lit(5), lit(7)))),
       "[Tuple(Tuple([Constant(Integer(0)), Constant(Integer(5))])), "
       "Tuple(Tuple([Constant(Integer(1)), Constant(Integer(6))]))]"},
      {"unique", e(ast::build::unique(var("w"))),
       "[Constant(Integer(3)), Constant(Integer(1)), Constant(Integer(2))]"},
      {"indices", e(ast::build::indices(var("c"))),
       "[Constant(Integer(0)), Constant(Integer(1)), Constant(Integer(2))]"},
      {"sum over a tensor", fold(OverloadedFoldOp::Sum, var("c")),
       "Function(Constant(Float(7.5)))"},
      {"max over a tensor",
       e(ast::build::fold_tensor_like(ast::located(OverloadedFoldOp::Max), var("c"), std::nullopt)),
       "Function(Constant(Float(4.0)))"},
      {"dynamic comparison", compare(ComparisonOp::Leq, var("x"), lit(3)),
       "Comparison(Function(DecVar(DecisionVarId(0))) <= Constant(Integer(3)))"},
      {"not",
       e(ast::build::overloaded_unary_logical(ast::located(ast::UnaryLogicalOp{}), boolean(false))),
       "Bool(true)"},
      {"set intersection",
       logical(BinaryLogicalOp::And, range_to(lit(4)), range_from(lit(2), lit(6))),
       "[Constant(Integer(2)), Constant(Integer(3))]"},
      {"genarray",
       e(ast::build::gen_array(natural_lambda(bin(BinaryNumericOp::Mul, bvar(0), lit(2))),
                               {lit(3)})),
       "[Function(Constant(Integer(0))), Function(Constant(Integer(2))), "
       "Function(Constant(Integer(4)))]"},
      {"tuple subscript", sub(tuple({lit(1), str("b")}), {lit(1)}), "String(\"b\")"},
      {"shape", e(ast::build::overloaded_shape_op(ast::located(ast::ShapeOp::shape()), var("c"))),
       "Tuple(Tuple([Constant(Integer(3))]))"},
  };
  for (const WiringCase& c : cases) {
    // Typed here with the local environment, which has `w`. A case that does not type is recorded
    // and skipped, so the cases after it still run.
    auto typed = typing::infer_type(env, c.expr);
    if (!std::holds_alternative<typing::ExprRef>(typed)) {
      ADD_FAILURE() << c.what << " does not type: " << message_of(typed);
      continue;
    }
    auto v = lower_and_evaluate(r, *std::get<typing::ExprRef>(typed));
    ASSERT_TRUE(v.has_value()) << c.what << ": " << message(v.error());
    EXPECT_EQ(summary(*v), c.summary) << c.what;
  }
}

TEST(OperationWiring, ABoundVariableWithoutItsFrameIsDangling) {
  // The body of `lambda i: i`, evaluated without the lambda's frame.
  auto r = model_resolver();
  auto typed = checked(lam(pvar(0, "i"), bvar(0), lt(lnatural())));
  compiler_ir::IrModuleBuilder builder;
  const compiler_ir::LoweredRoot root = compiler_ir::lower_in_session(builder, *typed);
  // Freezing consumes the builder, so lowering has to come first. The node and occurrence in
  // `root` are then used with the frozen module.
  auto module = std::make_shared<const compiler_ir::IrModule>(std::move(builder).freeze());
  const compiler_ir::NodeId body = compiler_ir::operands::Lam::body(module->node(root.node));
  // The body is the lambda's child 0. Node and occurrence must belong together, as the occurrence
  // is what places an error in the tree.
  const compiler_ir::OccurrenceId at = compiler_ir::child_occurrence(*module, root.occurrence, 0);
  auto ctx = make_eval_context(r, module);
  // The null last argument stands for the absent frame, so the lookup of the bound variable has
  // nothing to read.
  auto result = eval_ir_expression(ctx, body, at, nullptr);
  ASSERT_FALSE(result.has_value());
  const auto* dangling = std::get_if<diagnostics::CompilerErrorMessage::DanglingBoundVariable>(
      &result.error().error->value);
  ASSERT_NE(dangling, nullptr);
  EXPECT_EQ(dangling->index, (ast::BoundVar{0, 0}));
  // Evaluating the expression directly reports the bare error; the item for the call stack is
  // added by the node step, as the second half shows.
  EXPECT_TRUE(result.error().call_stack.items.empty());
  // Through the node step the item names the variable as unbound.
  auto stepped = eval_ir_node(ctx, body, at, nullptr);
  ASSERT_FALSE(stepped.has_value());
  EXPECT_EQ(item_texts(stepped.error()),
            (std::vector<std::string>{"evaluating expression `<unbound variable>`"}));
}

}  // namespace
}  // namespace bq::evaluation::testing
