#include "model/repeated_definitions.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "ast/term_sum.h"
#include "ast/term_sum_hash.h"
#include "model/declaration_equality.h"
#include "support/fast_roads.h"
#include "support/hash.h"
#include "support/interrupt.h"

namespace bq::model {

namespace {

// The hashes of the sides of one name's definitions. A written sum equal to one hashed before of
// its form and length (compared record by record, several times cheaper than hashing them, and
// most unequal ones tell apart at their first records) takes that one's hash, as equal trees
// hash alike: a row added again, as one expression or written by a loop again, is hashed once.
class SideHashes {
 public:
  std::size_t of(const typing::ExprRef& side) {
    using TermSum = ast::AstExpr<ast::TypedPhase>::TermSum;
    // Polling for Ctrl-C: a written sum may stand for millions of nodes.
    const ast::PollingHashes polling;
    const auto* sum = side->inner.get_if<TermSum>();
    if (sum == nullptr) return ast::hash_value(side->inner);
    const ast::TermSumNode<ast::TypedPhase>& node = *sum->sum;
    std::vector<Hashed>& alike = sums_[Key{node.count, node.form}];
    for (std::size_t k = 0; k < alike.size() && k < kComparedSums; ++k)
      if (alike[k].side->inner == side->inner) return alike[k].hash;
    const std::size_t hash = ast::hash_value(side->inner);
    alike.push_back({&*side, hash});
    return hash;
  }

 private:
  // Sums of one form and length that differ (rows of one name over different variables) are each
  // compared with this many at most.
  static constexpr std::size_t kComparedSums = 4;
  struct Hashed {
    const ast::Located<ast::AstExpr<ast::TypedPhase>>* side;
    std::size_t hash;
  };
  struct Key {
    std::size_t count;
    ast::TermSumForm form;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return support::hash_combine(key.count, static_cast<std::size_t>(key.form));
    }
  };
  std::unordered_map<Key, std::vector<Hashed>, KeyHash> sums_;
};

// Span-blind, as `same_constraint` compares: equal constraints hash alike.
std::size_t body_hash(const Constraint& constraint, SideHashes& sides) {
  std::size_t seed = constraint.body.node.index();
  if (const auto* simple = std::get_if<SimpleComparison>(&constraint.body.node)) {
    seed = support::hash_combine(seed, static_cast<std::size_t>(simple->sense.inner));
    seed = support::hash_combine(seed, sides.of(simple->left()));
    seed = support::hash_combine(seed, sides.of(simple->right()));
  } else {
    const auto& family = std::get<ComparisonFamily>(constraint.body.node);
    seed = support::hash_combine(seed, sides.of(family.domain.expr()));
    seed = support::hash_combine(seed, sides.of(family.body.expr()));
  }
  return seed;
}

// The first definitions of one comparison by the cells of their sides: a row typed again from
// the same cells shares its typed sides with the first (same_row_typings.h), and is told a
// repeat of it by them, with no hashing (a long written sum hashes as its whole tree).
class SharedSides {
 public:
  // Whether `constraint` is the same as a first definition holding its sides.
  bool repeats(const Constraint& constraint) const {
    const auto* simple = std::get_if<SimpleComparison>(&constraint.body.node);
    if (simple == nullptr || firsts_.empty() || support::general_road_only()) return false;
    for (auto [at, end] = firsts_.equal_range(key(*simple)); at != end; ++at)
      if (same_constraint(*at->second, constraint))
        return support::fast_road(support::FastRoad::kRepeatedRows);
    return false;
  }
  void add(const Constraint& first) {
    if (const auto* simple = std::get_if<SimpleComparison>(&first.body.node))
      firsts_.emplace(key(*simple), &first);
  }

 private:
  using Key = std::pair<const void*, const void*>;
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return support::hash_combine(std::hash<const void*>{}(key.first),
                                   std::hash<const void*>{}(key.second));
    }
  };
  static Key key(const SimpleComparison& simple) {
    return {simple.left().get(), simple.right().get()};
  }
  std::unordered_multimap<Key, const Constraint*, KeyHash> firsts_;
};

}  // namespace

namespace {

// Up to this many definitions under a name are compared pair by pair, unhashed: a compact written
// sum hashes as the tree it stands for, written out node by node, while two such sums compare by
// their records.
constexpr std::size_t kComparedPairwise = 8;

void append_repeated_pairwise(const ConstraintDefinitions& definitions,
                              std::vector<bool>& repeated) {
  std::vector<const Constraint*> firsts;
  for (const auto& definition : definitions) {
    support::poll_interrupt();  // comparing walks whole expressions
    bool seen = false;
    for (std::size_t i = 0; i < firsts.size() && !seen; ++i)
      seen = same_constraint(*firsts[i], definition.inner);
    if (!seen) firsts.push_back(&definition.inner);
    repeated.push_back(seen);
  }
}

// A name's single comparisons were each found the same comparison as its first where they were
// added (`add_constraint` refuses any other), and that equality holds among them all: each
// repeats an earlier one exactly when their descriptions agree, which `same_constraint` compares
// besides. Their sides are never compared again, a long written row's whole tree. False, setting
// nothing, for a name of families, or when only the general road may be taken.
bool append_repeated_as_added(const ConstraintDefinitions& definitions,
                              std::vector<bool>& repeated) {
  for (const auto& definition : definitions)
    if (!std::holds_alternative<SimpleComparison>(definition.inner.body.node)) return false;
  if (!support::fast_road(support::FastRoad::kRepeatsAsAdded)) return false;
  std::vector<const support::RareText*> descriptions;
  for (const auto& definition : definitions) {
    support::poll_interrupt();  // a loop may add one row a million times
    const support::RareText& description = definition.inner.description;
    bool seen = false;
    for (std::size_t i = 0; i < descriptions.size() && !seen; ++i)
      seen = *descriptions[i] == description;
    if (!seen) descriptions.push_back(&description);
    repeated.push_back(seen);
  }
  return true;
}

// The flags of one name's definitions appended to `repeated`.
void append_repeated(const ConstraintDefinitions& definitions, std::vector<bool>& repeated) {
  if (definitions.size() == 1) {
    repeated.push_back(false);
    return;
  }
  if (append_repeated_as_added(definitions, repeated)) return;
  if (definitions.size() <= kComparedPairwise) {
    append_repeated_pairwise(definitions, repeated);
    return;
  }
  // The first of each constraint under the name, by the hash of its body; the first definition
  // is hashed only once another is no repeat of it by its cells.
  std::unordered_multimap<std::size_t, const Constraint*> firsts;
  const Constraint* unhashed = nullptr;
  SharedSides shared;
  SideHashes sides;
  for (const auto& definition : definitions) {
    support::poll_interrupt();  // hashing and comparing walk whole expressions
    if (shared.repeats(definition.inner)) {
      repeated.push_back(true);
      continue;
    }
    if (unhashed == nullptr && firsts.empty() && !support::general_road_only()) {
      unhashed = &definition.inner;
      shared.add(definition.inner);
      repeated.push_back(false);
      continue;
    }
    if (unhashed != nullptr) firsts.emplace(body_hash(*unhashed, sides), unhashed);
    unhashed = nullptr;
    const std::size_t hash = body_hash(definition.inner, sides);
    bool seen = false;
    for (auto [at, end] = firsts.equal_range(hash); at != end && !seen; ++at)
      seen = same_constraint(*at->second, definition.inner);
    if (!seen) {
      firsts.emplace(hash, &definition.inner);
      shared.add(definition.inner);
    }
    repeated.push_back(seen);
  }
}

}  // namespace

std::vector<bool> repeated_among(const ConstraintDefinitions& definitions) {
  std::vector<bool> repeated;
  append_repeated(definitions, repeated);
  return repeated;
}

void append_repeated_among(const ConstraintDefinitions& definitions, std::vector<bool>& repeated) {
  append_repeated(definitions, repeated);
}

struct SharedRepeatedFlags::State {
  struct Name {
    bool computing = false;
    bool done = false;
    std::vector<bool> flags;
  };
  std::mutex mutex;
  std::condition_variable changed;
  // Node-based: a name's flags stay where they are as other names are added.
  std::unordered_map<const ConstraintDefinitions*, Name> names;
};

SharedRepeatedFlags::SharedRepeatedFlags() : state_(std::make_unique<State>()) {}
SharedRepeatedFlags::~SharedRepeatedFlags() = default;

namespace {

// Hands a name left half computed (its thread stopped by throwing) to the next thread asking.
class ComputingName {
 public:
  ComputingName(std::mutex& mutex, std::condition_variable& changed, bool& computing)
      : mutex_(mutex), changed_(changed), computing_(computing) {}
  ~ComputingName() {
    if (finished_) return;
    const std::lock_guard lock(mutex_);
    computing_ = false;
    changed_.notify_all();
  }
  ComputingName(const ComputingName&) = delete;
  ComputingName& operator=(const ComputingName&) = delete;
  void finish() { finished_ = true; }

 private:
  std::mutex& mutex_;
  std::condition_variable& changed_;
  bool& computing_;
  bool finished_ = false;
};

}  // namespace

const std::vector<bool>& SharedRepeatedFlags::of(const ConstraintDefinitions& definitions) {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  State::Name& name = state.names[&definitions];
  // Comparing two rows of 10^6 terms takes a few hundred milliseconds: Ctrl-C is not left
  // waiting that long.
  while (name.computing) {
    if (state.changed.wait_for(lock, std::chrono::milliseconds(20),
                               [&] { return !name.computing; }))
      break;
    lock.unlock();
    support::poll_interrupt();
    lock.lock();
  }
  if (name.done) return name.flags;
  name.computing = true;
  lock.unlock();
  ComputingName computing(state.mutex, state.changed, name.computing);
  std::vector<bool> flags = repeated_among(definitions);
  lock.lock();
  name.flags = std::move(flags);
  name.done = true;
  name.computing = false;
  computing.finish();
  state.changed.notify_all();
  return name.flags;
}

}  // namespace bq::model
