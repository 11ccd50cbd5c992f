#include "compiler/problem/linear_sides.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "values/sum_chain.h"

namespace bq::compiler {

namespace {

using ommx::v1::LinearTerm;
using values::DifferenceKind;
using values::FunctionRepr;
using values::SumShape;
using values::SumTerm;

// Trees nested deeper than a row's side is written, and sums longer than this, are converted
// by the general conversion (which ticks for Ctrl-C on the way).
constexpr std::size_t kMostDepth = 32;
constexpr std::size_t kMostRecords = std::size_t{1} << 16;

// A converted node, as the OMMX algebra holds it: the zero function, a constant (finite, not
// 0), or a linear function (its constant finite and never -0.0, its terms finite and not 0,
// at least one: those of the list from `first` on).
struct Part {
  DifferenceKind kind = DifferenceKind::Zero;
  double constant = 0.0;
  std::size_t first = 0;
};

// A product the algebra keeps as a coefficient: finite and not 0.
bool coefficient(double value, double& out) {
  if (!std::isfinite(value) || value == 0.0) return false;
  out = value;
  return true;
}

class Conversion {
 public:
  explicit Conversion(values::TermList& terms) : terms_(terms) {}

  // `f` converted into `out`, its terms appended to the list.
  bool convert(const FunctionRepr& f, Part& out, std::size_t depth) {
    out = Part{DifferenceKind::Zero, 0.0, terms_.size()};
    if (depth > kMostDepth) return false;
    switch (f.kind()) {
      case FunctionRepr::Kind::DecVar:
        return variable(f.dec_var_id(), 1.0, out);
      case FunctionRepr::Kind::Constant:
        return constant(f.number(), out);
      case FunctionRepr::Kind::Unary:
        if (f.unary_node().op != ast::UnaryNumericOp::Neg ||
            !convert(*f.unary_node().operand, out, depth + 1))
          return false;
        negate(out);
        return true;
      case FunctionRepr::Kind::NonAssocBinary:
        return binary(f.non_assoc_node(), out, depth);
      case FunctionRepr::Kind::AssocOp:
        return product(f.assoc_op(), out, depth);
      case FunctionRepr::Kind::Sum:
        return sum(f.sum_node(), out, depth);
    }
    return false;
  }

  // Every coefficient changes sign; a linear constant of 0 stays +0.0.
  void negate(Part& p) {
    if (p.kind == DifferenceKind::Constant) p.constant = -p.constant;
    if (p.kind != DifferenceKind::Linear) return;
    for (std::size_t k = p.first; k < terms_.size(); ++k)
      terms_[k].coefficient = -terms_[k].coefficient;
    p.constant = -p.constant + 0.0;
  }

  // `a + b`, b's terms following a's in the list: constants summed (a linear function's
  // constant of exactly 0 is +0.0; two constants summing to exactly 0 are the zero function),
  // a sum that overflows refused.
  bool add(Part& a, const Part& b) {
    if (b.kind == DifferenceKind::Zero) return true;
    if (a.kind == DifferenceKind::Zero) {
      a = b;
      return true;
    }
    const double sum = a.constant + b.constant;
    if (std::isinf(sum)) return false;
    if (a.kind == DifferenceKind::Constant && b.kind == DifferenceKind::Constant) {
      if (sum == 0.0)
        a = Part{DifferenceKind::Zero, 0.0, a.first};
      else
        a.constant = sum;
      return true;
    }
    a.kind = DifferenceKind::Linear;
    a.constant = sum == 0.0 ? 0.0 : sum;
    return true;
  }

 private:
  bool variable(std::uint64_t id, double c, Part& out) {
    terms_.push_back(LinearTerm{id, c});
    out.kind = DifferenceKind::Linear;
    out.constant = 0.0;
    return true;
  }

  // The integer 0 and floats below 2^-52 in magnitude are the zero function; a number that is
  // no float coefficient (infinite, NaN) is the general conversion's to report.
  static bool constant(numbers::Number n, Part& out) {
    constexpr double kZeroConstantBound = 2.220446049250313e-16;  // 2^-52
    if (n.is_integer() ? n.as_integer() == 0 : std::fabs(n.as_float()) < kZeroConstantBound) {
      out.kind = DifferenceKind::Zero;
      return true;
    }
    out.kind = DifferenceKind::Constant;
    out.constant = n.to_f64();
    return std::isfinite(out.constant);
  }

  // Every coefficient times `k` (finite, not 0), each product kept as a coefficient.
  bool scale(Part& p, double k) {
    if (p.kind == DifferenceKind::Zero) return true;
    if (p.kind == DifferenceKind::Constant) return coefficient(p.constant * k, p.constant);
    for (std::size_t t = p.first; t < terms_.size(); ++t)
      if (!coefficient(terms_[t].coefficient * k, terms_[t].coefficient)) return false;
    return p.constant == 0.0 || coefficient(p.constant * k, p.constant);
  }

  // `a * b`, b's terms following a's: a constant scales the other factor; two linear functions
  // make a quadratic one, which is the general conversion's.
  bool multiply(Part& a, const Part& b) {
    if (a.kind == DifferenceKind::Zero || b.kind == DifferenceKind::Zero) {
      terms_.resize(a.first);
      a = Part{DifferenceKind::Zero, 0.0, a.first};
      return true;
    }
    if (a.kind == DifferenceKind::Constant) {
      const double k = a.constant;
      a = b;  // a holds no terms: b's start where a's would
      return scale(a, k);
    }
    if (b.kind == DifferenceKind::Constant) return scale(a, b.constant);
    return false;
  }

  bool binary(const FunctionRepr::NonAssocBinary& node, Part& out, std::size_t depth) {
    if (node.op != values::NonAssocBinaryOp::Sub && node.op != values::NonAssocBinaryOp::Div)
      return false;
    Part rhs;
    if (!convert(*node.lhs, out, depth + 1) || !convert(*node.rhs, rhs, depth + 1)) return false;
    if (node.op == values::NonAssocBinaryOp::Sub) {
      negate(rhs);
      return add(out, rhs);
    }
    // A quotient is the product by the divisor's inverse, itself a coefficient; a divisor of
    // zero or of variables is refused by the general conversion.
    double inverse = 0.0;
    return rhs.kind == DifferenceKind::Constant && coefficient(1.0 / rhs.constant, inverse) &&
           scale(out, inverse);
  }

  // The factors multiplied in turn; a square (two equal factors) is converted otherwise.
  bool product(const FunctionRepr::AssocOp& node, Part& out, std::size_t depth) {
    if (node.op != values::AssocBinaryOp::Mul ||
        (node.terms.size() == 2 && values::function_repr_eq(node.terms[0], node.terms[1])))
      return false;
    if (!convert(node.terms.front(), out, depth + 1)) return false;
    for (std::size_t k = 1; k < node.terms.size(); ++k) {
      Part factor;
      if (!convert(node.terms[k], factor, depth + 1) || !multiply(out, factor)) return false;
    }
    return true;
  }

  // An Add chain as the additions of its terms in turn, which is what its direct build gives
  // when no variable repeats.
  bool sum(const FunctionRepr::Sum& node, Part& out, std::size_t depth) {
    records_ += node.terms.size();
    if (records_ > kMostRecords) return false;
    for (std::size_t k = 0; k < node.terms.size(); ++k) {
      Part term;
      if (!record(node, node.terms[k], term, depth)) return false;
      if (k == 0)
        out = term;
      else if (!add(out, term))
        return false;
    }
    return true;
  }

  // A record as the function it stands for: a product of a constant and a variable (either
  // way round) is the variable scaled by the constant (1 times it), or zero.
  bool record(const FunctionRepr::Sum& node, const SumTerm& term, Part& out, std::size_t depth) {
    out = Part{DifferenceKind::Zero, 0.0, terms_.size()};
    switch (term.shape) {
      case SumShape::Constant:
        return constant(term.number, out);
      case SumShape::DecVar:
        return variable(term.index, 1.0, out);
      case SumShape::ConstantTimesVar:
      case SumShape::VarTimesConstant:
        if (!constant(term.number, out)) return false;
        return out.kind == DifferenceKind::Zero || variable(term.index, out.constant, out);
      case SumShape::Other:
        return convert(values::other_sum_term(node, term), out, depth + 1);
      case SumShape::VarTimesVar:
      case SumShape::ConstantTimesVarTimesVar:
      case SumShape::VarTimesConstantTimesVar:
      case SumShape::VarTimesVarTimesConstant:
        break;
    }
    return false;
  }

  values::TermList& terms_;
  std::size_t records_ = 0;
};

// The terms from `first` on sorted by id; false when an id repeats (its coefficients would be
// merged in the algebra's order, which is the general conversion's to follow). Terms of two
// runs each in order (a long sum of one array's elements against a variable of another) are
// merged, not sorted.
bool sorted_apart(values::TermList& terms, std::size_t first) {
  const auto begin = terms.begin() + static_cast<std::ptrdiff_t>(first);
  const auto by_id = [](const LinearTerm& a, const LinearTerm& b) { return a.id < b.id; };
  if (const auto descent = std::is_sorted_until(begin, terms.end(), by_id);
      descent != terms.end()) {
    if (std::is_sorted(descent, terms.end(), by_id))
      std::inplace_merge(begin, descent, terms.end(), by_id);
    else
      std::sort(begin, terms.end(), by_id);
  }
  return std::adjacent_find(begin, terms.end(), [](const LinearTerm& a, const LinearTerm& b) {
           return a.id == b.id;
         }) == terms.end();
}

}  // namespace

std::optional<values::RecordDifference> linear_difference(values::ConstraintSense sense,
                                                          const FunctionRepr& left,
                                                          const FunctionRepr& right,
                                                          values::TermList& terms) {
  std::optional<values::RecordDifference> result;
  // Two constants are subtracted in number arithmetic first (exact for integers).
  if (left.is_constant() && right.is_constant()) return result;
  const bool reversed = sense == values::ConstraintSense::GreaterThanEqual;
  const std::size_t before = terms.size();
  Conversion conversion(terms);
  Part minuend, subtrahend;
  if (conversion.convert(reversed ? right : left, minuend, 0) &&
      conversion.convert(reversed ? left : right, subtrahend, 0)) {
    conversion.negate(subtrahend);
    if (conversion.add(minuend, subtrahend) && sorted_apart(terms, before))
      result.emplace(minuend.kind, minuend.constant);
  }
  if (!result) terms.resize(before);
  return result;
}

}  // namespace bq::compiler
