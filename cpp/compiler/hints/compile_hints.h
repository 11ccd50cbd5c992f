// Detected constraint hints into OMMX hints. A hint speaks of the model: its constraint by its
// sources (name and domain) and its variables and big-M constraints as descriptions over a
// source's binder names. Every source of a hint names a constraint whose expression is the one
// hinted (two constraints written alike share it); each source's compiled instances are walked
// one at a time (source_instances.h), or, for a set that is its constraint's side over a family
// registered in one piece, read as that registration's ids. A one-hot set, and the binaries of
// an SOS1 hint, are the hinted constraint's own side: the record is what the compiled
// constraint says, or none when the data made it no such sum (an empty sum, a variable named
// twice or fixed to 1). Such a record is a side record: it names its constraint, and the
// encoder takes and checks the set while it writes the constraint (ommx/side_records.h),
// instead of a pass over the compiled terms here. The bounded variables and big-M constraints
// of an SOS1 hint are evaluated per instance, the descriptions typed and lowered once, with the
// binder names bound to that instance's values: the variables as the sum they stand for (a function
// whose terms are the variables; a side detection loaded as a leaf of its own, `compact_sides`,
// read in bulk), the big-M instances through constraint_instance_sets.h; the record is kept when
// the big-M constraints tie each variable to a binary of the set. Records whose ids repeat, records
// without variables and records equal as sets to one already made are left out.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ast/constraint_hint_name.h"
#include "compiler/hints/dropped_hint.h"
#include "compiler/hints/hint_records.h"
#include "constraint_detection/compact_sides.h"
#include "constraint_detection/detection_records.h"
#include "model/namespace.h"
#include "ommx/messages.h"
#include "values/value.h"

namespace bq::compiler {

struct Compiler;

struct CompiledHints {
  ommx::v1::ConstraintHints hints;
  std::vector<DroppedHint> dropped;
};

// `constraints`: the compiled constraints. A hint whose compilation fails (an error value, a
// broken invariant on its way, nesting deeper than its traversals reach) is dropped with its
// error, which holds `owned(k)`, hint k as a value of its own; interrupts and running out of
// memory pass through.
CompiledHints compile_constraint_hints(
    const Compiler& compiler, const model::Namespace& ns,
    std::span<const constraint_detection::ConstraintHint> hints,
    const std::function<constraint_detection::ConstraintHint(std::size_t)>& owned,
    const constraint_detection::CompactSides& compact_sides, CompiledConstraints& constraints);
// The same over hints handed over.
CompiledHints compile_constraint_hints(const Compiler& compiler, const model::Namespace& ns,
                                       std::vector<constraint_detection::ConstraintHint> hints,
                                       const constraint_detection::CompactSides& compact_sides,
                                       CompiledConstraints& constraints);

// The ids of the compiler's binary decision variables, the variables side sets are made of.
ommx::v1::IdRuns binary_id_runs(const Compiler& compiler);

}  // namespace bq::compiler
