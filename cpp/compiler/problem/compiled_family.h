// The compiled instances of one constraint (a family over its domain, an array or stream
// comparison, a single comparison), kept as a whole in a few flat arrays: the subscripts as the
// namespace registered them, each instance's function as its linear terms and constant (or, for
// the rare function of another shape, its message), and the name and equality once (rows each
// a constraint of its own: a name and an equality each). The
// instance writes them as OMMX constraints straight from these arrays, in id order; a reader that
// wants messages (hints, `Compiler.eval_constraints`) makes them one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/namespace/constraint/compact_subscripts.h"
#include "compiler/namespace/constraint/constraint_namespace.h"
#include "support/packed_names.h"
#include "compiler/problem/uniform_column.h"
#include "ommx/constraint_run.h"
#include "ommx/messages.h"
#include "values/record_difference.h"

namespace bq::compiler {

// The writer of a plain family's constraints (compiled_family.cpp).
class FamilyConstraintFields;
class PlainConstraintWriter;
class ConstraintWriter;

class CompiledFamily final : public ommx::v1::ConstraintSource {
 public:
  // How an instance's function is held: the zero function, a constant, linear terms with a
  // constant, or a message of its own.
  enum class FunctionForm : std::uint8_t { Zero, Constant, Linear, Message };

  CompiledFamily(std::string name, ommx::v1::Equality equality,
                 std::shared_ptr<CompactSubscripts> subscripts);

  // Building, one instance after the other: its subscript cells go to `subscripts()`; the
  // terms a record difference appended to `terms()` since the last instance are its own
  // (`terms()` holds the last instances' terms only, once parts have been taken in).
  CompactSubscripts& subscripts() { return *subscripts_; }
  const std::shared_ptr<CompactSubscripts>& shared_subscripts() const { return subscripts_; }
  values::TermList& terms() { return terms_; }
  // Room for about this many instances (of two terms each).
  void reserve(std::size_t instances);
  // By reference: the difference is read where record_difference stored it, field by field (a
  // copy into registers loaded its one-byte kind wider than it was stored, a stall each).
  void add_function(const values::RecordDifference& difference);
  // Closes `count` linear instances of `per` terms each (at least one) and the constant
  // `constant`, whose terms were appended to `terms()` last (each instance's ascending by id).
  void close_linear_instances(std::size_t count, std::size_t per, double constant);
  // The same, instance t's constant constants[t] (`count` of them).
  void close_linear_instances(std::size_t per, std::span<const double> constants);
  // The instances of `part` (a family of the same name, equality and subscript arity, not yet
  // given ids) after these; its messages and subscript items are moved out.
  void append(CompiledFamily& part);
  // The instances of each part in turn after these: as appending them one by one. The parts'
  // term lists are kept as they are, after this family's, not copied.
  void append(std::span<CompiledFamily* const> parts);
  // A function the general conversion made (any kind).
  void add_message(ommx::v1::Function function);
  // Instances are numbered in the order they were added. The ids the namespace gave them.
  void set_ids(RegisteredIds ids);
  // A name for each instance (rows of a Python loop, each a constraint of its own, kept as one
  // family), in place of the family's one name.
  void set_instance_names(support::PackedNames names);
  // An equality for each instance (such rows, whose senses may differ row after row), in place
  // of the family's one equality; one for every instance.
  void set_instance_equalities(UniformColumn<ommx::v1::Equality> equalities);

  const std::string& name() const { return name_; }
  std::string_view instance_name(std::size_t j) const {
    return instance_names_.empty() ? std::string_view(name_) : instance_names_[j];
  }
  ommx::v1::Equality instance_equality(std::size_t j) const {
    return equalities_.uniform() ? equality_ : equalities_[j];
  }
  std::size_t instance_count() const { return forms_.size(); }
  std::uint64_t instance_id(std::size_t j) const { return ids_.id(j); }
  FunctionForm form(std::size_t j) const { return forms_[j]; }
  // Whether every instance's function is held in one form.
  bool one_form() const { return forms_.uniform(); }
  // The linear terms (ascending ids) and the constant of instance j (of the linear and constant
  // forms; none and 0 for the zero function).
  std::span<const ommx::v1::LinearTerm> instance_terms(std::size_t j) const;
  double instance_constant(std::size_t j) const { return constants_[j]; }
  // The message of instance j, as it is written.
  ommx::v1::Constraint instance_message(std::size_t j) const;
  // The variable ids of every instance's function appended to `out` (in no order).
  void add_variable_ids(std::vector<std::uint64_t>& out) const;
  // Once every instance is in: the term lists moved into lower blocks of the heap where the
  // allocator has them (the records they were converted from freed below them), so that the
  // encoded instance is placed lower (support/settled_low.h).
  void settle_terms_low() noexcept;

  // The constraint source: the instances in ascending id order.
  std::size_t size() const override { return forms_.size(); }
  std::uint64_t id(std::size_t k) const override { return ids_.id(instance_at(k)); }
  ommx::v1::Constraint message(std::size_t k) const override {
    return instance_message(instance_at(k));
  }
  ommx::v1::Constraint function_message(std::size_t k) const override;
  void write(ommx::WireWriter& out, std::uint32_t field, std::size_t first,
             std::size_t end) const override;
  std::unique_ptr<ommx::v1::CountedConstraints> counted(std::uint32_t field, std::size_t first,
                                                        std::size_t end) const override;
  std::size_t encoded_size() const override;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> variable_id_range() const override;
  void variable_ids(std::size_t k, std::vector<std::uint64_t>& out) const override;
  std::optional<ommx::v1::LinearParts> linear_parts(std::size_t k) const override;
  std::optional<std::size_t> linear_term_total(std::size_t first, std::size_t end) const override;
  std::optional<UniformLinear> uniform_linear(std::size_t first, std::size_t end) const override;
  bool linear_with_zero_constants() const override;
  std::optional<PairTerms> pair_terms() const override;

 private:
  std::size_t instance_at(std::size_t k) const { return order_.empty() ? k : order_[k]; }
  // Whether the fast writer takes the family: integer subscripts, functions held in place.
  bool writes_plain() const;
  // Whether the run writer takes the family's subscripts: few positions of integers or of
  // labels, functions held in place.
  bool runs_cells() const;
  // The fast writer of the common families (writes_plain); false, writing nothing, for others.
  bool write_plain(ommx::WireWriter& out, std::uint32_t field, std::size_t first,
                   std::size_t end) const;
  // The writer of a family whose instances share their function's layout (ommx::v1::
  // ConstraintRun); false, writing nothing, for others.
  bool write_run(ommx::WireWriter& out, std::uint32_t field, std::size_t first,
                 std::size_t end) const;
  // That run's writer; none for a family it does not take.
  std::optional<ommx::v1::ConstraintRun> run_writer(std::uint32_t field) const;
  friend class FamilyConstraintFields;
  friend class PlainConstraintWriter;
  friend class ConstraintWriter;
  const ommx::v1::Function& message_function(std::size_t j) const;
  void fill_function(std::size_t j, ommx::v1::Function& out) const;
  void close_instance(FunctionForm form, double constant);
  // The ids, term counts and forms of `count` linear instances of `per` terms each, the last.
  void close_linear_terms(std::size_t count, std::size_t per);
  // The term counts of `instances` instances of `count` terms each, the last in `terms_`.
  void count_terms(std::size_t count, std::size_t instances);
  std::size_t terms_begin(std::size_t j) const {
    return counts_uniform_ ? j * uniform_terms_ : (j == 0 ? 0 : term_ends_[j - 1]);
  }
  // Where the terms of the instance being built begin.
  std::size_t terms_begin_of_next() const {
    return counts_uniform_ ? forms_.size() * uniform_terms_
                           : (term_ends_.empty() ? 0 : term_ends_.back());
  }
  std::size_t terms_end(std::size_t j) const {
    return counts_uniform_ ? (j + 1) * uniform_terms_ : term_ends_[j];
  }
  // Every instance's terms, the kept lists' and the last one's.
  std::size_t term_count() const { return kept_terms_ + terms_.size(); }
  // The terms [begin, end) of one instance, which lie in one list.
  std::span<const ommx::v1::LinearTerm> term_range(std::size_t begin, std::size_t end) const;
  // The parts' term lists kept after these, the last one's becoming `terms_`.
  void keep_terms(std::span<CompiledFamily* const> parts);
  void take_variable_id(std::uint64_t id);
  // All but the terms and subscripts of `part`, whose own terms are at `base` of these.
  void append_all_but_terms(CompiledFamily& part, std::size_t base);

  std::string name_;
  support::PackedNames instance_names_;  // none: every instance is named name_
  ommx::v1::Equality equality_;
  UniformColumn<ommx::v1::Equality> equalities_;  // none while every instance has equality_
  std::shared_ptr<CompactSubscripts> subscripts_;
  RegisteredIds ids_;
  std::vector<std::size_t> order_;  // instances by ascending id, when they are not in that order
  UniformColumn<FunctionForm> forms_;
  UniformColumn<double> constants_;
  // Each instance's terms, one after the other: as many for every instance (`uniform_terms_`)
  // while that holds, else where each instance's terms end.
  bool counts_uniform_ = true;
  std::size_t uniform_terms_ = 0;
  std::size_t reserved_ = 0;
  std::vector<std::size_t> term_ends_;
  // The terms of the first instances, in lists taken from parts as they were (each list's
  // first term's number in `kept_starts_`), then those of the last ones in `terms_`, which the
  // next instances' go to.
  std::vector<values::TermList> kept_terms_lists_;
  std::vector<std::size_t> kept_starts_;
  std::size_t kept_terms_ = 0;
  values::TermList terms_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> variable_range_;
  std::vector<std::size_t> message_instances_;  // ascending
  std::vector<ommx::v1::Function> messages_;
  std::vector<std::size_t> key_order_;  // subscript positions in the order of their "forall.i"
};

}  // namespace bq::compiler
