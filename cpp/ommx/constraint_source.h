// Constraints an instance writes from their owner while it is encoded, instead of holding one
// message each: a compiled constraint family may have millions of instances that share their
// name, equality and the layout of their function, and building all their messages up front
// costs many times more time and memory than writing their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace bq::ommx {
class WireWriter;
}

namespace bq::ommx::v1 {

struct Constraint;
struct LinearTerm;
enum class Equality : std::int32_t;

// A linear constraint's parts, as its owner holds them.
struct LinearParts {
  Equality equality;
  std::span<const LinearTerm> terms;
  double constant = 0.0;
};

// A stretch of a source's constraints counted ahead of writing: its bytes known before they are
// written at a place of their own, so that many short stretches are written at once.
class CountedConstraints {
 public:
  // Room past a stretch's bytes the writer may need for its pointers (nothing is written there,
  // so another stretch's bytes may lie in it).
  static constexpr std::size_t kSlack = 32;

  virtual ~CountedConstraints() = default;
  // The bytes the stretch writes.
  virtual std::size_t bytes() const = 0;
  // Writes them at `out`, which has room for bytes() + kSlack; returns their end. Polls for
  // Ctrl-C; safe at once with other stretches' writes.
  virtual char* write(char* out) const = 0;

 protected:
  CountedConstraints() = default;
  CountedConstraints(const CountedConstraints&) = default;
  CountedConstraints& operator=(const CountedConstraints&) = default;
};

class ConstraintSource {
 public:
  virtual ~ConstraintSource() = default;

  // How many constraints there are.
  virtual std::size_t size() const = 0;
  // The id of constraint k (0 ≤ k < size()); ids ascend strictly with k.
  virtual std::uint64_t id(std::size_t k) const = 0;
  // The message of constraint k, field for field what `write` encodes.
  virtual Constraint message(std::size_t k) const = 0;
  // The same with its id, equality and function only (for readers of the functions).
  virtual Constraint function_message(std::size_t k) const = 0;
  // Writes constraints [first, end) as fields `field` of the message `out` is writing; the
  // bytes are those of their messages.
  virtual void write(WireWriter& out, std::uint32_t field, std::size_t first,
                     std::size_t end) const = 0;
  // Constraints [first, end) counted ahead, their bytes those `write` writes, when the source
  // can count them so; null otherwise. Safe at once with other sources' counts.
  virtual std::unique_ptr<CountedConstraints> counted(std::uint32_t field, std::size_t first,
                                                      std::size_t end) const {
    (void)field;
    (void)first;
    (void)end;
    return nullptr;
  }
  // The bytes `write` takes for all of them, or a little more.
  virtual std::size_t encoded_size() const = 0;
  // The smallest and largest variable id the functions use (none when they use none).
  virtual std::optional<std::pair<std::uint64_t, std::uint64_t>> variable_id_range() const = 0;
  // The variable ids constraint k's function uses, ascending, each once, appended to `out`.
  virtual void variable_ids(std::size_t k, std::vector<std::uint64_t>& out) const = 0;
  // Constraint k's linear terms and constant, without a message made, when it holds them so;
  // none otherwise (its message then says what it is).
  virtual std::optional<LinearParts> linear_parts(std::size_t k) const {
    (void)k;
    return std::nullopt;
  }
  // The linear terms of constraints [first, end) as linear_parts holds them, counted without
  // reading them; none when the source does not count them so.
  virtual std::optional<std::size_t> linear_term_total(std::size_t first, std::size_t end) const {
    (void)first;
    (void)end;
    return std::nullopt;
  }
  // Constraints [first, end) when each is held as `per` linear terms (per ≥ 1) with one constant
  // and equality: their terms one after the other in position order, in lists of whole
  // constraints (a family's parts, as they were compiled). None otherwise. Readers of many such
  // constraints read them here at once.
  struct UniformLinear {
    Equality equality;
    double constant = 0.0;
    std::size_t per = 0;
    std::vector<std::span<const LinearTerm>> lists;
  };
  virtual std::optional<UniformLinear> uniform_linear(std::size_t first, std::size_t end) const {
    (void)first;
    (void)end;
    return std::nullopt;
  }
  // Every constraint's two linear terms one after the other in position order, and the
  // equality they share, when each constraint is held as two linear terms with the constant 0
  // (a family y ≤ M·z); none otherwise. Readers of many such constraints read them here at once.
  // The terms lie in lists one after the other (a family's parts, as they were compiled), each
  // of whole pairs.
  struct PairTerms {
    Equality equality;
    std::vector<std::span<const LinearTerm>> lists;  // 2 · size() terms in all
  };
  virtual std::optional<PairTerms> pair_terms() const { return std::nullopt; }
  // Whether every constraint's function is held as linear terms (or none) with the constant 0,
  // as a family y ≤ M·z is: none is then c·(x_1 + … + x_n) − c for a c ≠ 0, the sum a side
  // record stands for. False says nothing.
  virtual bool linear_with_zero_constants() const { return false; }
};

// A stretch of the instance's constraints in ascending id order: constraints [first, end) of
// source `source`, or of the instance's own list when `source` is kListed.
struct ConstraintSegment {
  static constexpr std::size_t kListed = static_cast<std::size_t>(-1);
  std::size_t source = kListed;
  std::size_t first = 0;
  std::size_t end = 0;
};

}  // namespace bq::ommx::v1
