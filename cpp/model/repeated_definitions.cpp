#include "model/repeated_definitions.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "model/declaration_equality.h"
#include "support/hash.h"
#include "support/interrupt.h"

namespace bq::model {

namespace {

// Span-blind, as `same_constraint` compares: equal constraints hash alike.
std::size_t body_hash(const Constraint& constraint) {
  std::size_t seed = constraint.body.node.index();
  if (const auto* simple = std::get_if<SimpleComparison>(&constraint.body.node)) {
    seed = support::hash_combine(seed, static_cast<std::size_t>(simple->sense.inner));
    seed = support::hash_combine(seed, ast::hash_value(simple->left()->inner));
    seed = support::hash_combine(seed, ast::hash_value(simple->right()->inner));
  } else {
    const auto& family = std::get<ComparisonFamily>(constraint.body.node);
    seed = support::hash_combine(seed, ast::hash_value(family.domain.expr()->inner));
    seed = support::hash_combine(seed, ast::hash_value(family.body.expr()->inner));
  }
  return seed;
}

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

// The flags of one name's definitions appended to `repeated`.
void append_repeated(const ConstraintDefinitions& definitions, std::vector<bool>& repeated) {
  if (definitions.size() == 1) {
    repeated.push_back(false);
    return;
  }
  if (definitions.size() <= kComparedPairwise) {
    append_repeated_pairwise(definitions, repeated);
    return;
  }
  // The first of each constraint under the name, by the hash of its body.
  std::unordered_multimap<std::size_t, const Constraint*> firsts;
  for (const auto& definition : definitions) {
    support::poll_interrupt();  // hashing and comparing walk whole expressions
    const std::size_t hash = body_hash(definition.inner);
    bool seen = false;
    for (auto [at, end] = firsts.equal_range(hash); at != end && !seen; ++at)
      seen = same_constraint(*at->second, definition.inner);
    if (!seen) firsts.emplace(hash, &definition.inner);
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
