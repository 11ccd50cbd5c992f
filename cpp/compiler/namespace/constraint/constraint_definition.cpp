/*
 * Makes constraint definitions, compares them, and turns them into text for messages and debug
 * output. A user's constraint is either copied whole or, when it is a plain scalar row, held
 * through the problem's shared cell. `user_constraint` hides that difference, so comparison and
 * printing work on the constraint itself and treat whatever is left as derived. `UserDefinitions`
 * packs row definitions into blocks and hands out pointers into them, which stay valid because a
 * block is replaced, not grown, once it is full.
 */
#include "compiler/namespace/constraint/constraint_definition.h"

#include <algorithm>
#include <utility>

#include "support/debug_writer.h"

namespace bq::compiler {

namespace {

// Two comparisons of equal senses and sides (source locations aside).
bool same_comparison(model::ConstraintSense sense_a, const typing::ExprRef& left_a,
                     const typing::ExprRef& right_a, model::ConstraintSense sense_b,
                     const typing::ExprRef& left_b, const typing::ExprRef& right_b) {
  // `inner` is the expression without its location, so the same constraint written at two places
  // in a source compares equal.
  return sense_a == sense_b && left_a->inner == left_b->inner && right_a->inner == right_b->inner;
}

bool same_body(const model::ConstraintBody& a, const model::ConstraintBody& b) {
  const auto* simple_a = std::get_if<model::SimpleComparison>(&a.node);
  const auto* simple_b = std::get_if<model::SimpleComparison>(&b.node);
  if (simple_a && simple_b)
    return same_comparison(simple_a->sense.inner, simple_a->left(), simple_a->right(),
                           simple_b->sense.inner, simple_b->left(), simple_b->right());
  const auto* family_a = std::get_if<model::ComparisonFamily>(&a.node);
  const auto* family_b = std::get_if<model::ComparisonFamily>(&b.node);
  if (family_a && family_b) {
    return family_a->domain.expr()->inner == family_b->domain.expr()->inner &&
           family_a->body.expr()->inner == family_b->body.expr()->inner;
  }
  // Bodies of different kinds never match, so a single comparison differs from a family even where
  // the family would yield the same comparison.
  return false;
}

bool same_derived(const DerivedConstraint& a, const DerivedConstraint& b) {
  using D = DerivedConstraint;
  // Equal indices are what let the `std::get` calls on `b` below succeed once `a`'s kind is known.
  if (a.value.index() != b.value.index()) return false;
  if (const auto* x = std::get_if<D::DuplicatedOneHotVariables>(&a.value)) {
    const auto& y = std::get<D::DuplicatedOneHotVariables>(b.value);
    return x->dec_var_id == y.dec_var_id && x->constraint_id == y.constraint_id;
  }
  if (const auto* x = std::get_if<D::DuplicatedSOS1Variables>(&a.value)) {
    const auto& y = std::get<D::DuplicatedSOS1Variables>(b.value);
    return x->dec_var_id == y.dec_var_id && x->constraint_ids == y.constraint_ids;
  }
  return std::get<D::Other>(a.value).source == std::get<D::Other>(b.value).source;
}

// The user's constraint a definition holds, or null for a derived one.
const model::Constraint* user_constraint(const ConstraintDefinition& definition) {
  if (const auto* user = std::get_if<ConstraintDefinition::UserInput>(&definition.value))
    return user->constraint.get();
  if (const auto* row = std::get_if<ConstraintDefinition::UserRow>(&definition.value))
    return &row->constraint->inner;
  return nullptr;
}

}  // namespace

SharedDefinition user_definition(const model::Constraint& constraint) {
  return std::make_shared<const ConstraintDefinition>(ConstraintDefinition{
      ConstraintDefinition::UserInput{std::make_unique<const model::Constraint>(constraint)}});
}

// A description rules a constraint out, as does any shape but scalar; `of` then falls back to a
// full copy.
bool is_user_row(const model::Constraint& constraint) {
  const auto* simple = std::get_if<model::SimpleComparison>(&constraint.body.node);
  return simple != nullptr &&
         std::holds_alternative<model::ComparisonShape::Scalar>(simple->shape.node) &&
         !constraint.description;
}

SharedDefinition row_definition(ConstraintCell row) {
  return std::make_shared<const ConstraintDefinition>(
      ConstraintDefinition{ConstraintDefinition::UserRow{std::move(row)}});
}

SharedDefinition UserDefinitions::of(const ConstraintCell& constraint) {
  if (!is_user_row(constraint->inner)) return user_definition(constraint->inner);
  // Appending to a full vector would reallocate it and leave every definition already handed out
  // pointing at freed memory, so a full block is left as it is and a new one begun.
  if (!block_ || block_->size() == block_->capacity()) {
    // Blocks double from a few definitions, so that a model of a few rows keeps little room.
    constexpr std::size_t kFirstBlock = 8;
    constexpr std::size_t kLargestBlock = 1024;
    // With capacities as requested, the blocks hold 8, 16, 32 and so on: a full block of 512 is
    // followed by min(1024, 1024) = 1024, and one of 1024 by min(2048, 1024) = 1024 again.
    const std::size_t room = block_ ? std::min(2 * block_->capacity(), kLargestBlock) : kFirstBlock;
    // Only this object's hold on the old block ends here; definitions made from it keep it alive.
    block_ = std::make_shared<std::vector<ConstraintDefinition>>();
    block_->reserve(room);
  }
  ConstraintDefinition& definition = block_->emplace_back();
  // The new element starts as a `UserInput` with a null constraint, so it must become a row before
  // anyone sees it.
  definition.value.emplace<ConstraintDefinition::UserRow>(constraint);
  // The aliasing constructor shares the block's count while pointing at one element, so no
  // separate allocation is made.
  return SharedDefinition(block_, &definition);
}

// A copied constraint and a row with equal contents are the same definition, while a user's and a
// derived one never are.
bool same_definition(const ConstraintDefinition& a, const ConstraintDefinition& b) {
  const model::Constraint* user_a = user_constraint(a);
  const model::Constraint* user_b = user_constraint(b);
  if (user_a && user_b)
    return user_a->name == user_b->name && user_a->description == user_b->description &&
           same_body(user_a->body, user_b->body);
  const auto* derived_a = std::get_if<ConstraintDefinition::Derived>(&a.value);
  const auto* derived_b = std::get_if<ConstraintDefinition::Derived>(&b.value);
  return derived_a && derived_b && same_derived(*derived_a->source, *derived_b->source);
}

std::string definition_text(const ConstraintDefinition& definition) {
  if (const model::Constraint* user = user_constraint(definition))
    return model::fmt_constraint(*user);
  // `std::get` cannot throw here, since `user_constraint` returns null only for `Derived`.
  return containers::fmt_constraint_origin(
      *std::get<ConstraintDefinition::Derived>(definition.value).source);
}

void debug_fmt(support::DebugWriter& w, const ConstraintDefinition& definition) {
  if (const model::Constraint* user = user_constraint(definition)) {
    // Rows print as `UserInput` too, so the output does not reveal how the constraint is stored.
    w.tuple("UserInput").field(*user);
    return;
  }
  const DerivedConstraint& derived =
      *std::get<ConstraintDefinition::Derived>(definition.value).source;
  w.tuple("Derived").field_with([&](support::DebugWriter& w) {
    if (const auto* one_hot =
            std::get_if<DerivedConstraint::DuplicatedOneHotVariables>(&derived.value)) {
      w.record("DuplicatedOneHotVariables")
          .field("dec_var_id", one_hot->dec_var_id)
          .field("constraint_id", one_hot->constraint_id);
    } else if (const auto* sos1 =
                   std::get_if<DerivedConstraint::DuplicatedSOS1Variables>(&derived.value)) {
      w.record("DuplicatedSOS1Variables")
          .field("dec_var_id", sos1->dec_var_id)
          .field("constraint_ids", sos1->constraint_ids);
    } else {
      // Reached for whatever the two tests above did not match; a further derived kind would need
      // its own branch, or `std::get` throws.
      w.record("Other").field("source", std::get<DerivedConstraint::Other>(derived.value).source);
    }
  });
}

namespace {

std::string shared_definition_text(const SharedDefinition& definition) {
  return definition_text(*definition);
}

}  // namespace

// The record takes over the shared pointer, so a definition stays readable in an error after the
// namespace lets go of it.
diagnostics::HeldRef definition_record(SharedDefinition definition) {
  return diagnostics::hold(std::move(definition), &shared_definition_text);
}

}  // namespace bq::compiler
