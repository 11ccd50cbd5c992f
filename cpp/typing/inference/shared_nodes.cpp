/*
 * Stores typed results in a linear-probing hash table and ties its life to the outermost typing
 * call. Look-up, insertion and removal share one probe, which needs a non-empty table with a free
 * slot.
 */
#include "typing/inference/shared_nodes.h"

#include <atomic>
#include <exception>

#include "support/background_release.h"
#include "support/hash.h"
#include "support/interrupt.h"

namespace bq::typing {

std::size_t SharedNodeMemo::KeyHash::operator()(const Key& k) const noexcept {
  return support::hash_combine(reinterpret_cast<std::uintptr_t>(k.node), k.scope);
}

std::size_t SharedNodeMemo::slot_of(const Key& key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = KeyHash{}(key)&mask;
  while (slots_[at].key.node != nullptr && !(slots_[at].key == key)) at = (at + 1) & mask;
  return at;
}

const ExprRef* SharedNodeMemo::find_kept(const Key& key) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[slot_of(key)];
  return slot.key.node == nullptr ? nullptr : &*slot.typed;
}

void SharedNodeMemo::keep(const Key& key, const ExprRef& typed) {
  // Grows before any slot is referenced, since growing moves them. 64 slots take 32 keys; the 33rd
  // doubles the table.
  if (2 * (used_ + 1) > slots_.size()) grow();
  Slot& slot = slots_[slot_of(key)];
  if (slot.key.node != nullptr) return;
  slot.key = key;
  slot.typed.emplace(typed);
  filter_ |= filter_bit(key.node);
  ++used_;
  if (key.scope != 0) ++bound_;
}

void SharedNodeMemo::forget(const void* node) {
  if (slots_.empty()) return;
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = slot_of(Key{node, 0});
  if (slots_[hole].key.node == nullptr) return;
  slots_[hole].typed.reset();
  slots_[hole].held.reset();
  slots_[hole].key = Key{nullptr, 0};
  // `bound_` stays, as only scope 0 is dropped here; the filter bit stays because other kept nodes
  // may share it.
  --used_;
  // The keys after the hole in its run move back into it when the hole lies between the slot
  // they hash to and the slot they sit in, so that every key stays reachable from its own slot.
  for (std::size_t at = (hole + 1) & mask; slots_[at].key.node != nullptr; at = (at + 1) & mask) {
    const std::size_t home = KeyHash{}(slots_[at].key) & mask;
    // With the hole at 5, a key at 7 whose home is 6 stays (1 < 2), while one whose home is 4
    // moves (3 >= 2). The mask keeps this right across the table's end.
    if (((at - home) & mask) < ((at - hole) & mask)) continue;
    slots_[hole] = std::move(slots_[at]);
    // A moved-from optional still holds a value, so it is reset explicitly.
    slots_[at].typed.reset();
    slots_[at].held.reset();
    slots_[at].key = Key{nullptr, 0};
    hole = at;
  }
}

void SharedNodeMemo::grow() {
  constexpr std::size_t kFirstSlots = 64;
  std::vector<Slot> old(slots_.empty() ? kFirstSlots : 2 * slots_.size());
  old.swap(slots_);  // out of memory, the memo stays as it was
  for (Slot& slot : old) {
    if (slot.key.node == nullptr) continue;
    Slot& moved = slots_[slot_of(slot.key)];
    moved.key = slot.key;
    moved.typed = std::move(slot.typed);
    moved.held = std::move(slot.held);
  }
}

bool SharedNodeMemo::let_go(const LatexExprRef& node) {
  Slot* slot = slots_.empty() ? nullptr : &slots_[slot_of(Key{node.get(), 0})];
  if (slot != nullptr && slot->key.node == nullptr) slot = nullptr;
  // The slot's own hold is not counted: with the caller it makes a use count of 2, hence one
  // holder.
  const long holders = node.shared().use_count() - (slot != nullptr && slot->held ? 1 : 0);
  if (holders > 1) {
    if (slot != nullptr && !slot->held) slot->held = node.shared();
    return false;
  }
  if (slot != nullptr) forget(node.get());
  return true;
}

void SharedNodeMemo::clear_polling() {
  support::InterruptCountdown countdown;
  for (Slot& slot : slots_) {
    countdown.tick();
    // Released slot by slot so that polling happens between the frees.
    slot.typed.reset();
    slot.held.reset();
    slot.key = Key{nullptr, 0};
  }
  slots_ = {};
  held_ = {};
  used_ = 0;
  bound_ = 0;
  filter_ = 0;
}

SharedNodeScope::SharedNodeScope(TypingEnv& env)
    : env_(env), exceptions_(std::uncaught_exceptions()) {
  // Outlives the scope, so steps add up across calls; a countdown per scope would tick once and
  // vanish.
  thread_local support::InterruptCountdown countdown;
  countdown.tick();
  if (env.shared_nodes == nullptr) {
    own_.emplace();
    env.shared_nodes = &*own_;
  }
}

SharedNodeScope::~SharedNodeScope() {
  if (!own_) return;
  env_.shared_nodes = nullptr;
  // Compared with the count at entry, so a scope opened while another exception unwinds is not
  // taken for a failed one.
  if (std::uncaught_exceptions() > exceptions_) support::release_in_background(*own_);
}

ExprRef SharedNodeScope::done(ExprRef typed) {
  if (own_) own_->clear_polling();
  return typed;
}

std::uint64_t next_binder_scope() {
  static std::atomic<std::uint64_t> last{0};
  // Starts at 1, as scope 0 means no open binder; uniqueness needs no stronger memory order.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace bq::typing
