#include "compiler/namespace/constraint/constraint_definition.h"

#include <utility>

#include "support/debug_writer.h"

namespace bq::compiler {

namespace {

bool same_body(const model::ConstraintBody& a, const model::ConstraintBody& b) {
  const auto* simple_a = std::get_if<model::SimpleComparison>(&a.node);
  const auto* simple_b = std::get_if<model::SimpleComparison>(&b.node);
  if (simple_a && simple_b) {
    return simple_a->sense.inner == simple_b->sense.inner &&
           simple_a->left->inner == simple_b->left->inner &&
           simple_a->right->inner == simple_b->right->inner;
  }
  const auto* family_a = std::get_if<model::ComparisonFamily>(&a.node);
  const auto* family_b = std::get_if<model::ComparisonFamily>(&b.node);
  if (family_a && family_b) {
    return family_a->domain.expr()->inner == family_b->domain.expr()->inner &&
           family_a->body.expr()->inner == family_b->body.expr()->inner;
  }
  return false;
}

bool same_derived(const DerivedConstraint& a, const DerivedConstraint& b) {
  using D = DerivedConstraint;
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

}  // namespace

SharedDefinition user_definition(model::Constraint constraint) {
  return std::make_shared<const ConstraintDefinition>(
      ConstraintDefinition{ConstraintDefinition::UserInput{std::move(constraint)}});
}

bool same_definition(const ConstraintDefinition& a, const ConstraintDefinition& b) {
  const auto* user_a = std::get_if<ConstraintDefinition::UserInput>(&a.value);
  const auto* user_b = std::get_if<ConstraintDefinition::UserInput>(&b.value);
  if (user_a && user_b) {
    return user_a->constraint.name == user_b->constraint.name &&
           user_a->constraint.description == user_b->constraint.description &&
           same_body(user_a->constraint.body, user_b->constraint.body);
  }
  const auto* derived_a = std::get_if<DerivedConstraint>(&a.value);
  const auto* derived_b = std::get_if<DerivedConstraint>(&b.value);
  return derived_a && derived_b && same_derived(*derived_a, *derived_b);
}

std::string definition_text(const ConstraintDefinition& definition) {
  if (const auto* user = std::get_if<ConstraintDefinition::UserInput>(&definition.value)) {
    return model::fmt_constraint(user->constraint);
  }
  return containers::fmt_constraint_origin(std::get<DerivedConstraint>(definition.value));
}

void debug_fmt(support::DebugWriter& w, const ConstraintDefinition& definition) {
  if (const auto* user = std::get_if<ConstraintDefinition::UserInput>(&definition.value)) {
    w.tuple("UserInput").field(user->constraint);
    return;
  }
  const DerivedConstraint& derived = std::get<DerivedConstraint>(definition.value);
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
      w.record("Other").field("source", std::get<DerivedConstraint::Other>(derived.value).source);
    }
  });
}

namespace {

std::string shared_definition_text(const SharedDefinition& definition) {
  return definition_text(*definition);
}

}  // namespace

diagnostics::HeldRef definition_record(SharedDefinition definition) {
  return diagnostics::hold(std::move(definition), &shared_definition_text);
}

}  // namespace bq::compiler
