// Schedules: iterations of rule sets (optionally under a back-off scheduler), sequences,
// repetitions and saturation, bounded by the run limits.

#include <algorithm>

#include "eqsat/internal/compile.h"
#include "eqsat/internal/commands.h"
#include "eqsat/internal/deferred_rules.h"

namespace eqsat {

using State = EGraph::State;

namespace {

// Where a rule's semi-naive matching starts, kept so that an iteration stopped by a limit can
// hand its unapplied matches to the next run.
struct Progress {
  uint32_t since = 0;
  std::vector<Val> consts_seen;
};

// Prefetches the first lookup of the matches a few steps ahead of the one whose actions run:
// the hash slot far ahead, the row it names nearer, so that the misses of large tables overlap.
class LookupAhead {
 public:
  LookupAhead(State& st, const CExpr* call, const Val* matches, uint32_t nvars, uint64_t count)
      : st_(st), call_(call), matches_(matches), nvars_(nvars), count_(count) {
    // A table whose hash fits the processor's nearer caches gains less than hashing costs.
    if (call_ && st.tables[call_->index].slot_count() < kLargeTable) call_ = nullptr;
  }

  void advance(uint64_t m) {
    if (!call_) return;
    const Table& t = st_.tables[call_->index];
    if (m + kFar < count_) {
      const uint64_t h = hash_at(m + kFar);
      hashes_[(m + kFar) % kFar] = h;
      t.prefetch_slot(h);
    }
    if (m + kNear < count_) t.prefetch_row(hashes_[(m + kNear) % kFar]);
  }

 private:
  static constexpr uint64_t kFar = 16, kNear = 8;
  // Slots of 512 KiB and more: past a core's own cache (measured: a lower bound slows small
  // saturations, a higher one leaves the misses of mid-sized tables exposed).
  static constexpr size_t kLargeTable = size_t{1} << 16;
  uint64_t hash_at(uint64_t m) {
    const Val* regs = matches_ + m * nvars_;
    Val args[8];
    for (size_t i = 0; i < call_->args.size(); ++i) {
      const CExpr& a = call_->args[i];
      args[i] = st_.canon(a.sort, a.k == CExpr::K::Reg ? regs[a.index] : a.value);
    }
    return st_.tables[call_->index].input_hash(args);
  }
  State& st_;
  const CExpr* call_;
  const Val* matches_;
  uint32_t nvars_;
  uint64_t count_;
  uint64_t hashes_[kFar] = {};
};

Res<bool> run_iteration(State& st, uint32_t ruleset, BackOff* bo) {
  if (!st.runner.next_iteration())
    return std::unexpected(st.runner.reached("iteration", st.runner.limits().iterations));
  if (st.runner.interrupted()) return std::unexpected(*st.runner.stopped());
  if (auto compiled = compile_deferred_rules(st, ruleset); !compiled)
    return std::unexpected(std::move(compiled.error()));
  const uint64_t before = st.changes;
  const std::vector<uint32_t> rule_ids = st.rulesets[ruleset].rules;
  // The matches of each rule, in buffers kept from one iteration to the next (a saturating
  // run would otherwise grow them from nothing, and touch fresh memory, every iteration).
  std::vector<std::vector<Val>>& found = st.match_buffers;
  if (found.size() < rule_ids.size()) found.resize(rule_ids.size());
  for (std::vector<Val>& f : found) f.clear();
  std::vector<uint64_t> counts(rule_ids.size(), 0);
  std::vector<Progress> saved;
  saved.reserve(rule_ids.size());
  for (uint32_t id : rule_ids)
    saved.push_back(Progress{st.rules[id].since, st.rules[id].consts_seen});
  // Rules from `first` on get their previous starting points back: their matches were not
  // all applied. The database is rebuilt so that it is canonical behind the error.
  auto stop = [&](size_t first, Error error) -> Res<bool> {
    for (size_t k = first; k < rule_ids.size(); ++k) {
      st.rules[rule_ids[k]].since = saved[k].since;
      st.rules[rule_ids[k]].consts_seen = std::move(saved[k].consts_seen);
    }
    st.match_buffers = {};
    (void)st.rebuild();
    return std::unexpected(std::move(error));
  };
  uint64_t buffered = 0;  // bytes of the matches held for the action phase
  for (size_t k = 0; k < rule_ids.size(); ++k) {
    Rule& r = st.rules[rule_ids[k]];
    BackOff::RuleState* ban = nullptr;
    if (bo) {
      ban = &bo->rules[rule_ids[k]];
      if (ban->banned_until > bo->iteration) continue;
    }
    const uint32_t nvars = r.compiled->query.nvars;
    uint32_t since = r.since;
    std::vector<Val> consts_now;
    for (const QTerm& t : r.compiled->query.class_consts)
      consts_now.push_back(st.canon(t.sort, t.value));
    if (consts_now != r.consts_seen) since = 0;
    // Under a back-off scheduler, finding one match more than the limit is enough to ban.
    uint64_t limit = UINT64_MAX;
    if (ban) {
      uint64_t shift = std::min<uint64_t>(ban->times_banned, 32);
      limit =
          bo->match_limit > (UINT64_MAX >> 1 >> shift) ? UINT64_MAX >> 1 : bo->match_limit << shift;
    }
    const uint64_t match_bytes = nvars * sizeof(Val) + 1;
    const bool complete = st.match(
        r.compiled->query, !st.runner.naive(), since,
        [&](const Val* regs) {
          found[k].insert(found[k].end(), regs, regs + nvars);
          ++counts[k];
          buffered += match_bytes;
          return !st.over_memory(buffered);
        },
        limit == UINT64_MAX ? UINT64_MAX : limit + 1);
    if (!complete)
      return stop(
          0, st.runner.stopped().value_or(st.runner.reached("match", st.runner.limits().matches)));
    if (ban) {
      uint64_t shift = std::min<uint64_t>(ban->times_banned, 32);
      if (counts[k] > limit) {
        const uint64_t length =
            bo->ban_length > (UINT64_MAX >> 1 >> shift) ? UINT64_MAX >> 1 : bo->ban_length << shift;
        ban->banned_until = bo->iteration + length;
        ++ban->times_banned;
        buffered -= found[k].size() * sizeof(Val) + counts[k];
        found[k].clear();
        counts[k] = 0;
        continue;
      }
    }
    r.since = st.clock + 1;
    r.consts_seen = std::move(consts_now);
    st.runner.count_matches(rule_ids[k], counts[k]);
  }
  ++st.clock;
  std::vector<Val> regs;
  for (size_t k = 0; k < rule_ids.size(); ++k) {
    const Rule& r = st.rules[rule_ids[k]];
    const uint32_t nvars = r.compiled->query.nvars;
    regs.assign(r.compiled->nregs, 0);
    LookupAhead ahead(st, State::leading_lookup(r.compiled->actions, nvars), found[k].data(), nvars,
                      counts[k]);
    for (uint64_t m = 0; m < counts[k]; ++m) {
      ahead.advance(m);
      std::copy_n(found[k].begin() + static_cast<ptrdiff_t>(m * nvars), nvars, regs.begin());
      if (auto res = st.run_actions(r.compiled->actions, regs); !res) return stop(k, res.error());
      // Checked after every match, so that one rule cannot fill memory before the check.
      if (st.total_rows() > st.runner.limits().rows)
        return stop(k, st.runner.reached("database size", st.runner.limits().rows));
      if (st.over_memory() || st.runner.interrupted_now_and_then())
        return stop(k, *st.runner.stopped());
    }
    found[k].clear();
  }
  if (auto res = st.rebuild(); !res) return std::unexpected(res.error());
  if (st.total_rows() > st.runner.limits().rows)
    return std::unexpected(st.runner.reached("database size", st.runner.limits().rows));
  if (st.over_memory()) return std::unexpected(*st.runner.stopped());
  bool changed = st.changes != before;
  if (bo) {
    ++bo->iteration;
    if (!changed) {
      // Nothing changed: banned rules get another chance before a saturating loop may end.
      // A match limit of 0 never lets a rule fire, so releasing it is no progress (else the
      // loop would never end).
      for (uint32_t id : rule_ids) {
        auto it = bo->rules.find(id);
        if (it != bo->rules.end() && it->second.banned_until > bo->iteration - 1) {
          it->second.banned_until = 0;
          changed |= bo->match_limit > 0;
        }
      }
    }
  }
  return changed;
}

}  // namespace

Res<void> validate_schedule(State& st, const Schedule& s, std::vector<std::string>& schedulers) {
  switch (s.kind) {
    case Schedule::Kind::Run:
    case Schedule::Kind::RunWith: {
      if (auto rs = ruleset_named(st, s.ruleset); !rs) return std::unexpected(rs.error());
      if (s.kind == Schedule::Kind::RunWith && !st.schedulers.contains(s.scheduler) &&
          std::find(schedulers.begin(), schedulers.end(), s.scheduler) == schedulers.end())
        return std::unexpected(unbound("scheduler", s.scheduler));
      if (!s.until.empty()) {
        auto q = compile_rule(st, s.until, {});
        if (!q) return std::unexpected(q.error());
      }
      return {};
    }
    case Schedule::Kind::LetScheduler:
      if (st.schedulers.contains(s.scheduler) ||
          std::find(schedulers.begin(), schedulers.end(), s.scheduler) != schedulers.end())
        return std::unexpected(make_error(Error::Kind::AlreadyBound,
                                          "the name " + s.scheduler + " is already bound",
                                          s.scheduler));
      schedulers.push_back(s.scheduler);
      return {};
    case Schedule::Kind::Seq:
    case Schedule::Kind::Repeat:
    case Schedule::Kind::Saturate:
      for (const Schedule& c : s.children)
        if (auto r = validate_schedule(st, c, schedulers); !r) return r;
      break;
  }
  return {};
}

Res<bool> run_schedule(State& st, const Schedule& s) {
  switch (s.kind) {
    case Schedule::Kind::Run:
    case Schedule::Kind::RunWith: {
      if (!s.until.empty()) {
        auto h = holds(st, s.until);
        if (!h) return std::unexpected(h.error());
        if (*h) return false;
      }
      BackOff* bo = nullptr;
      if (s.kind == Schedule::Kind::RunWith) bo = &st.schedulers.at(s.scheduler);
      return run_iteration(st, st.ruleset_ids.at(s.ruleset), bo);
    }
    case Schedule::Kind::Seq: {
      bool any = false;
      for (const Schedule& c : s.children) {
        auto r = run_schedule(st, c);
        if (!r) return r;
        any |= *r;
      }
      return any;
    }
    case Schedule::Kind::Repeat: {
      bool any = false;
      for (uint64_t k = 0; k < s.count; ++k) {
        auto r = run_schedule(st, s.children.at(0));
        if (!r) return r;
        // A pass that changed nothing is a fixpoint: the remaining passes would repeat it.
        if (!*r) break;
        any = true;
      }
      return any;
    }
    case Schedule::Kind::Saturate: {
      bool any = false;
      for (;;) {
        auto r = run_schedule(st, s.children.at(0));
        if (!r) return r;
        if (!*r) return any;
        any = true;
      }
    }
    case Schedule::Kind::LetScheduler: {
      BackOff bo;
      if (s.match_limit) bo.match_limit = *s.match_limit;
      if (s.ban_length) bo.ban_length = *s.ban_length;
      st.schedulers[s.scheduler] = std::move(bo);
      return false;
    }
  }
  return false;
}

}  // namespace eqsat
