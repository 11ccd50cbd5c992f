// Types as LaTeX: number sets, containers in \mathop{\mathrm{...}} notation, tuples, arrows.
#include <gtest/gtest.h>

#include "render_fixtures.h"

namespace bq::latex::render_testing {
namespace {

using K = ast::ScalarKind;

// Takes the dimensions before the element, the order in which they print, and swaps them for the
// ArrayLike initializer, which holds the element first.
T array(std::vector<LatexArrayDim> dims, T element, bool jagged = false) {
  return T{T::ArrayLike{std::move(element), std::move(dims), jagged}};
}
T arrow(T domain, T codomain) { return T{T::Arrow{std::move(domain), std::move(codomain)}}; }

// Every row prints at level 0, the default of rendered_type. Names inside labels and literal
// strings have their underscore escaped, so a_b prints as a\_{}b, while the text of Other passes
// through unchanged, underscore included.
TEST(LatexTypes, PrintedForms) {
  const T R = scalar(K::Float);
  // An array without dimensions keeps its semicolon. A tuple inside a tuple gets no parentheses,
  // and neither does an arrow as the last item, so ((R, R), R to R) reads as one flat product
  // ending in an arrow. Of two arrows joined by a third, just the domain is parenthesized, since
  // arrows group to the right.
  const std::vector<std::pair<T, const char*>> cases = {
      {T{T::Bool{}}, "\\mathrm{Bool}"},
      {T{T::String{}}, "\\mathrm{String}"},
      {T{T::Slice{}}, "\\mathrm{Slice}"},
      {T{T::CategoryLabel{"a_b"}}, "\\mathrm{a\\_{}b}"},
      {T{T::LiteralString{{"a_b", "c"}}}, "\\left\\{a\\_{}b,c\\right\\}"},
      {T{T::LiteralString{}}, "\\left\\{\\right\\}"},
      {scalar(K::Binary), "\\left\\{0, 1\\right\\}"},
      {scalar(K::Natural), "\\mathbb{N}"},
      {scalar(K::Integer), "\\mathbb{Z}"},
      {T{T::Scalar{K::Float, ast::Stage::Dynamic}}, "\\mathbb{R}"},
      {range_nat(fvar("N")), "N"},
      {element_of(fvar("S")), "S"},
      {array({fixed(range_nat(fvar("N"))), fixed(range_nat(fvar("M")))}, R),
       "\\mathop{\\mathrm{Array}}\\left[N\\times M;\\mathbb{R}\\right]"},
      {array({fixed(range_nat(fvar("N")))}, R, true),
       "\\mathop{\\mathrm{JaggedArray}}\\left[N;\\mathbb{R}\\right]"},
      {array({}, R), "\\mathop{\\mathrm{Array}}\\left[;\\mathbb{R}\\right]"},
      {array({LatexArrayDim{LatexArrayDim::InferredFromData{}},
              LatexArrayDim{LatexArrayDim::AtMost{range_nat(fvar("M"))}}},
             R),
       "\\mathop{\\mathrm{Array}}\\left[(-)\\times {{<}M};\\mathbb{R}\\right]"},
      {T{T::TotalDict{R, element_of(fvar("K"))}},
       "\\mathop{\\mathrm{TotalDict}}\\left[K;\\mathbb{R}\\right]"},
      {T{T::PartialDict{R, element_of(fvar("K"))}},
       "\\mathop{\\mathrm{PartialDict}}\\left[K;\\mathbb{R}\\right]"},
      {tuple_type({scalar(K::Natural), scalar(K::Natural)}), "\\mathbb{N}\\times \\mathbb{N}"},
      {tuple_type({tuple_type({R, R}), arrow(R, R)}),
       "\\mathbb{R}\\times \\mathbb{R}\\times \\mathbb{R}\\to \\mathbb{R}"},
      {T{T::Stream{R}}, "\\mathop{\\mathrm{Stream}}\\left[\\mathbb{R}\\right]"},
      {arrow(R, R), "\\mathbb{R}\\to \\mathbb{R}"},
      {arrow(arrow(R, R), arrow(R, R)),
       "\\left(\\mathbb{R}\\to \\mathbb{R}\\right)\\to \\mathbb{R}\\to \\mathbb{R}"},
      {T{T::Comparison{R, R}},
       "\\mathop{\\mathrm{Comparison}}\\left[\\mathbb{R},\\mathbb{R}\\right]"},
      {T{T::Bottom{}}, "\\bot "},
      {T{T::Other{"\\weird_{x}"}}, "\\weird_{x}"},
  };
  for (const auto& [type, expected] : cases) EXPECT_EQ(rendered_type(type), expected);
}

// The level is the binding strength the surroundings ask for. A tuple stands bare up to 7 and is
// wrapped from 8. An arrow is wrapped at 1 already, and bare at 0 as the table above shows.
TEST(LatexTypes, LevelsParenthesizeTuplesAndArrows) {
  const T pair = tuple_type({scalar(K::Natural), scalar(K::Natural)});
  EXPECT_EQ(rendered_type(pair, 7), "\\mathbb{N}\\times \\mathbb{N}");
  EXPECT_EQ(rendered_type(pair, 8), "\\left(\\mathbb{N}\\times \\mathbb{N}\\right)");
  EXPECT_EQ(rendered_type(arrow(scalar(K::Float), scalar(K::Float)), 1),
            "\\left(\\mathbb{R}\\to \\mathbb{R}\\right)");
}

}  // namespace
}  // namespace bq::latex::render_testing
