// The folds sum, prod, min and max through inference: over sets (streams, ranges, naturals,
// sets of arrays) and over arrays with and without axes; result types, evidence, and the
// messages, frames and spans of folds that do not apply.
#include <gtest/gtest.h>

#include "ast/dictionary.h"
#include "deep_levels.h"
#include "inference_cases.h"
#include "operand_env.h"
#include "diagnostics/records/type_error.h"
#include "support/debug_writer.h"
#include "typing/evidence/fold_dicts.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using ast::OverloadedFoldOp;
using ast::ScalarKind;
using ast::Stage;
using Axes = std::vector<ast::Located<std::uint64_t>>;

LRef fold(OverloadedFoldOp op, LRef operand) {
  return e(ast::build::overloaded_numeric_fold(ast::located(op), std::move(operand)));
}
LRef tensor_fold(OverloadedFoldOp op, LRef arg, std::optional<Axes> axes = std::nullopt) {
  return e(ast::build::fold_tensor_like(ast::located(op), std::move(arg), std::move(axes)),
           line(1));
}
Axes axes(std::initializer_list<std::uint64_t> values) {
  Axes out;
  std::uint64_t column = 10;
  for (std::uint64_t v : values) {
    out.push_back(ast::located(
        v, ast::SrcSpan::real("model.py", ast::SrcLoc{1, column}, ast::SrcLoc{1, column + 1})));
    column += 3;
  }
  return out;
}

TypingEnv fold_env() {
  TypingEnv env;
  const Type real = scalar(Stage::Static, ScalarKind::Float);
  const Type integer = scalar(Stage::Static, ScalarKind::Integer);
  declare_naturals(env, {"N", "M", "K", "n"});
  env.declare(name("flag"), bool_type());
  env.declare(name("f"), real);
  auto below = [&](const char* bound) {
    return make_range_nat_type(std::get<ExprRef>(infer_type(env, var(bound))));
  };
  const TypeRef N = below("N");
  const TypeRef M = below("M");
  const TypeRef K = below("K");
  env.declare(name("bs"), stream_of(static_binary()));
  env.declare(name("xbs"), stream_of(scalar(Stage::Dynamic, ScalarKind::Binary)));
  env.declare(name("xfs"), stream_of(scalar(Stage::Dynamic, ScalarKind::Float)));
  env.declare(name("ks"), stream_of(integer));
  env.declare(name("rs"), stream_of(N->inner));
  env.declare(name("ss"), stream_of(Type::String{}));
  env.declare(name("vs"), stream_of(array_of({N}, real)));
  env.declare(name("bvs"), stream_of(array_of({N}, static_binary())));
  env.declare(name("rvs"), stream_of(array_of({N}, M->inner)));
  env.declare(name("ms"), stream_of(array_of({N}, array_of({M}, real))));
  env.declare(name("svs"), stream_of(array_of({N}, Type::String{})));
  env.declare(name("mat"), array_of({N, M}, real));
  env.declare(name("strs"), array_of({N}, Type::String{}));
  env.declare(name("t3"), array_of({N, M, K}, integer));
  env.declare(name("rmat"), array_of({N}, M->inner));
  env.declare(name("scalar0"), array_of({}, integer));
  env.declare(name("jag"), Type::Jagged{JaggedSpec{{DimSpec::of(N)}, u(integer)}});
  env.declare(name("jag_of_arrays"),
              Type::Jagged{JaggedSpec{{DimSpec::of(N)}, u(array_of({N}, integer))}});
  env.declare(name("mat_of_arrays"), array_of({N, M}, array_of({K}, real)));
  return env;
}

TEST(FoldsTest, ResultTypes) {
  using enum OverloadedFoldOp;
  expect_types(
      {
          {"sum of binaries", fold(Sum, var("bs")), "natural"},
          {"prod of binaries", fold(Prod, var("bs")), "binary"},
          {"min of binaries", fold(Min, var("bs")), "binary"},
          {"sum of dynamic binaries keeps the stage", fold(Sum, var("xbs")), "natural!"},
          {"max of dynamic floats", fold(Max, var("xfs")), "float!"},
          {"prod of ints", fold(Prod, var("ks")), "int"},
          // Sums and products of naturals below N are not below N; the least and largest are.
          {"sum of RangeNat(N)", fold(Sum, var("rs")), "natural"},
          {"prod of RangeNat(N)", fold(Prod, var("rs")), "natural"},
          {"max of RangeNat(N)", fold(Max, var("rs")), "N"},
          {"min of RangeNat(N)", fold(Min, var("rs")), "N"},
          {"sum over a natural number", fold(Sum, var("n")), "natural"},
          {"max over range(5)", fold(Max, range_to(lit(5))), "natural"},
          {"min of arrays of floats", fold(Min, var("vs")), "float"},
          {"sum of arrays of binaries", fold(Sum, var("bvs")), "natural"},
          {"sum of arrays of RangeNat(M)", fold(Sum, var("rvs")), "natural"},
          {"max of arrays of RangeNat(M)", fold(Max, var("rvs")), "M"},
          {"sum of arrays of arrays", fold(Sum, var("ms")), "float"},
          {"prod of a jagged array of arrays", tensor_fold(Prod, var("jag_of_arrays")), "int"},
          {"max of a matrix of arrays", tensor_fold(Max, var("mat_of_arrays")), "float"},
          {"sum of a matrix of arrays along an axis",
           tensor_fold(Sum, var("mat_of_arrays"), axes({0})), "Array[M; float]"},
          {"sum over a matrix as a set of rows", fold(Sum, var("mat")), "float"},
          {"sum of a matrix", tensor_fold(Sum, var("mat")), "float"},
          {"sum of a jagged array", tensor_fold(Sum, var("jag")), "int"},
          {"max of an array of RangeNat(M)", tensor_fold(Max, var("rmat")), "M"},
          {"sum of an array of RangeNat(M)", tensor_fold(Sum, var("rmat")), "natural"},
          {"sum along axis 1", tensor_fold(Sum, var("mat"), axes({1})), "Array[N; float]"},
          {"sum along axes 2, 0", tensor_fold(Sum, var("t3"), axes({2, 0})), "Array[M; int]"},
          {"sum along every axis", tensor_fold(Sum, var("mat"), axes({1, 0})), "float"},
          {"an empty axis list keeps every axis", tensor_fold(Prod, var("mat"), axes({})),
           "Array[N, M; float]"},
          {"an array without axes, empty axis list", tensor_fold(Min, var("scalar0"), axes({})),
           "int"},
      },
      fold_env);
}

template <class R>
std::string fold_evidence_of(const LRef& expr) {
  TypingEnv env = fold_env();
  return evidence_text<R>(infer_type(env, expr));
}

TEST(FoldsTest, Evidence) {
  using enum OverloadedFoldOp;
  EXPECT_EQ(fold_evidence_of<NumericFoldDict>(fold(Sum, var("n"))),
            "NumericFoldDict { set_dict: FromNatural, monoid_dict: Scalar }");
  const std::string tensors = fold_evidence_of<NumericFoldDict>(fold(Min, var("vs")));
  EXPECT_NE(tensors.find("monoid_dict: TensorLike(Tensor(TensorSpec"), std::string::npos)
      << tensors;
  // The spec of the evidence records the combined element: naturals, not RangeNat(M).
  const std::string ranges = fold_evidence_of<NumericFoldDict>(fold(Sum, var("rvs")));
  EXPECT_NE(ranges.find("element: Located { inner: Scalar { mode: Static, kind: Natural }"),
            std::string::npos)
      << ranges;
  const std::string partial =
      fold_evidence_of<TensorFoldDict>(tensor_fold(Sum, var("t3"), axes({2, 0})));
  EXPECT_EQ(
      partial.rfind("Partial(PartialTensorFoldDict { monoid_dict: Scalar, folded_axes: [0, 2]", 0),
      0u)
      << partial;
  const std::string full = fold_evidence_of<TensorFoldDict>(tensor_fold(Sum, var("jag")));
  EXPECT_EQ(full.rfind("Full(FullTensorFoldDict { monoid_dict: Scalar, tensor_spec: Jagged(", 0),
            0u)
      << full;
  EXPECT_EQ(fold_evidence_of<TensorFoldDict>(tensor_fold(Sum, var("mat"), axes({0, 1})))
                .rfind("Full(", 0),
            0u);
}

TEST(FoldsTest, FailuresReportKindTypesFramesAndSpans) {
  using enum OverloadedFoldOp;
  expect_failures(
      fold_env,
      std::vector<OperatorFailure>{
          {"sum of strings",
           fold(Sum, var("ss")),
           "`additive or multiplicative unit` is not supported for type `str`",
           {"checking if type `str` can be reduced with `sum`",
            "checking if type `Stream[str]` is reducible with `sum`"}},
          // One CheckMonoid frame per array level, innermost first.
          {"sum of arrays of strings",
           fold(Sum, var("svs")),
           "`additive or multiplicative unit` is not supported for type `str`",
           {"checking if type `str` can be reduced with `sum`",
            "checking if type `Array[N; str]` can be reduced with `sum`",
            "checking if type `Stream[Array[N; str]]` is reducible with `sum`"}},
          {"max of arrays of arrays",
           fold(Max, var("ms")),
           "`max of non-scalar elements` is not supported for type `Array[N; Array[M; float]]`",
           {"checking if type `Array[N; Array[M; float]]` can be reduced with `max`",
            "checking if type `Stream[Array[N; Array[M; float]]]` is reducible with `max`"}},
          {"sum over a bool",
           fold(Sum, var("flag")),
           "`iteration as a set` is not supported for type `bool`",
           {"checking if type `bool` can be folded",
            "checking if type `bool` is reducible with `sum`"}},
          {"max of a scalar",
           tensor_fold(Max, var("f")),
           "`max` is not supported for type `float`",
           {"checking if type `float` can be folded with `max`"}},
          {"sum of a jagged array along an axis",
           tensor_fold(Sum, var("jag"), axes({0})),
           "`sum along an axis` is not supported for type `JaggedArray[N; int]`",
           {"checking if type `JaggedArray[N; int]` can be folded with `sum` along axis `0`"}},
          {"axes 0, 0",
           tensor_fold(Sum, var("mat"), axes({0, 0})),
           "Axis 0 is specified more than once",
           {"checking if type `Array[N, M; float]` can be folded with `sum` along axis `0, 0`"}},
          {"axis 3 of a matrix",
           tensor_fold(Sum, var("mat"), axes({3})),
           "Invalid axis 3: the array has only 2 dimension(s)",
           {}},
          // A rejected axis is not remembered: its repetition is never reached.
          {"axes 3, 3",
           tensor_fold(Sum, var("mat"), axes({3, 3})),
           "Invalid axis 3: the array has only 2 dimension(s)",
           {}},
          // The element monoid is looked at before the axes.
          {"axis 5 of an array of strings",
           tensor_fold(Sum, var("strs"), axes({5})),
           "`additive or multiplicative unit` is not supported for type `str`",
           {"checking if type `str` can be reduced with `sum`",
            "checking if type `Array[N; str]` can be folded with `sum` along axis `5`"}},
      });
}

TEST(FoldsTest, AxisErrorsPointAtTheAxis) {
  using Message = diagnostics::TypeErrorMessage;
  TypingEnv env = fold_env();
  const Axes twice = axes({0, 0});
  auto duplicate = infer_type(env, tensor_fold(OverloadedFoldOp::Sum, var("mat"), twice));
  ASSERT_NE(failure_of(duplicate), nullptr);
  EXPECT_EQ(std::get<Message::DuplicateAxis>(failure_of(duplicate)->error->value).loc,
            twice[1].src_span);
  const Axes wide = axes({1, 2});
  auto invalid = infer_type(env, tensor_fold(OverloadedFoldOp::Sum, var("mat"), wide));
  ASSERT_NE(failure_of(invalid), nullptr);
  const auto& error = std::get<Message::InvalidAxis>(failure_of(invalid)->error->value);
  EXPECT_EQ(error.loc, wide[1].src_span);
  EXPECT_EQ(error.ndim, 2u);
  // The kind errors are located at the fold.
  auto kind = infer_type(env, tensor_fold(OverloadedFoldOp::Min, var("f")));
  ASSERT_NE(failure_of(kind), nullptr);
  EXPECT_EQ(std::get<Message::InstanceNotFound>(failure_of(kind)->error->value).loc, line(1));
}

TEST(FoldsTest, ArraysNestedDeeply) {
  // Array[1; Array[1; ... binary]]: the monoid is found level by level.
  constexpr int kDepth = testing_depth::kDeepLevels;
  Type nested = static_binary();
  for (int i = 0; i < kDepth; ++i) nested = array_of({u(static_natural())}, std::move(nested));
  TypingEnv env = fold_env();
  env.declare(name("deep"), std::move(nested));
  EXPECT_EQ(type_of(infer_type(env, tensor_fold(OverloadedFoldOp::Sum, var("deep")))), "natural");
  EXPECT_EQ(message_of(infer_type(env, tensor_fold(OverloadedFoldOp::Max, var("deep"))))
                .rfind("`max of non-scalar elements` is not supported", 0),
            0u);
}

}  // namespace
}  // namespace bq::typing
