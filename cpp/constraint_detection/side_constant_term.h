// Whether a comparison can never be a hint's side, read off the difference of its sides.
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
// integer (or zero). A long sum written term by term with coefficients (`e + 3 * x[i]`,
// `w[i] * x[i]`, products of two variables) has a constant term of 0 whatever its length, so
// `sum <= 25000` or `sum >= 1` is never a side, read without looking at its terms one by one;
// when the constant term is a side's, the terms are read (`c * x[i] + x[i + 1] <= 1` with `c`
// 2.5 or -1, `make[t] - stock[t] == 1` over continuous variables). A coefficient with a
// placeholder in it, or an element whose subscripts are not natural literals, is unknown.
#pragma once

#include "model/constraint.h"

namespace bq::model {
class Namespace;
}

namespace bq::constraint_detection {

// True when the simple comparison's difference is known to be no side's `S - 1` (for `<=`),
// `1 - S` (for `>=`) or either (for an equality); false when it may be a side (a term not
// known: a placeholder, a named expression, a function other than +, -, * and powers).
bool difference_rules_out_side(const model::SimpleComparison& comparison,
                               const model::Namespace& ns);

}  // namespace bq::constraint_detection
