// Evidence records: debug forms (alone and inside typed nodes), equality and hashing.
#include <gtest/gtest.h>

#include <string>

#include "ast/debug/debug_forms.h"
#include "support/debug_writer.h"
#include "typed_trees.h"
#include "typing/evidence/fold_dicts.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/evidence/pattern_dict.h"
#include "typing/evidence/stream_dicts.h"
#include "typing/evidence/subscript_dict.h"

namespace bq::typing::testing {
namespace {

template <class T>
std::string form(const T& value) {
  return support::debug_string(value);
}

const std::string kNat = "Scalar { mode: Static, kind: Natural }";
const std::string kEmptyTensor =
    "Tensor(TensorSpec { shape: [], element: Located { inner: Scalar { mode: Static, kind: Float "
    "}, "
    "src_span: NoSrcSpan } })";

TensorLikeSpec float_tensor() { return TensorLikeSpec{TensorSpec{{}, t(real())}}; }
ast::Rc<Type> cell(Type type) { return ast::Rc<Type>(std::move(type)); }

TEST(EvidenceForms, Records) {
  using BN = BinaryNumericDict;
  using SC = StaticComparisonCase;
  using DC = DynamicComparisonCase;
  const ast::Rc<BN> scalar_case(BN(BN::Scalar{}));
  const std::pair<std::string, std::string> cases[] = {
      {form(BN(BN::Scalar{})), "Scalar"},
      {form(BN(BN::TensorLikeVsScalar{float_tensor(), scalar_case})),
       "TensorLikeVsScalar(" + kEmptyTensor + ", Scalar)"},
      {form(BN(BN::ScalarVsTensorLike{scalar_case, float_tensor()})),
       "ScalarVsTensorLike(Scalar, " + kEmptyTensor + ")"},
      {form(BN(BN::TensorLikeVsTensorLike{TensorOnlySpec{TensorSpec{{}, t(real())}}, scalar_case})),
       "TensorLikeVsTensorLike(" + kEmptyTensor + ", Scalar)"},
      {form(SC(SC::CategoryLabel{ast::EqualityOp::Neq, sym("L")})),
       "CategoryLabel { operator: Neq, name: \"L\" }"},
      {form(DC(DC::CategoryLabel{ast::EqualityOp::Eql, sym("L")})),
       "CategoryLabel { operator: Eql, name: \"L\" }"},
      {form(ComparisonDict(
           ComparisonDict::Static{SC(SC::Scalar{ComparableScalars{ScalarKind::Float}})})),
       "Static(Scalar(ComparableScalars(Float)))"},
      {form(ComparisonDict(ComparisonDict::Dynamic{DC(DC::Scalar{cell(dyn(ScalarKind::Float))})})),
       "Dynamic(Scalar(Scalar { mode: Dynamic, kind: Float }))"},
      {form(SC(SC::ScalarTensorLike{
           ast::Rc<SC>(SC(SC::Scalar{ComparableScalars{ScalarKind::Binary}})), float_tensor()})),
       "ScalarTensorLike(Scalar(ComparableScalars(Binary)), " + kEmptyTensor + ")"},
      {form(DC(DC::TotalDictVsScalar{t(natural()), t(real()),
                                     ast::Rc<DC>(DC(DC::Scalar{cell(real())}))})),
       "TotalDictVsScalar(Located { inner: " + kNat +
           ", src_span: NoSrcSpan }, Located { inner: "
           "Scalar { mode: Static, kind: Float }, src_span: NoSrcSpan }, Scalar(Scalar { mode: "
           "Static, kind: Float }))"},
      {form(UnaryNumericDict(UnaryNumericDict::Scalar{ScalarKind::Natural})), "Scalar(Natural)"},
      {form(UnaryLogicalDict::Bool), "Bool"},
      {form(BinaryLogicalDict::Bool), "Bool"},
      {form(binary_logical_dict(true)), "Stream"},
      {form(PatternDict(PatternDict::Tuple{
           {PatternDict::WriteTo{0, cell(natural())}, PatternDict::WriteTo{1, cell(boolean())}}})),
       "Tuple([WriteTo(0, " + kNat + "), WriteTo(1, Bool)])"},
      {form(PatternDict(PatternDict::Discard{})), "Discard"},
      {form(MonoidDict(MonoidDict::TensorLike{
           float_tensor(), ast::Rc<MonoidDict>(MonoidDict(MonoidDict::Scalar{}))})),
       "TensorLike(" + kEmptyTensor + ", Scalar)"},
      {form(PartialTensorFoldDict{
           MonoidDict::Scalar{}, {0, 2}, TensorOnlySpec{TensorSpec{{}, t(real())}}}),
       "PartialTensorFoldDict { monoid_dict: Scalar, folded_axes: [0, 2], tensor_spec: " +
           kEmptyTensor + " }"},
      {form(TensorFoldDict(
           TensorFoldDict::Full{FullTensorFoldDict{MonoidDict::Scalar{}, float_tensor()}})),
       "Full(FullTensorFoldDict { monoid_dict: Scalar, tensor_spec: " + kEmptyTensor + " })"},
      {form(NumericFoldDict{ast::ToStreamDict::FromNatural{}, MonoidDict::Scalar{}}),
       "NumericFoldDict { set_dict: FromNatural, monoid_dict: Scalar }"},
      {form(FunctorDict(FunctorDict::Stream{ast::Rc<SetDict>(SetDict(SetDict::FromNatural{}))})),
       "Stream(FromNatural)"},
      {form(FunctorDict(FunctorDict::TotalDict{})), "TotalDict"},
      {form(FlatMapDict{SetDict::FromNatural{}, SetDict::Stream{cell(real())}}),
       "FlatMapDict { domain_to_stream: FromNatural, codomain_to_stream: Stream(Scalar { mode: "
       "Static, kind: Float }) }"},
      {form(FilterDict{SetDict::FromNatural{}}), "FilterDict { domain_to_stream: FromNatural }"},
      {form(UniqueDict{SetDict::FromNatural{}}), "UniqueDict { inner: FromNatural }"},
      {form(EnumerateDict{SetDict::FromNatural{}}), "EnumerateDict { inner: FromNatural }"},
      {form(RowsDict{RowsShape::AtLeastTwoDim, float_tensor()}),
       "RowsDict { shape: AtLeastTwoDim, original_array: " + kEmptyTensor + " }"},
      {form(IndicesDict{float_tensor()}), "IndicesDict { original_array: " + kEmptyTensor + " }"},
      {form(NDEnumerateDict{float_tensor()}),
       "NDEnumerateDict { original_array: " + kEmptyTensor + " }"},
      {form(TensorLikeDict{float_tensor()}), "TensorLikeDict(" + kEmptyTensor + ")"},
      {form(SubscriptDict(SubscriptDict::Tensor{ArraySubscript(ArraySubscript::TakingImage{
           {SubscriptComponent::SingleIndex{}, SubscriptComponent::TakeImage{ImageKind::Slice{}},
            SubscriptComponent::TakeImage{ImageKind::AlongStreamOfElement{}},
            SubscriptComponent::TakeAll{}}})})),
       "Tensor(TakingImage([SingleIndex(NaturalIndex), TakeImage(Slice(NaturalIndex)), "
       "TakeImage(AlongStreamOfElement(NaturalIndex)), TakeAll]))"},
      {form(SubscriptDict(SubscriptDict::Dict{})), "Dict"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(EvidenceForms, InsideTypedNodes) {
  const ast::WithTypeAndDictionary ext{
      cell(boolean()), ast::make_dictionary(FunctorDict(FunctorDict::TotalDict{})), {}};
  EXPECT_EQ(form(ext), "WithTypeAndDictionary { type_: Bool, dictionary: TotalDict, inner: " +
                           form(ast::LaTeXMetadata{}) + " }");
  const std::string var = form(*nat_var("x"));
  EXPECT_EQ(var.find("dictionary"), std::string::npos);
  EXPECT_NE(var.find("WithType { type_: " + kNat), std::string::npos) << var;
}

TEST(Evidence, EqualityAndHashIgnoreSpansButNotKinds) {
  using BN = BinaryNumericDict;
  const ast::Rc<BN> inner(BN(BN::Scalar{}));
  const BN a = BN::TotalDictVsScalar{t(natural(), at(1)), t(real()), inner};
  const BN b = BN::TotalDictVsScalar{t(natural(), at(2)), t(real()), inner};
  const BN c = BN::ScalarVsTotalDict{t(natural()), t(real()), inner};
  EXPECT_EQ(a, b);
  EXPECT_EQ(hash_value(a), hash_value(b));
  EXPECT_FALSE(a == c);
  const ast::DictionaryRef da = ast::make_dictionary(a);
  EXPECT_TRUE(ast::dictionaries_equal(da, ast::make_dictionary(b)));
  EXPECT_FALSE(ast::dictionaries_equal(da, ast::make_dictionary(c)));
  // Records of different kinds never compare equal, even when both are the bare `Scalar`.
  EXPECT_FALSE(ast::dictionaries_equal(ast::make_dictionary(BN(BN::Scalar{})),
                                       ast::make_dictionary(MonoidDict(MonoidDict::Scalar{}))));
  EXPECT_EQ(da->hash(), hash_value(a));
  EXPECT_NE(ast::dictionary_record<BN>(da), nullptr);
}

}  // namespace
}  // namespace bq::typing::testing
