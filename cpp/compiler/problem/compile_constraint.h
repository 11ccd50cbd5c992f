// One constraint of a problem compiled against the instance data: its comparison evaluated
// once (a scalar, a stream against a scalar, arrays element by element, or a family over its
// domain, whose body is evaluated as a whole), its instances registered under its name for
// stable ids, and all of them kept as one compiled family that writes their OMMX constraints.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/namespace/constraint/constraint_namespace.h"
#include "support/packed_names.h"
#include "compiler/problem/compiled_family.h"
#include "compiler/problem/family_builder.h"
#include "compiler/problem/side_memos.h"
#include "evaluation/comparison_family.h"
#include "evaluation/family_batch.h"
#include "evaluation/family_body_memo.h"
#include "evaluation/name_resolver.h"
#include "model/constraint.h"
#include "values/value_conversion.h"

namespace bq::compiler {

// The instances in instance order, each with the id the namespace gave it, the oriented
// difference of its sides and its equality, the name, the OMMX subscript and one "forall.{i}"
// parameter per subscript position holding the JSON text of that item. Dictionary comparisons
// are refused before anything is evaluated (CE 7, "Dictionary constraints are not yet
// supported in OMMX compiler"). Evaluation failures come first, then a namespace refusal (the
// ConstraintNamespaceError variant), then a side that cannot become an OMMX function (a
// non-finite coefficient: the conversion error, with an empty call stack). Registrations made
// before a failure stay.
// What a compile shares between its constraints, each part optional: `domains` and `bodies`
// keep the domain and the lowered body of the family compiled last, for the next (one
// compile's); `label_texts`, the state's labels' texts, names a family's labels by position.
struct ConstraintCompileShared {
  evaluation::FamilyDomainMemo* domains = nullptr;
  evaluation::FamilyBodyMemo* bodies = nullptr;
  const LabelTextTable* label_texts = nullptr;
};

values::EvalResult<std::shared_ptr<CompiledFamily>> compile_constraints(
    const evaluation::SharedNameResolver& resolver, ConstraintNamespace& constraints,
    const model::Constraint& constraint, const ConstraintCompileShared& shared = {});

// The constraints of a problem compiled in turn, as compile_constraints compiles each, but for
// short families (a family defined for each row in a Python loop): those are left to a batch
// that takes their instances at once (evaluation/family_batch.h) before the next constraint
// that is not left to it is finished, so the families come out, are registered and fail in the
// order the constraints were added. Consecutive comparisons of two scalar sides, each under a
// name of its own (a constraint per row of a Python loop), are gathered into one family holding
// the rows' names and senses (`<=`, `>=` and `==` in turn among them); each row's name is
// registered as the row comes, so ids and failures are those of the rows compiled one by one.
class ConstraintSequence {
 public:
  ConstraintSequence(evaluation::SharedNameResolver resolver, ConstraintNamespace& constraints,
                     ConstraintCompileShared shared);
  ~ConstraintSequence();
  ConstraintSequence(const ConstraintSequence&) = delete;
  ConstraintSequence& operator=(const ConstraintSequence&) = delete;

  // The next constraint, the problem's cell of it (a row's definition shares it, through
  // `cell` itself until the sequence ends: it stays in place and unchanged); a failure is the
  // first of the constraints added so far.
  values::EvalResult<void> add(const ConstraintCell& cell);
  // How many constraints are to be added, at least: the rows gathered are given room for those
  // still to come when they open, where 10^5 of them grown by doubling would touch twice the
  // memory they hold, in copies.
  void expect(std::size_t constraints) { expected_ = constraints; }
  // Every constraint's family, in order, once the batch is taken.
  values::EvalResult<std::vector<std::shared_ptr<CompiledFamily>>> finish();

 private:
  // A constraint left to the batch, with its builder and the sink the batch writes to.
  struct Batched {
    const model::Constraint* constraint;
    std::unique_ptr<FamilyBuilder> builder;
    std::unique_ptr<FamilySink> sink;
  };
  values::EvalResult<void> take_batch();
  values::EvalResult<void> finish(const model::Constraint& constraint, FamilyBuilder& builder);
  // A comparison of two scalar sides: into the open rows when its name is registered as a lone
  // one, else compiled as a family of its own.
  values::EvalResult<void> add_row(const ConstraintCell& cell,
                                   const model::SimpleComparison& comparison);
  // The open rows' family into the compiled ones.
  void close_rows();

  // Rows gathered into one family: their builder, names and first id (the others follow it).
  struct Rows {
    std::unique_ptr<FamilyBuilder> builder;
    support::PackedNames names;
    std::uint64_t first_id = 0;
  };

  evaluation::SharedNameResolver resolver_;
  ConstraintNamespace& constraints_;
  ConstraintCompileShared shared_;
  SideMemos sides_;
  std::vector<Batched> batched_;
  // After the builders and sinks its runs write to, so that it stops them before those die.
  evaluation::FamilyBatch batch_;
  std::vector<std::shared_ptr<CompiledFamily>> compiled_;
  std::optional<Rows> rows_;
  UserDefinitions definitions_;
  std::size_t expected_ = 0;  // constraints still to be added, at least
  // The most rows a run closed so far held, none before the first run closes: rows in turn
  // with constraints of another kind (a family, a row under a name taken before) end their run
  // at each change.
  std::optional<std::size_t> longest_run_;
};

// The payload of a comparison value; an `Error` value gives its error; any other kind fails
// with "Could not convert value from {kind} to Comparison".
using values::value_into_comparison;

}  // namespace bq::compiler
