// The text of a problem's constraint rows that compare two plain sides (`x[i, j] <= y[j]`,
// `stock[q, t - 1] + make[q, t] - stock[q, t] == 17.5`; plain_term.h), written once per shape of
// row and filled in per row. A plain side renders from its conversion alone, and the renderer
// writes each literal by itself as its digits when it is not negative and needs no power of ten,
// whatever stands beside it: two rows that differ only in such literals differ only in those
// digits. So a row of a shape already seen writes the digits of its literals into the holes of
// its shape's text, without converting or rendering anything.
//
// The holes are found by rendering a row of the shape once more with its literals set to
// distinct values of many digits (whose texts stand once each); the cut is then held to that
// row's own text and to the next row's (the same text and the same count against the text's
// budget) before any row takes it. A shape whose cut fails a few times is always rendered, and so
// is the first row of a shape (a probe of a shape met once would double its cost).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "ast/latex_node.h"
#include "egraph/conversion_env.h"
#include "latex/expressions/term_texts.h"
#include "model/constraint.h"

namespace bq::latex {

class PlainRowTexts {
 public:
  // The LaTeX of `constraint` as render_constraint_latex gives it: its printed text when its
  // shape's cut serves it (charged against the text's budget), its node otherwise.
  std::variant<std::string, ast::LatexNode> render(const model::Constraint& constraint,
                                                   const egraph::LatexConversionEnv& env);

  // A row's literals as its shape's key holds them (the typed walk's order).
  struct Literal {
    double value;
    int hole;  // the hole it fills, or -1 for a literal whose value is part of the key
  };
  struct Shape {
    std::vector<std::uint64_t> key;
    std::vector<Literal> literals;
    std::vector<double> holes;
  };

 private:
  static constexpr int kTries = 4;
  // Shapes kept at most: rows whose literals print otherwise than as digits (negative, powers of
  // ten) are each a shape of their own, and past these are only rendered.
  static constexpr std::size_t kMostShapes = 4096;

  using Cut = TextCut;
  struct Entry {
    bool ready = false;
    bool cut_taken = false;  // `cut` waits for a row to agree with it
    int tries = 0;
    Cut cut;
  };

  ast::LatexNode learn(Entry& entry, const model::SimpleComparison& comparison,
                       const model::Constraint& constraint, const egraph::LatexConversionEnv& env);
  std::string fill(const Cut& cut) const;

  Shape shape_;  // of the row at hand
  std::map<std::vector<std::uint64_t>, Entry> entries_;
};

}  // namespace bq::latex
