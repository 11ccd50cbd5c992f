#include "values/function_to_ommx.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "ast/deep_recursion.h"
#include "numbers/number_arithmetic.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/forced_unwind.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/returned_stop.h"
#include "values/function_to_ommx_steps.h"
#include "values/sum_chain.h"

namespace bq::values {

namespace {

using detail::checked;
using detail::convert_function;
using ommx::Coefficient;

// A stop (Ctrl-C) polled while a conversion recurses is returned through its levels
// (support/returned_stop.h) and thrown by function_to_ommx. Each call of function_to_ommx opens
// a scope of its own; convert_function called outside any lets a stop unwind from where it was
// polled.
thread_local support::ReturnedStop conversion_stop;

bool conversion_stopped() { return conversion_stop.stopped(); }

// What a level converted in a stopped scope returns; the scope's entry throws instead of
// passing it on.
[[gnu::noinline, gnu::cold]] OmmxConversion stopped_conversion() {
  return std::unexpected(
      ast::ConversionError::CouldNotConvertValue{"a function", "a stopped conversion"});
}

[[gnu::noinline, gnu::cold]] OmmxConversion note_conversion_stop() {
  conversion_stop.note();
  return stopped_conversion();
}

ast::ConversionError non_constant_error() {
  return ast::ConversionError::CouldNotConvertValue{"an expression containing decision variables",
                                                    "a constant coefficient"};
}

OmmxConversion constant_from(double value) {
  auto c = Coefficient::make(value);
  if (!c) return std::unexpected(coefficient_conversion_error(c.error()));
  return ommx::Function(*c);
}

// A unary node of the converted operand `f`.
OmmxConversion apply_unary(const FunctionRepr::Unary& node, ommx::Function f) {
  if (node.op == ast::UnaryNumericOp::Neg) return ommx::negate(std::move(f));
  auto c = require_constant_coefficient(f);
  if (!c) return std::unexpected(c.error());
  if (node.op == ast::UnaryNumericOp::Abs) return constant_from(std::fabs(c->value()));
  // The float functions as numbers compute them (ceil and floor of a coefficient included).
  auto r = numbers::number_unary_op(node.op, Number::floating(c->value()));
  return constant_from(r ? r->to_f64() : std::numeric_limits<double>::quiet_NaN());
}

// Both sides reduced to coefficients, left first, and combined into one constant.
template <class Combine>
OmmxConversion constant_of_both(const ommx::Function& f, const ommx::Function& g, Combine combine) {
  auto a = require_constant_coefficient(f);
  if (!a) return std::unexpected(a.error());
  auto b = require_constant_coefficient(g);
  if (!b) return std::unexpected(b.error());
  return constant_from(combine(a->value(), b->value()));
}

// An exponent that is (within 1e-10) a whole number from 0 to 1000; the zero function is the
// exponent 0.
std::optional<std::uint32_t> small_integer_exponent(const ommx::Function& g) {
  if (g.is_zero()) return 0u;
  if (g.kind() != ommx::Function::Kind::Constant) return std::nullopt;
  const double c = g.as_constant().value();
  const double rounded = std::round(c);
  if (!(c >= 0.0) || std::fabs(c - rounded) > 1e-10 || rounded > 1000.0) return std::nullopt;
  return static_cast<std::uint32_t>(rounded);
}

// The converted operands `f` and `g` of a binary node combined by its operator.
OmmxConversion combine_non_assoc(NonAssocBinaryOp op, ommx::Function f, OmmxConversion g) {
  if (!g) return g;
  switch (op) {
    case NonAssocBinaryOp::Sub:
      return checked(ommx::subtract(std::move(f), std::move(*g)));
    case NonAssocBinaryOp::Div: {
      if (g->is_zero())
        return std::unexpected(ast::ConversionError::DivideByZero{ommx::to_string(f)});
      auto c = require_constant_coefficient(*g);
      if (!c) return std::unexpected(c.error());
      auto inverse = constant_from(1.0 / c->value());
      if (!inverse) return inverse;
      return checked(ommx::multiply(std::move(f), std::move(*inverse)));
    }
    case NonAssocBinaryOp::Rem:
      return constant_of_both(f, *g, [](double a, double b) { return std::fmod(a, b); });
    case NonAssocBinaryOp::Pow:
      if (auto n = small_integer_exponent(*g)) return ommx_function_power(std::move(f), *n);
      return constant_of_both(f, *g, [](double a, double b) { return std::pow(a, b); });
  }
  support::throw_internal_error("a binary operator of an unknown kind");
}

// What is left to do at a level of a chain nested on its trailing operands (trailing_operand)
// once that operand is converted: a binary node's operator with its converted left operand, or
// a sum's addition of its last term to the sum of the others.
struct TrailingLevel {
  std::optional<NonAssocBinaryOp> op;  // none for a sum
  ommx::Function before;
};

const FunctionRepr* trailing_operand(const FunctionRepr& f);
OmmxConversion apply_trailing_chain(std::vector<TrailingLevel> levels, const FunctionRepr* at);

// A binary node of the converted left operand `f`: the right one converted, then combined.
OmmxConversion apply_non_assoc(const FunctionRepr::NonAssocBinary& node, ommx::Function f) {
  if (trailing_operand(*node.rhs) == nullptr)
    return combine_non_assoc(node.op, std::move(f), convert_function(*node.rhs));
  std::vector<TrailingLevel> levels;
  levels.push_back({node.op, std::move(f)});
  return apply_trailing_chain(std::move(levels), node.rhs.get());
}

OmmxConversion convert_min_max(const FunctionRepr::AssocOp& node) {
  double extreme = 0.0;
  for (std::size_t i = 0; i < node.terms.size(); ++i) {
    auto f = convert_function(node.terms[i]);
    if (!f) return f;
    auto c = require_constant_coefficient(*f);
    if (!c) return std::unexpected(c.error());
    if (i == 0)
      extreme = c->value();
    else if (node.op == AssocBinaryOp::Min)
      extreme = std::min(extreme, c->value());
    else
      extreme = std::max(extreme, c->value());
  }
  return constant_from(extreme);
}

bool is_square(const FunctionRepr::AssocOp& node) {
  return node.terms.size() == 2 && function_repr_eq(node.terms[0], node.terms[1]);
}

// A product (not a square) of the converted first factor `first`: the others converted in turn
// and multiplied.
OmmxConversion apply_product(const FunctionRepr::AssocOp& node, ommx::Function first) {
  const auto& terms = node.terms;
  OmmxConversion product = std::move(first);
  for (std::size_t i = 1; product && i < terms.size(); ++i) {
    auto g = convert_function(terms[i]);
    if (!g) return g;
    product = checked(ommx::multiply(std::move(*product), std::move(*g)));
  }
  return product;
}

OmmxConversion convert_sum_term(const FunctionRepr::Sum& node, const SumTerm& term) {
  if (term.shape == SumTerm::Shape::Other) return convert_function(other_sum_term(node, term));
  return convert_function(simple_term_function(term));
}

OmmxConversion convert_product(const FunctionRepr::AssocOp& node) {
  if (is_square(node)) {
    // A square converts its factor once.
    auto f = convert_function(node.terms[0]);
    if (!f) return f;
    return checked(ommx::multiply(*f, *f));
  }
  auto first = convert_function(node.terms.front());
  if (!first) return first;
  return apply_product(node, std::move(*first));
}

// A sum of the converted first term `first` (the general expansion): the others converted in
// turn and added.
OmmxConversion apply_sum(const FunctionRepr::Sum& node, ommx::Function first) {
  OmmxConversion sum = std::move(first);
  for (std::size_t i = 1; sum && i < node.terms.size(); ++i) {
    auto g = convert_sum_term(node, node.terms[i]);
    if (!g) return g;
    sum = checked(ommx::add(std::move(*sum), std::move(*g)));
  }
  return sum;
}

OmmxConversion convert_sum(const FunctionRepr::Sum& node) {
  auto direct = detail::convert_simple_sum(node);
  if (!direct) return std::unexpected(std::move(direct.error()));
  if (*direct) return std::move(**direct);
  auto first = convert_sum_term(node, node.terms.front());
  if (!first) return first;
  return apply_sum(node, std::move(*first));
}

// The operand a node's conversion starts from, when the node converts that operand first and
// then the rest of itself from its value: a unary node's operand, a binary node's left operand,
// a product's first factor, and a sum's first term when the sum is of the general expansion (a
// first term that the direct build refuses at once). Null otherwise.
const FunctionRepr* leading_operand(const FunctionRepr& f) {
  switch (f.kind()) {
    case FunctionRepr::Kind::Unary:
      return f.unary_node().operand.get();
    case FunctionRepr::Kind::NonAssocBinary:
      return f.non_assoc_node().lhs.get();
    case FunctionRepr::Kind::AssocOp: {
      const auto& node = f.assoc_op();
      return node.op == AssocBinaryOp::Mul && !is_square(node) ? &node.terms.front() : nullptr;
    }
    case FunctionRepr::Kind::Sum: {
      const auto& node = f.sum_node();
      if (node.terms.front().shape != SumTerm::Shape::Other) return nullptr;
      const FunctionRepr& first = other_sum_term(node, node.terms.front());
      const bool refused = first.kind() == FunctionRepr::Kind::Unary ||
                           first.kind() == FunctionRepr::Kind::NonAssocBinary ||
                           first.kind() == FunctionRepr::Kind::Sum ||
                           (first.kind() == FunctionRepr::Kind::AssocOp &&
                            first.assoc_op().op == AssocBinaryOp::Mul &&
                            first.assoc_op().terms.front().kind() != FunctionRepr::Kind::DecVar &&
                            !first.assoc_op().terms.front().is_constant());
      return refused ? &first : nullptr;
    }
    case FunctionRepr::Kind::DecVar:
    case FunctionRepr::Kind::Constant:
      break;
  }
  return nullptr;
}

// The rest of `f` from its converted leading operand.
OmmxConversion apply_level(const FunctionRepr& f, ommx::Function leading) {
  switch (f.kind()) {
    case FunctionRepr::Kind::Unary:
      return apply_unary(f.unary_node(), std::move(leading));
    case FunctionRepr::Kind::NonAssocBinary:
      return apply_non_assoc(f.non_assoc_node(), std::move(leading));
    case FunctionRepr::Kind::AssocOp:
      return apply_product(f.assoc_op(), std::move(leading));
    case FunctionRepr::Kind::Sum:
      return apply_sum(f.sum_node(), std::move(leading));
    case FunctionRepr::Kind::DecVar:
    case FunctionRepr::Kind::Constant:
      break;
  }
  support::throw_internal_error("a function without a leading operand");
}

// A function nested on its leading operands (`e = e - t`, `e = -(e + t)`, `e = (e + t) * 1.0`
// in a loop nest once per term) converted in a loop, innermost first, each level as its own
// conversion would: the recursion would go as deep as the loop ran.
OmmxConversion convert_leading_chain(const FunctionRepr& f) {
  std::vector<const FunctionRepr*> levels{&f};
  while (const FunctionRepr* inner = leading_operand(*levels.back())) levels.push_back(inner);
  OmmxConversion value = convert_function(*levels.back());
  for (std::size_t k = levels.size() - 1; value && k-- > 0;) {
    // Polled at every level: a level's operation takes the whole function below it, and a
    // chain nested in turn with others is many short chains, each too short for a countdown.
    support::poll_interrupt();
    value = apply_level(*levels[k], std::move(*value));
  }
  return value;
}

// Whether `f` nests on its leading operand twice or more.
bool leads_a_chain(const FunctionRepr& f) {
  const FunctionRepr* inner = leading_operand(f);
  return inner != nullptr && leading_operand(*inner) != nullptr;
}

// The first term of a sum when it is of the general expansion's shape (Other), else null.
const FunctionRepr* other_first_term(const FunctionRepr& f) {
  if (f.kind() != FunctionRepr::Kind::Sum) return nullptr;
  const auto& node = f.sum_node();
  if (node.terms.front().shape != SumTerm::Shape::Other) return nullptr;
  return &other_sum_term(node, node.terms.front());
}

// The last factor of a product (not a square) when it is a sum, else null.
const FunctionRepr* summed_last_factor(const FunctionRepr& f) {
  if (f.kind() != FunctionRepr::Kind::AssocOp) return nullptr;
  const auto& node = f.assoc_op();
  if (node.op != AssocBinaryOp::Mul || is_square(node) || node.terms.size() < 2) return nullptr;
  const FunctionRepr& last = node.terms.back();
  return last.kind() == FunctionRepr::Kind::Sum ? &last : nullptr;
}

// Whether `f` is a product whose last factor is a sum whose first term is such a product again:
// `e = 1.0 * (e + t)` in a loop nests so once per term.
bool nests_through_sums(const FunctionRepr& f) {
  if (leads_a_chain(f)) return false;
  const FunctionRepr* sum = summed_last_factor(f);
  const FunctionRepr* first = sum == nullptr ? nullptr : other_first_term(*sum);
  return first != nullptr && summed_last_factor(*first) != nullptr;
}

// A product nested through the first terms of sums in its last factors (nests_through_sums),
// converted in a loop in the recursion's order: from the top down, each product's factors but the
// last (multiplied in turn) and each sum's direct build (refused, or the nesting ends there); the
// innermost part; then from the innermost out, each product's last multiplication and each sum's
// other terms. The recursion would go as deep as the loop ran, and a stop would unwind every
// level of it.
OmmxConversion convert_product_sum_chain(const FunctionRepr& f) {
  struct Level {
    const FunctionRepr* node;
    ommx::Function prefix;  // a product's factors but the last, multiplied
  };
  std::vector<Level> levels;
  support::InterruptCountdown countdown;
  const FunctionRepr* at = &f;
  OmmxConversion value;
  for (;;) {
    countdown.tick();
    if (at != &f && (leads_a_chain(*at) || (at->kind() != FunctionRepr::Kind::Sum &&
                                            summed_last_factor(*at) == nullptr))) {
      value = convert_function(*at);
      break;
    }
    if (at->kind() == FunctionRepr::Kind::Sum) {
      const FunctionRepr::Sum& node = at->sum_node();
      auto direct = detail::convert_simple_sum(node);
      if (!direct) return std::unexpected(std::move(direct.error()));
      if (*direct) {
        value = std::move(**direct);
        break;
      }
      const FunctionRepr* first = other_first_term(*at);
      if (first == nullptr) {
        value = convert_sum_term(node, node.terms.front());
        if (value) value = apply_sum(node, std::move(*value));
        break;
      }
      levels.push_back({at, ommx::Function()});
      at = first;
      continue;
    }
    const auto& terms = at->assoc_op().terms;
    OmmxConversion prefix = convert_function(terms.front());
    for (std::size_t i = 1; prefix && i + 1 < terms.size(); ++i) {
      auto g = convert_function(terms[i]);
      if (!g) return g;
      prefix = checked(ommx::multiply(std::move(*prefix), std::move(*g)));
    }
    if (!prefix) return prefix;
    levels.push_back({at, std::move(*prefix)});
    at = &terms.back();
  }
  for (std::size_t k = levels.size(); value && k-- > 0;) {
    support::poll_interrupt();  // a level's operation takes the whole function below it
    const FunctionRepr& node = *levels[k].node;
    if (node.kind() == FunctionRepr::Kind::Sum)
      value = apply_sum(node.sum_node(), std::move(*value));
    else
      value = checked(ommx::multiply(std::move(levels[k].prefix), std::move(*value)));
  }
  return value;
}

// The operand a node's conversion converts last, as a whole, and then combines with what it
// converted before: a binary node's right operand (its left one converted first by whichever
// road, in the same order), and the last term of a sum of the general expansion when it is of
// the Other shape and follows other terms (not a sum that leads a chain: convert_leading_chain
// takes it). Null otherwise.
const FunctionRepr* trailing_operand(const FunctionRepr& f) {
  if (f.kind() == FunctionRepr::Kind::NonAssocBinary) return f.non_assoc_node().rhs.get();
  if (f.kind() != FunctionRepr::Kind::Sum || leads_a_chain(f)) return nullptr;
  const FunctionRepr::Sum& node = f.sum_node();
  if (node.terms.size() < 2 || node.terms.back().shape != SumTerm::Shape::Other) return nullptr;
  return &other_sum_term(node, node.terms.back());
}

// Whether `f` nests on its trailing operand twice or more.
bool nests_on_trailing(const FunctionRepr& f) {
  const FunctionRepr* inner = trailing_operand(f);
  return inner != nullptr && trailing_operand(*inner) != nullptr;
}

// A level's conversion up to its trailing operand, which it gives, the level pushed; null when
// it ends there, with `value` its conversion (a sum built directly) or the failure that ends it.
const FunctionRepr* descend(const FunctionRepr& at, std::vector<TrailingLevel>& levels,
                            OmmxConversion& value) {
  if (at.kind() == FunctionRepr::Kind::NonAssocBinary) {
    const FunctionRepr::NonAssocBinary& node = at.non_assoc_node();
    auto lhs = convert_function(*node.lhs);
    if (!lhs) {
      value = std::move(lhs);
      return nullptr;
    }
    levels.push_back({node.op, std::move(*lhs)});
    return node.rhs.get();
  }
  const FunctionRepr::Sum& node = at.sum_node();
  auto direct = detail::convert_simple_sum(node);
  if (!direct || *direct) {
    value = direct ? OmmxConversion(std::move(**direct))
                   : OmmxConversion(std::unexpected(std::move(direct.error())));
    return nullptr;
  }
  OmmxConversion sum = convert_sum_term(node, node.terms.front());
  for (std::size_t i = 1; sum && i + 1 < node.terms.size(); ++i) {
    auto g = convert_sum_term(node, node.terms[i]);
    if (!g) {
      sum = std::move(g);
      break;
    }
    sum = checked(ommx::add(std::move(*sum), std::move(*g)));
  }
  if (!sum) {
    value = std::move(sum);
    return nullptr;
  }
  levels.push_back({std::nullopt, std::move(*sum)});
  return &other_sum_term(node, node.terms.back());
}

// A chain nested on its trailing operands (`e = t - e` in a loop, or sums and differences in
// turn, `e = t + e` and `e = c - e`), of the `levels` already begun above `at`, converted in a
// loop in the recursion's order: from the top down, each level up to its trailing operand; the
// innermost part; then from the innermost out, each level's operator or last addition. The
// recursion would go as deep as the loop ran, and a stop would unwind every level of it.
OmmxConversion apply_trailing_chain(std::vector<TrailingLevel> levels, const FunctionRepr* at) {
  // Stopped by Ctrl-C, the converted operands die on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(levels);
  support::InterruptCountdown countdown;
  OmmxConversion value;
  for (;;) {
    countdown.tick();
    if (trailing_operand(*at) == nullptr) {
      value = convert_function(*at);
      break;
    }
    at = descend(*at, levels, value);
    if (at == nullptr) break;
  }
  for (std::size_t k = levels.size(); value && k-- > 0;) {
    support::poll_interrupt();  // a level's operation takes the whole function below it
    TrailingLevel& level = levels[k];
    if (level.op)
      value = combine_non_assoc(*level.op, std::move(level.before), std::move(value));
    else
      value = checked(ommx::add(std::move(level.before), std::move(*value)));
  }
  if (conversion_stopped()) conversion_stop.release(levels);
  return value;
}

// A function nested through operands of several kinds in turn (a chain written on both sides,
// negated and scaled among its sums: the leading, trailing and product chains above would hand
// it to each other, a recursion per turn) converted with a stack of its own, node by node in the
// recursion's order: each node's operands from the first, combined as its own conversion
// combines them (a sum built directly when it can be, its terms added in turn otherwise; a
// product's factors multiplied in turn, a square's once; a binary node's operands by its
// operator). A stop unwinds one frame.
struct ConversionFrame {
  const FunctionRepr* f;
  std::size_t stage = 0;  // the operands converted
  ommx::Function before;  // what the operands converted so far make
};

// Folds `value`, the conversion of the frame's operand `frame.stage - 1`, into what the operands
// before it make, with `combine`: true once the frame is done (the last of its `operands` folded
// in, the whole in `value`) or failed (the failure in `value`).
template <class Combine>
bool fold_operand(ConversionFrame& frame, OmmxConversion& value, std::size_t operands,
                  Combine combine) {
  if (!value) return true;
  if (frame.stage == 1) {
    frame.before = std::move(*value);
  } else {
    value = checked(combine(std::move(frame.before), std::move(*value)));
    if (!value) return true;
    frame.before = std::move(*value);
  }
  if (frame.stage != operands) return false;
  value = std::move(frame.before);
  return true;
}

// The frame's next operand to convert, its conversion to come back in `value`; null once the
// frame's own conversion is in `value`.
const FunctionRepr* advance_frame(ConversionFrame& frame, OmmxConversion& value) {
  const FunctionRepr& f = *frame.f;
  switch (f.kind()) {
    case FunctionRepr::Kind::DecVar:
      value = ommx::Function::variable(f.dec_var_id());
      return nullptr;
    case FunctionRepr::Kind::Constant:
      value = detail::convert_constant(f.number());
      return nullptr;
    case FunctionRepr::Kind::Unary:
      if (frame.stage++ == 0) return f.unary_node().operand.get();
      if (value) value = apply_unary(f.unary_node(), std::move(*value));
      return nullptr;
    case FunctionRepr::Kind::NonAssocBinary: {
      const FunctionRepr::NonAssocBinary& node = f.non_assoc_node();
      if (frame.stage == 0) {
        frame.stage = 1;
        return node.lhs.get();
      }
      if (frame.stage == 1) {
        if (!value) return nullptr;
        frame.before = std::move(*value);
        frame.stage = 2;
        return node.rhs.get();
      }
      value = combine_non_assoc(node.op, std::move(frame.before), std::move(value));
      return nullptr;
    }
    case FunctionRepr::Kind::AssocOp: {
      const FunctionRepr::AssocOp& node = f.assoc_op();
      if (node.op != AssocBinaryOp::Mul) {
        value = convert_min_max(node);
        return nullptr;
      }
      if (frame.stage == 0) {
        frame.stage = 1;
        return &node.terms.front();
      }
      if (!value) return nullptr;
      if (is_square(node)) {
        value = checked(ommx::multiply(*value, *value));
        return nullptr;
      }
      const auto multiply = [](ommx::Function a, ommx::Function b) {
        return ommx::multiply(std::move(a), std::move(b));
      };
      if (fold_operand(frame, value, node.terms.size(), multiply)) return nullptr;
      return &node.terms[frame.stage++];
    }
    case FunctionRepr::Kind::Sum: {
      const FunctionRepr::Sum& node = f.sum_node();
      if (frame.stage == 0) {
        auto direct = detail::convert_simple_sum(node);
        if (!direct) {
          value = std::unexpected(std::move(direct.error()));
          return nullptr;
        }
        if (*direct) {
          value = std::move(**direct);
          return nullptr;
        }
      }
      for (;;) {
        if (frame.stage > 0) {  // `value` is the conversion of the term before
          const auto add = [](ommx::Function a, ommx::Function b) {
            return ommx::add(std::move(a), std::move(b));
          };
          if (fold_operand(frame, value, node.terms.size(), add)) return nullptr;
        }
        const SumTerm& term = node.terms[frame.stage++];
        if (term.shape == SumTerm::Shape::Other) return &other_sum_term(node, term);
        value = convert_sum_term(node, term);  // a simple term: no nesting
      }
    }
  }
  support::throw_internal_error("a function of an unknown kind");
}

OmmxConversion convert_with_stack(const FunctionRepr& root) {
  std::vector<ConversionFrame> frames;
  // Stopped by Ctrl-C, the converted operands die on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(frames);
  support::InterruptCountdown countdown;
  frames.push_back({&root, 0, ommx::Function()});
  OmmxConversion value = ommx::Function();
  for (;;) {
    countdown.tick();
    if (const FunctionRepr* operand = advance_frame(frames.back(), value)) {
      frames.push_back({operand, 0, ommx::Function()});
      continue;
    }
    frames.pop_back();
    if (frames.empty()) return value;
  }
}

}  // namespace

namespace detail {

OmmxConversion convert_constant(Number n) {
  if (converts_to_zero(n)) return ommx::Function();
  return constant_from(n.to_f64());
}

namespace {

OmmxConversion convert_one_level(const FunctionRepr& f) {
  ast::RecursionStep step;
  if ((leads_a_chain(f) || nests_through_sums(f) || nests_on_trailing(f)) &&
      support::fast_road(support::FastRoad::kTurningSpines))
    return convert_with_stack(f);
  if (leads_a_chain(f)) return convert_leading_chain(f);
  if (nests_through_sums(f)) return convert_product_sum_chain(f);
  if (nests_on_trailing(f)) return apply_trailing_chain({}, &f);
  switch (f.kind()) {
    case FunctionRepr::Kind::DecVar:
      return ommx::Function::variable(f.dec_var_id());
    case FunctionRepr::Kind::Constant:
      return convert_constant(f.number());
    case FunctionRepr::Kind::Unary: {
      auto operand = convert_function(*f.unary_node().operand);
      if (!operand) return operand;
      return apply_unary(f.unary_node(), std::move(*operand));
    }
    case FunctionRepr::Kind::NonAssocBinary: {
      auto lhs = convert_function(*f.non_assoc_node().lhs);
      if (!lhs) return lhs;
      return apply_non_assoc(f.non_assoc_node(), std::move(*lhs));
    }
    case FunctionRepr::Kind::AssocOp: {
      const auto& node = f.assoc_op();
      support::check_invariant(!node.terms.empty(), "AssocOp term list must be non-empty");
      if (node.op == AssocBinaryOp::Mul) return convert_product(node);
      return convert_min_max(node);
    }
    case FunctionRepr::Kind::Sum:
      return convert_sum(f.sum_node());
  }
  support::throw_internal_error("a function of an unknown kind");
}

}  // namespace

OmmxConversion convert_function(const FunctionRepr& f) {
  if (!conversion_stop.open()) [[unlikely]]
    return convert_one_level(f);
  if (conversion_stop.stopped()) [[unlikely]]
    return stopped_conversion();
  try {
    return convert_one_level(f);
  } catch (const support::Interrupted&) {
    return note_conversion_stop();
  }
}

}  // namespace detail

OmmxConversion function_to_ommx(const FunctionRepr& f) {
  const support::OpenStopScope scope(conversion_stop);
  std::optional<OmmxConversion> converted;
  try {
    // The tree is only read, so a conversion abandoned for the large stack can run again.
    converted.emplace(ast::run_guarded([&] { return convert_function(f); }));
  } catch (...) {
    support::rethrow_forced_unwind();
    // Whatever failed after a stop was noted, the stop is what the caller hears of.
    if (conversion_stopped()) throw support::Interrupted{};
    throw;
  }
  if (conversion_stopped()) throw support::Interrupted{};
  return std::move(*converted);
}

namespace {
// Whether dropping `f` frees its blocks in a few steps whatever its size: a leaf, or a sum of
// records alone (one block of records, no functions among them).
bool frees_in_one_block(const FunctionRepr& f) {
  if (f.kind() == FunctionRepr::Kind::DecVar || f.kind() == FunctionRepr::Kind::Constant)
    return true;
  if (f.kind() != FunctionRepr::Kind::Sum) return false;
  const auto& others = f.sum_node().others;
  return !others || others->empty();
}

// Frees the blocks of records of the sums among the first few nodes of `f` (a sum, or one
// wrapped in a few operators: `(x + y) / 2 + z`), leaving their other terms; a sum so emptied
// is only dropped.
void free_sum_records(FunctionRepr& f) {
  constexpr int kNodesLooked = 16;
  FunctionRepr* pending[kNodesLooked];
  int count = 0;
  pending[count++] = &f;
  for (int looked = 0; count > 0 && looked < kNodesLooked; ++looked) {
    FunctionRepr::Node& node = pending[--count]->node();
    const auto push = [&](const std::unique_ptr<FunctionRepr>& child) {
      if (child && count < kNodesLooked) pending[count++] = child.get();
    };
    if (auto* sum = std::get_if<FunctionRepr::Sum>(&node)) {
      std::vector<FunctionRepr::SumTerm>().swap(sum->terms);
      if (sum->others)
        for (FunctionRepr& other : *sum->others)
          if (count < kNodesLooked) pending[count++] = &other;
    } else if (auto* unary = std::get_if<FunctionRepr::Unary>(&node)) {
      push(unary->operand);
    } else if (auto* binary = std::get_if<FunctionRepr::NonAssocBinary>(&node)) {
      push(binary->rhs);
      push(binary->lhs);
    }
  }
}
}  // namespace

// A sum of a million records holds them in one block, freed here at once: the conversion's
// output (and its message) then reuse its room, where a free left to another thread has the
// heap take fresh memory for them.
OmmxConversion function_to_ommx(FunctionRepr&& f) {
  const auto started = std::chrono::steady_clock::now();
  FunctionRepr owned(std::move(f));  // released when the conversion is done
  if (frees_in_one_block(owned)) return function_to_ommx(owned);
  // Stopped by Ctrl-C, a function of millions of nodes dies on another thread; so does one whose
  // conversion took long, as its free takes about as long again, after the last poll.
  const support::ReleaseInBackgroundWhenLong released(started, owned);
  OmmxConversion converted = function_to_ommx(owned);
  free_sum_records(owned);
  return converted;
}

std::expected<Coefficient, ast::ConversionError> require_constant_coefficient(
    const ommx::Function& f) {
  switch (f.kind()) {
    case ommx::Function::Kind::Zero:
      return std::unexpected(ast::ConversionError::CouldNotConvertValue{"the constant zero",
                                                                        "a non-zero coefficient"});
    case ommx::Function::Kind::Constant:
      return f.as_constant();
    case ommx::Function::Kind::Linear:
    case ommx::Function::Kind::Quadratic:
    case ommx::Function::Kind::Polynomial:
      break;
  }
  return std::unexpected(non_constant_error());
}

OmmxConversion ommx_function_power(ommx::Function f, std::uint32_t n) {
  if (n == 0) return ommx::Function(Coefficient::one());
  if (n == 1) return f;
  if (n % 2 == 1) {
    auto rest = ommx_function_power(f, n - 1);
    if (!rest) return rest;
    return checked(ommx::multiply(f, *rest));
  }
  auto half = ommx_function_power(std::move(f), n / 2);
  if (!half) return half;
  return checked(ommx::multiply(*half, *half));
}

ast::ConversionError coefficient_conversion_error(ommx::CoefficientError error) {
  switch (error) {
    case ommx::CoefficientError::Nan:
      return ast::conversion_error_from_coefficient_error(ast::CoefficientError::NaN);
    case ommx::CoefficientError::Infinite:
      return ast::conversion_error_from_coefficient_error(ast::CoefficientError::Infinite);
    case ommx::CoefficientError::Zero:
      break;
  }
  return ast::conversion_error_from_coefficient_error(ast::CoefficientError::Zero);
}

}  // namespace bq::values
