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
  return false;
}

// The row against a whole constraint: one of its name and body without a description.
bool same_as_row(const model::Constraint& constraint, const ConstraintDefinition::UserRow& row) {
  const auto* simple = std::get_if<model::SimpleComparison>(&constraint.body.node);
  return constraint.name == row.name && !constraint.description && simple != nullptr &&
         same_comparison(simple->sense.inner, simple->left(), simple->right(), row.sense.inner,
                         row.left, row.right);
}

// The constraint a row was kept from.
model::Constraint row_constraint(const ConstraintDefinition::UserRow& row) {
  return model::Constraint{.name = row.name,
                           .body = model::ConstraintBody{model::SimpleComparison(
                               row.sense, row.left, row.right,
                               model::ComparisonShape{model::ComparisonShape::Scalar{row.kind}})},
                           .description = std::nullopt};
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

namespace {

// The comparison of a row, a comparison of two scalar sides without a description (its kind
// in `kind`), or null.
const model::SimpleComparison* row_comparison(const model::Constraint& constraint,
                                              model::ScalarKind& kind) {
  const auto* simple = std::get_if<model::SimpleComparison>(&constraint.body.node);
  const auto* scalar = simple != nullptr
                           ? std::get_if<model::ComparisonShape::Scalar>(&simple->shape.node)
                           : nullptr;
  if (scalar == nullptr || constraint.description) return nullptr;
  kind = scalar->kind;
  return simple;
}

ConstraintDefinition::UserRow user_row(const model::Constraint& constraint,
                                       const model::SimpleComparison& simple,
                                       model::ScalarKind kind) {
  return ConstraintDefinition::UserRow{
      .name = constraint.name,
      .sense = simple.sense,
      .left = simple.left(),
      .right = simple.right(),
      .kind = kind,
  };
}

}  // namespace

SharedDefinition user_definition(const model::Constraint& constraint) {
  model::ScalarKind kind{};
  if (const model::SimpleComparison* simple = row_comparison(constraint, kind))
    return std::make_shared<const ConstraintDefinition>(
        ConstraintDefinition{user_row(constraint, *simple, kind)});
  return std::make_shared<const ConstraintDefinition>(ConstraintDefinition{
      ConstraintDefinition::UserInput{std::make_unique<const model::Constraint>(constraint)}});
}

SharedDefinition UserDefinitions::of(const model::Constraint& constraint) {
  model::ScalarKind kind{};
  const model::SimpleComparison* simple = row_comparison(constraint, kind);
  if (simple == nullptr) return user_definition(constraint);
  if (!block_ || block_->size() == block_->capacity()) {
    // Blocks double from a few definitions, so that a model of a few rows keeps little room.
    constexpr std::size_t kFirstBlock = 8;
    constexpr std::size_t kLargestBlock = 1024;
    const std::size_t room = block_ ? std::min(2 * block_->capacity(), kLargestBlock) : kFirstBlock;
    block_ = std::make_shared<std::vector<ConstraintDefinition>>();
    block_->reserve(room);
  }
  // Made in place: a row's parts (its name, its sense's span and its sides) copied once, not
  // moved through a temporary row and definition as well.
  ConstraintDefinition& definition = block_->emplace_back();
  definition.value.emplace<ConstraintDefinition::UserRow>(constraint.name, simple->sense,
                                                          simple->left(), simple->right(), kind);
  return SharedDefinition(block_, &definition);
}

bool same_definition(const ConstraintDefinition& a, const ConstraintDefinition& b) {
  using Row = ConstraintDefinition::UserRow;
  const auto* user_a = std::get_if<ConstraintDefinition::UserInput>(&a.value);
  const auto* user_b = std::get_if<ConstraintDefinition::UserInput>(&b.value);
  const auto* row_a = std::get_if<Row>(&a.value);
  const auto* row_b = std::get_if<Row>(&b.value);
  if (user_a && user_b) {
    return user_a->constraint->name == user_b->constraint->name &&
           user_a->constraint->description == user_b->constraint->description &&
           same_body(user_a->constraint->body, user_b->constraint->body);
  }
  if (row_a && row_b) {
    return row_a->name == row_b->name &&
           same_comparison(row_a->sense.inner, row_a->left, row_a->right, row_b->sense.inner,
                           row_b->left, row_b->right);
  }
  if (user_a && row_b) return same_as_row(*user_a->constraint, *row_b);
  if (row_a && user_b) return same_as_row(*user_b->constraint, *row_a);
  const auto* derived_a = std::get_if<DerivedConstraint>(&a.value);
  const auto* derived_b = std::get_if<DerivedConstraint>(&b.value);
  return derived_a && derived_b && same_derived(*derived_a, *derived_b);
}

std::string definition_text(const ConstraintDefinition& definition) {
  if (const auto* user = std::get_if<ConstraintDefinition::UserInput>(&definition.value))
    return model::fmt_constraint(*user->constraint);
  if (const auto* row = std::get_if<ConstraintDefinition::UserRow>(&definition.value))
    return model::fmt_constraint(row_constraint(*row));
  return containers::fmt_constraint_origin(std::get<DerivedConstraint>(definition.value));
}

void debug_fmt(support::DebugWriter& w, const ConstraintDefinition& definition) {
  if (const auto* user = std::get_if<ConstraintDefinition::UserInput>(&definition.value)) {
    w.tuple("UserInput").field(*user->constraint);
    return;
  }
  if (const auto* row = std::get_if<ConstraintDefinition::UserRow>(&definition.value)) {
    w.tuple("UserInput").field(row_constraint(*row));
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
