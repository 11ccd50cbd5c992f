#include "constraint_detection/side_constant_term.h"

#include <cmath>
#include <optional>
#include <unordered_map>

#include "ast/deep_recursion.h"
#include "ast/term_sum.h"
#include "constraint_detection/term_records_walk.h"
#include "model/namespace.h"

namespace bq::constraint_detection {

namespace {

// The constant term of a polynomial: zero whatever its literals are (every monomial has a
// variable), a value computed from literals (with the sum of their magnitudes, for rounding),
// or unknown (a placeholder in it).
struct Constant {
  enum class Kind { Zero, Known, Unknown } kind = Kind::Zero;
  double value = 0;
  double scale = 0;

  static Constant known(double v) { return {Kind::Known, v, std::fabs(v)}; }
  static Constant unknown() { return {Kind::Unknown, 0, 0}; }
};

Constant plus(const Constant& a, const Constant& b) {
  using K = Constant::Kind;
  if (a.kind == K::Unknown || b.kind == K::Unknown) return Constant::unknown();
  if (a.kind == K::Zero) return b;
  if (b.kind == K::Zero) return a;
  return {K::Known, a.value + b.value, a.scale + b.scale};
}

Constant negated(Constant a) {
  a.value = -a.value;
  return a;
}

Constant times(const Constant& a, const Constant& b) {
  using K = Constant::Kind;
  if (a.kind == K::Zero || b.kind == K::Zero) return {};
  if (a.kind == K::Unknown || b.kind == K::Unknown) return Constant::unknown();
  return {K::Known, a.value * b.value, a.scale * b.scale};
}

template <class P>
std::optional<double> literal_number(const ast::AstExpr<P>& e) {
  const auto* literal = e.template get_if<typename ast::AstExpr<P>::Literal>();
  if (literal == nullptr) return std::nullopt;
  using Value = ast::LiteralValue<P>;
  if (const auto* i = std::get_if<typename Value::Integer>(&literal->literal.inner.node))
    return static_cast<double>(i->value.inner);
  if (const auto* f = std::get_if<typename Value::Float>(&literal->literal.inner.node))
    return f->value.inner;
  return std::nullopt;
}

// Reads the constant term of a scalar expression over decision variables and placeholders;
// none when it is not read as a polynomial (anything but literals, elements, +, -, *, division
// by a literal and natural powers).
class ConstantReader {
 public:
  explicit ConstantReader(const model::Namespace& ns) : ns_(ns) {}

  template <class P>
  std::optional<Constant> read(const ast::AstExpr<P>& e) {
    ast::RecursionStep step;
    using E = ast::AstExpr<P>;
    if (std::optional<double> v = literal_number(e)) return Constant::known(*v);
    if (const auto* sig = e.template get_if<typename E::Sig>()) return child(sig->body);
    if (const auto* name = e.template get_if<typename E::FVar>()) return named(name->name);
    if (const auto* sub = e.template get_if<typename E::Subscript>()) return element<P>(*sub);
    if (const auto* un = e.template get_if<typename E::OverloadedUnaryNumeric>()) {
      if (un->operator_.inner != ast::UnaryNumericOp::Neg) return std::nullopt;
      std::optional<Constant> a = child(un->arg);
      if (!a) return std::nullopt;
      return negated(*a);
    }
    if (const auto* bin = e.template get_if<typename E::OverloadedBinaryNumeric>())
      return binary<P>(*bin);
    if (const auto* sum = e.template get_if<typename E::TermSum>()) return term_sum(*sum->sum);
    if (const auto* fold = e.template get_if<typename E::OverloadedNumericFold>()) {
      if (fold->operator_.inner != ast::OverloadedFoldOp::Sum) return std::nullopt;
      const auto* list = fold->operand->inner.template get_if<typename E::List>();
      if (list == nullptr) return std::nullopt;
      Constant total;
      for (const auto& item : list->elements) {
        std::optional<Constant> c = child(item);
        if (!c) return std::nullopt;
        total = plus(total, *c);
      }
      return total;
    }
    return std::nullopt;
  }

 private:
  // A cell with several holders is read once: a model may share a subexpression so that its
  // tree is exponentially larger than its nodes (`e = e + e` forty times).
  template <class P>
  std::optional<Constant> child(const ast::ExprRef<P>& cell) {
    if (cell.shared().use_count() < 2) return read(cell->inner);
    const void* key = &cell->inner;
    if (auto known = shared_.find(key); known != shared_.end()) return known->second;
    std::optional<Constant> c = read(cell->inner);
    shared_.emplace(key, c);
    return c;
  }

  std::optional<Constant> named(support::Symbol name) const {
    if (ns_.decision_vars().find(name) != nullptr) return Constant{};
    if (ns_.placeholders().find(name) != nullptr) return Constant::unknown();
    return std::nullopt;  // a named expression stands for its definition, or a bound name
  }

  // An element of a decision variable or of a placeholder, by any subscripts but slices.
  template <class P>
  std::optional<Constant> element(const typename ast::AstExpr<P>::Subscript& sub) {
    using E = ast::AstExpr<P>;
    for (const auto& index : sub.subscripts.inner)
      if (index->inner.template is<typename E::Slice>()) return std::nullopt;
    const E& body = sub.body->inner;
    if (const auto* name = body.template get_if<typename E::FVar>()) return named(name->name);
    if (const auto* inner = body.template get_if<typename E::Subscript>())
      return element<P>(*inner);
    return std::nullopt;
  }

  template <class P>
  std::optional<Constant> binary(const typename ast::AstExpr<P>::OverloadedBinaryNumeric& bin) {
    using Op = ast::BinaryNumericOp;
    const Op op = bin.operator_.inner;
    if (op == Op::Div || op == Op::Pow) {
      // Only by a literal: the constant term of a quotient or power is then the quotient or
      // power of the constant term.
      std::optional<double> by = literal_number(bin.rhs->inner);
      if (!by) return std::nullopt;
      std::optional<Constant> a = child(bin.lhs);
      if (!a) return std::nullopt;
      if (op == Op::Div) {
        if (*by == 0) return std::nullopt;
        if (a->kind != Constant::Kind::Known) return a;
        return Constant{Constant::Kind::Known, a->value / *by, a->scale / std::fabs(*by)};
      }
      if (*by < 1 || *by > 64 || *by != std::floor(*by)) return std::nullopt;
      Constant power = *a;
      for (int k = 1; k < static_cast<int>(*by); ++k) power = times(power, *a);
      return power;
    }
    if (op != Op::Add && op != Op::Sub && op != Op::Mul) return std::nullopt;
    std::optional<Constant> a = child(bin.lhs);
    if (!a) return std::nullopt;
    std::optional<Constant> b = child(bin.rhs);
    if (!b) return std::nullopt;
    if (op == Op::Mul) return times(*a, *b);
    return plus(*a, op == Op::Sub ? negated(*b) : *b);
  }

  // Every term of a compact sum has the elements its template has, whatever its literals: a
  // template with a decision variable adds nothing to the constant term, any other (elements
  // of placeholders only) an unknown. Read from the templates, not from the terms, but for
  // literals standing alone as terms (`e + x[i] + 1.5`), whose values are summed.
  template <class P>
  std::optional<Constant> term_sum(const ast::TermSumNode<P>& sum) {
    Constant total;
    if (sum.form == ast::TermSumForm::Chain) {
      if (!sum.base) return std::nullopt;
      std::optional<Constant> base = child(*sum.base);
      if (!base) return std::nullopt;
      total = *base;
    } else if (sum.fold_op.inner != ast::OverloadedFoldOp::Sum) {
      return std::nullopt;
    }
    if (sum.count == 0) return total;
    bool literal_terms = false;
    for (std::uint32_t t = 0; t < sum.records->template_count(); ++t) {
      const ast::TermTemplate& term = sum.records->template_at(t);
      if (term.shape.form == ast::TermForm::Constant) {
        literal_terms = true;
        continue;
      }
      std::optional<Constant> c = child(term.term);
      if (!c) return std::nullopt;
      if (c->kind != Constant::Kind::Zero) return Constant::unknown();
    }
    if (!literal_terms) return total;
    std::optional<Constant> literals = literal_terms_total(sum);
    if (!literals) return std::nullopt;
    return plus(total, *literals);
  }

  // The sum of a compact sum's literal terms, each with the sign of the node adding it.
  template <class P>
  static std::optional<Constant> literal_terms_total(const ast::TermSumNode<P>& sum) {
    Constant total;
    const bool read =
        each_term_record(sum, [&](const ast::TermTemplate& term, const ast::TermValues& values) {
          if (term.shape.form != ast::TermForm::Constant) return true;
          double value = term.shape.float_coefficient
                             ? values.float_coefficient()
                             : static_cast<double>(values.integer_coefficient());
          if (sum.form == ast::TermSumForm::Chain) {
            const ast::BinaryNumericOp op = term.op.inner;
            if (op == ast::BinaryNumericOp::Sub)
              value = -value;
            else if (op != ast::BinaryNumericOp::Add)
              return false;
          }
          total = plus(total, Constant::known(value));
          return true;
        });
    if (!read) return std::nullopt;
    return total;
  }

  const model::Namespace& ns_;
  std::unordered_map<const void*, std::optional<Constant>> shared_;
};

// Whether `c` may be `target` once rounded as the engine folds literals.
bool may_be(const Constant& c, double target) {
  if (c.kind != Constant::Kind::Known) return c.kind == Constant::Kind::Unknown || target == 0;
  return std::fabs(c.value - target) <= 1e-9 * (1 + c.scale);
}

}  // namespace

bool constant_term_rules_out_side(const model::SimpleComparison& comparison,
                                  const model::Namespace& ns) {
  if (!std::holds_alternative<model::ComparisonShape::Scalar>(comparison.shape.node)) return false;
  ConstantReader reader(ns);
  // The reader recurses along a sum of separate scalar variables as deep as it is long.
  std::optional<Constant> difference = ast::run_guarded([&]() -> std::optional<Constant> {
    std::optional<Constant> left = reader.read(comparison.left->inner);
    if (!left) return std::nullopt;
    std::optional<Constant> right = reader.read(comparison.right->inner);
    if (!right) return std::nullopt;
    return plus(*left, negated(*right));
  });
  if (!difference) return false;
  switch (comparison.sense.inner) {
    case model::ConstraintSense::LESS_THAN_EQUAL:
      return !may_be(*difference, -1);
    case model::ConstraintSense::GREATER_THAN_EQUAL:
      return !may_be(*difference, 1);
    case model::ConstraintSense::EQUAL:
      return !may_be(*difference, -1) && !may_be(*difference, 1);
  }
  return false;
}

}  // namespace bq::constraint_detection
