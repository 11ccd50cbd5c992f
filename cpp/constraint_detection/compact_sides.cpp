#include "constraint_detection/compact_sides.h"

#include <deque>
#include <map>
#include <string>
#include <vector>
#include <utility>

#include "ast/term_sum.h"
#include "ast/term_sum_builder.h"
#include "egraph/engine_call.h"
#include "egraph/leaf_terms.h"
#include "egraph/tree/to_bq_expr.h"
#include "constraint_detection/term_records_walk.h"
#include "model/namespace.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::constraint_detection {

namespace {

using TypedSum = ast::TermSumNode<ast::TypedPhase>;

// Whether a term, converted as the loading converts it, is what the sum descriptions take as
// an operand: a global or an element of one, of a dynamic scalar type; and whether binary.
struct Operand {
  bool variable = false;
  bool binary = false;
};

Operand operand_kind(const ast::TypedExpr& term, const egraph::PlainConversionEnv& env) {
  egraph::PlainTypingFacts facts;  // its own: the check leaves nothing in the run's facts
  const DetExpr e = egraph::expression_to_bq_expr(term, env, facts);
  const DetExpr* base = &e;
  if (const auto* sub = std::get_if<DetExpr::Subscript>(&e.node)) base = &*sub->base;
  if (!std::holds_alternative<DetExpr::FVar>(base->node)) return {};
  std::optional<std::size_t> fact = facts.find(e);
  if (!fact) return {};
  using Scalar = egraph::BQType<egraph::PlainExtension>::Scalar;
  const auto* scalar = std::get_if<Scalar>(&facts[*fact].engine_type.node);
  if (scalar == nullptr || scalar->mode != ast::Stage::Dynamic) return {};
  return {true, scalar->kind == ast::ScalarKind::Binary};
}

// Every record added, none subtracted, each an element alone (no coefficient, no product).
bool plain_additions(const TypedSum& sum) {
  return each_term_record(sum, [](const ast::TermTemplate& t, const ast::TermValues&) {
    return t.op.inner == ast::BinaryNumericOp::Add && t.shape.form == ast::TermForm::Element;
  });
}

using TypedNode = ast::TypedExpr;

// A literal 0, where Python's sum() starts: it adds nothing.
bool is_zero_literal(const TypedNode& e) {
  const auto* literal = e.get_if<TypedNode::Literal>();
  if (literal == nullptr) return false;
  using Value = ast::LiteralValue<ast::TypedPhase>;
  if (const auto* i = std::get_if<Value::Integer>(&literal->literal.inner.node))
    return i->value.inner == 0;
  if (const auto* f = std::get_if<Value::Float>(&literal->literal.inner.node))
    return f->value.inner == 0.0;
  return false;
}

// The operands of a tree of additions, left to right; none when an operand is itself a
// compact sum (the tree is then not one this reads whole) but a compact tree, read as the
// additions it stands for (held in `expanded`).
std::optional<std::vector<const TypedNode*>> addition_operands(const TypedNode& root,
                                                               std::deque<TypedNode>& expanded) {
  std::vector<const TypedNode*> out;
  std::vector<const TypedNode*> pending{&root};
  support::InterruptCountdown countdown;
  while (!pending.empty()) {
    countdown.tick();
    const TypedNode* node = pending.back();
    pending.pop_back();
    const auto* bin = node->get_if<TypedNode::OverloadedBinaryNumeric>();
    if (bin != nullptr && bin->operator_.inner == ast::BinaryNumericOp::Add) {
      pending.push_back(&bin->rhs->inner);
      pending.push_back(&bin->lhs->inner);
    } else if (const auto* sum = node->get_if<TypedNode::TermSum>()) {
      if (sum->sum->form != ast::TermSumForm::Tree) return std::nullopt;
      pending.push_back(&expanded.emplace_back(ast::expanded_term_sum_root<ast::TypedPhase>(*sum)));
    } else if (!is_zero_literal(*node)) {
      out.push_back(node);
    }
  }
  return out;
}

// What makes two operands of one type: the same name, or the same name with as many integer
// or string literal subscripts (a key of a variable, which typing checked). None for anything
// else (checked on its own).
std::optional<std::pair<support::Symbol, std::size_t>> operand_class(const TypedNode& e) {
  if (const auto* name = e.get_if<TypedNode::FVar>()) return std::pair{name->name, std::size_t{0}};
  const auto* sub = e.get_if<TypedNode::Subscript>();
  if (sub == nullptr) return std::nullopt;
  const auto* name = sub->body->inner.get_if<TypedNode::FVar>();
  if (name == nullptr) return std::nullopt;
  using Value = ast::LiteralValue<ast::TypedPhase>;
  for (const auto& s : sub->subscripts.inner) {
    const auto* literal = s->inner.get_if<TypedNode::Literal>();
    if (literal == nullptr ||
        !(std::holds_alternative<Value::Integer>(literal->literal.inner.node) ||
          std::holds_alternative<Value::String>(literal->literal.inner.node)))
      return std::nullopt;
  }
  return std::pair{name->name, sub->subscripts.inner.size()};
}

// The kinds of a side's operands, each class of them (operand_class) converted once: the
// conversion writes the variable's type, as long as its keys.
class OperandKinds {
 public:
  explicit OperandKinds(const egraph::PlainConversionEnv& env) : env_(env) {}

  Operand of(const TypedNode& e) {
    std::optional<std::pair<support::Symbol, std::size_t>> key = operand_class(e);
    if (auto it = key ? known_.find(*key) : known_.end(); it != known_.end()) return it->second;
    const Operand kind = operand_kind(e, env_);
    if (key) known_.emplace(*key, kind);
    return kind;
  }

 private:
  const egraph::PlainConversionEnv& env_;
  std::map<std::pair<support::Symbol, std::size_t>, Operand> known_;
};

// Whether every operand of a tree of additions is a variable, and whether all are binary.
std::optional<Operand> plain_sum_operands(const TypedNode& root,
                                          const egraph::PlainConversionEnv& env) {
  std::deque<TypedNode> expanded;
  std::optional<std::vector<const TypedNode*>> operands = addition_operands(root, expanded);
  if (!operands || operands->size() < ast::kMinTermSumLength) return std::nullopt;
  OperandKinds kinds(env);
  Operand all{true, true};
  support::InterruptCountdown countdown;
  for (const TypedNode* e : *operands) {
    countdown.tick();
    const Operand kind = kinds.of(*e);
    if (!kind.variable) return std::nullopt;
    all.binary = all.binary && kind.binary;
  }
  return all;
}

// A compact chain of additions of variables without coefficients (from a literal 0 too, as
// Python's sum() writes it), or a compact `bq.sum` of a list of such variables.
std::optional<Operand> compact_sum_operands(const TypedSum& sum,
                                            const egraph::PlainConversionEnv& env) {
  if (!sum.typed || !plain_additions(sum)) return std::nullopt;
  Operand all{true, true};
  switch (sum.form) {
    case ast::TermSumForm::Chain:
      if (!sum.base) return std::nullopt;
      if (!is_zero_literal((*sum.base)->inner)) all = operand_kind((*sum.base)->inner, env);
      break;
    case ast::TermSumForm::List:
      if (sum.fold_op.inner != ast::OverloadedFoldOp::Sum) return std::nullopt;
      break;
    case ast::TermSumForm::RightChain:
    case ast::TermSumForm::WrappedChain:
    case ast::TermSumForm::Tree:
      support::throw_internal_error("a chain on the right or wrapped read as a compact side");
  }
  if (!all.variable) return std::nullopt;
  OperandKinds kinds(env);
  support::InterruptCountdown countdown;
  for (const ast::TypedTermParts::Term& term : sum.typed->terms) {
    countdown.tick();
    const Operand kind = kinds.of(term.term->inner);
    if (!kind.variable) return std::nullopt;
    all.binary = all.binary && kind.binary;
  }
  return all;
}

// A literal 0 standing alone as a term, which a tree of additions skips.
bool zero_constant_term(const ast::TermTemplate& t, const ast::TermValues& values) {
  if (t.shape.form != ast::TermForm::Constant) return false;
  return t.shape.float_coefficient ? values.float_coefficient() == 0.0
                                   : values.integer_coefficient() == 0;
}

// A compact chain on the right, tn + (... + (t1 + base)), read as plain_sum_operands reads the
// tree it stands for, from its records: every record added and an element alone (or a literal
// 0, skipped), and the base's operands; none as soon as a record is anything else (its node is
// then an operand that is no variable). The operands' kinds do not depend on their order.
std::optional<Operand> right_chain_operands(const TypedSum& sum,
                                            const egraph::PlainConversionEnv& env) {
  std::size_t elements = 0;
  const bool plain =
      each_term_record(sum, [&](const ast::TermTemplate& t, const ast::TermValues& values) {
        if (t.op.inner != ast::BinaryNumericOp::Add) return false;
        if (t.shape.form == ast::TermForm::Element) {
          ++elements;
          return true;
        }
        return zero_constant_term(t, values);
      });
  if (!plain) return std::nullopt;
  std::vector<const TypedNode*> base;
  std::deque<TypedNode> expanded;
  if (sum.base) {
    std::optional<std::vector<const TypedNode*>> operands =
        addition_operands((*sum.base)->inner, expanded);
    if (!operands) return std::nullopt;
    base = std::move(*operands);
  }
  if (elements + base.size() < ast::kMinTermSumLength) return std::nullopt;
  OperandKinds kinds(env);
  Operand all{true, true};
  support::InterruptCountdown countdown;
  auto take = [&](const TypedNode& e) {
    countdown.tick();
    const Operand kind = kinds.of(e);
    all.binary = all.binary && kind.binary;
    return kind.variable;
  };
  for (const TypedNode* e : base)
    if (!take(*e)) return std::nullopt;
  for (const ast::TypedTermParts::Term& term : sum.typed->terms) {
    if (term.term->inner.get_if<TypedNode::Literal>() != nullptr) continue;  // a literal 0
    if (!take(term.term->inner)) return std::nullopt;
  }
  return all;
}

}  // namespace

std::optional<CompactSides::Leaf> CompactSides::leaf_for(const ast::ExprRef<ast::TypedPhase>& side,
                                                         const egraph::PlainConversionEnv& env,
                                                         std::uint64_t n, int side_index) {
  const auto* node = side->inner.get_if<ast::TypedExpr::TermSum>();
  std::optional<Operand> operands;
  if (node == nullptr) {
    operands = plain_sum_operands(side->inner, env);
  } else if (node->sum->form == ast::TermSumForm::WrappedChain ||
             node->sum->form == ast::TermSumForm::Tree) {
    operands = plain_sum_operands(ast::expand_term_sum(*side)->inner, env);
  } else if (node->sum->form == ast::TermSumForm::RightChain) {
    operands = node->sum->typed ? right_chain_operands(*node->sum, env)
                                : plain_sum_operands(ast::expand_term_sum(*side)->inner, env);
  } else {
    operands = compact_sum_operands(*node->sum, env);
  }
  if (!operands) return std::nullopt;
  const bool all_binary = operands->binary;

  std::string text =
      "sum-of-constraint-" + std::to_string(n) + "-side-" + std::to_string(side_index);
  while (ns_->contains(support::Symbol::intern(text))) text += "'";
  const support::Symbol name = support::Symbol::intern(text);
  sides_.insert_or_assign(name, side);
  return Leaf{DetExpr{DetExpr::FVar{name}},
              egraph::engine_call("VarsVar", egraph::symbol_to_egraph_literal(name),
                                  eqsat::call("NilExprs")),
              all_binary};
}

const ast::ExprRef<ast::TypedPhase>* CompactSides::side_of(support::Symbol name) const {
  auto it = sides_.find(name);
  return it == sides_.end() ? nullptr : &it->second;
}

}  // namespace bq::constraint_detection
