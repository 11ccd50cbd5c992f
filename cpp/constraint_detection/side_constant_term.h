// Whether a comparison can never be a hint's side, nor a big-M tie of one, read off the
// difference of its sides.
//
// A side is `S == 1` or `S <= 1`, S a sum of binary variables (each with a multiplicity of at
// least one), in the e-class of a constraint's comparison. The rules union a comparison only
// with comparisons of the same kind whose difference of sides (`lhs - rhs`, or `rhs - lhs` for
// a `>=`, either for an equality) is the same function of the variables: they move a term from
// one side to the other, swap the sides of an equality or turn a `<=` into a `>=`, and rewrite
// the sides by identities that hold wherever their conditions (a term not zero, or positive)
// hold, an open set. None reads a variable's kind or values in {0, 1} (`x * x` stays a square).
// Two polynomials equal on an open set are one polynomial, so a comparison whose difference is
// a polynomial `F` in the decision variables is a side only when `F` is `S - 1`: its constant
// term (its value with every variable at 0, placeholders as unknowns) is -1, it has no
// monomial of degree 2 or more, no element of a variable other than a binary one, and every
// coefficient of a binary element, summed over the terms of that element, is a positive
// integer (or zero). The hint compiler then makes a record of a side only from the compiled
// constraint, `F <= 0` or `F == 0`, when every coefficient of its function is one value c and
// its constant is -c (ommx/side_records.h, `unit_sum`): with the constant -1, every
// coefficient is 1, so an element named twice (`x[0] + 2 * x[1] <= 1`) makes no record, and
// such a comparison is taken as no side. Not when the compile fixes decision variables, which
// it substitutes into the compiled constraint: with x[1] fixed at 0, that one is `x[0] - 1`.
// A long sum written term by term with coefficients
// (`e + 3 * x[i]`, `w[i] * x[i]`, products of two variables) has a constant term of 0 whatever
// its length, so `sum <= 25000` or `sum >= 1` is never a side, read without looking at its
// terms one by one; when the constant term is a side's, the terms are read (`c * x[i] + x[i +
// 1] <= 1` with `c` 2, 2.5 or -1, `make[t] - stock[t] == 1` over continuous variables). The
// run is given no data, and no rule reads a placeholder's values: the polynomials are in the
// placeholders too. So a coefficient or a constant term that is an element of a placeholder
// told apart times a number (`c[i] * x[i] + x[i + 1] <= 1`, `x[i] + x[i + 1] <= c[i]`) is no
// side's 1 or -1, whatever the data; any other coefficient with a placeholder in it (a sum of
// elements that may cancel, an element plus a number), or an element whose subscripts are not
// natural literals or texts, is unknown. For a tie, such a constant term may be zero: the compiled
// constant term is its value at the data.
//
// A big-M tie of an SOS1 record is an inequality compiled as `a * v - b * z <= 0`, without a
// constant (compiler/hints/hint_records.h, `tie_of`); a tie that is not one fails the record it
// is part of. A comparison that is no side, and either an equality or one whose constant term
// is known and not zero, so takes part in no record.
#pragma once

#include <chrono>
#include <memory>

#include "model/constraint.h"
#include "support/background_release.h"

namespace bq::model {
class Namespace;
}

namespace bq::constraint_detection {

// What the difference of a simple comparison's sides tells. `no_side`: it is known to be no
// side's `S - 1` (for `<=`), `1 - S` (for `>=`) or either (for an equality); false when it may
// be one (a term not known: a placeholder, a named expression, a function other than +, -, *
// and powers). `no_record`: it is then known to be no tie either, so it takes part in no record
// of any hint.
struct DifferenceVerdict {
  bool no_side = false;
  bool no_record = false;
};
// Reads comparison after comparison of one namespace, its room kept from one to the next.
// `variables_fixed`: whether the compile fixes some decision variable.
class DifferenceOfSides {
 public:
  DifferenceOfSides(const model::Namespace& ns, bool variables_fixed);
  DifferenceOfSides(const DifferenceOfSides&) = delete;
  DifferenceOfSides& operator=(const DifferenceOfSides&) = delete;

  DifferenceVerdict operator()(const model::SimpleComparison& comparison);

 private:
  bool variables_fixed_;
  std::shared_ptr<void> reader_;  // the readers of its comparisons, kept from one to the next
  // What a long reading left the reader (a row a million levels deep: its tables and a level's
  // room for each level of nesting) takes a fifth of a second to free, where nothing polls
  // for Ctrl-C: it dies on another thread then.
  support::ReleaseInBackgroundWhenLong<std::shared_ptr<void>> released_{
      std::chrono::steady_clock::now(), reader_};
};

}  // namespace bq::constraint_detection
