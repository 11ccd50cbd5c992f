#pragma once
// The internals of an e-graph instance, shared by the .cpp files of the engine only. The state
// ties the parts together: declarations (sorts, tables, primitives, rules), the union-find,
// the value store and the runner; it keeps the cross-references the rebuild needs (which
// table cells hold each class and each container value of classes).

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "eqsat/egraph.h"
#include "eqsat/extension.h"
#include "eqsat/internal/rules.h"
#include "eqsat/internal/runner.h"
#include "eqsat/internal/table.h"
#include "eqsat/internal/union_find.h"
#include "eqsat/internal/value_store.h"

namespace eqsat {

enum class SortKind : uint8_t { I64, F64, String, Bool, Unit, Eq, Vec, Set, Custom };

struct ExtractCache;  // extract.cpp

struct SortInfo {
  std::string name;
  SortKind kind = SortKind::Eq;
  SortId element = kNoSort;  // containers
  std::string value_type;    // base sorts: the type of their values
  uint32_t custom = 0;       // registered base sorts: their store in the value store
  // Containers whose elements reach e-classes (directly or through inner containers): their
  // values change when classes merge.
  bool holds_classes = false;
  bool is_container() const { return kind == SortKind::Vec || kind == SortKind::Set; }
};

struct Primitive {
  std::string name;
  std::vector<SortId> inputs;
  SortId output = kNoSort;
  bool variadic = false;   // any number of arguments of inputs[0]
  bool same_sort = false;  // two arguments of one (any) sort, like !=
  std::function<std::optional<Val>(EGraph::State&, const Val*, size_t)> body;
};

// A table cell: the column of a row.
struct Use {
  uint32_t table;
  uint32_t row;
  uint32_t col;
};

// Hashing of names that looks up string views without building a string. FNV-1a, inline:
// names are short, and the library's general hash costs a call and more rounds than their
// few bytes need (typing a rule looks up every table it names).
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : s) {
      h ^= static_cast<unsigned char>(c);
      h *= 0x100000001b3ull;
    }
    return static_cast<size_t>(h);
  }
};
template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// The receiver of a join's matches: a callable taken by reference, without the allocation and
// indirections of std::function (a join calls it for every match).
class MatchSink {
 public:
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, MatchSink>)
      MatchSink(F&& f)  // NOLINT: converts from any callable, like std::function
      : object_(&f), call_([](void* o, const Val* regs) {
          return (*static_cast<std::remove_reference_t<F>*>(o))(regs);
        }) {}
  bool operator()(const Val* regs) const { return call_(object_, regs); }

 private:
  void* object_;
  bool (*call_)(void*, const Val*);
};

struct EGraph::State {
  State();

  // --- declarations ---
  std::vector<SortInfo> sorts;
  NameMap<SortId> sort_ids;
  std::vector<Table> tables;
  NameMap<uint32_t> table_ids;
  std::vector<Primitive> prims;
  NameMap<std::vector<uint32_t>> prim_ids;
  // A deque: declaring a rule neither moves the earlier ones nor reallocates one large block.
  std::deque<Rule> rules;
  std::vector<Ruleset> rulesets;
  NameMap<uint32_t> ruleset_ids;
  NameMap<TypedValue> globals;
  NameSet bound_names;
  NameMap<BackOff> schedulers;
  NameMap<UserCommandSpec> user_commands;
  EGraph* owner = nullptr;           // for the callbacks of registered primitives
  bool compiled_actions = false;     // EGraph::set_compiled_actions
  bool defer_rule_compiles = false;  // EGraph::set_deferred_rule_compiles
  // While a deferred rule compiles: what its typing may see (rules.h).
  const TypingHorizon* typing_horizon = nullptr;

  // --- the parts ---
  UnionFind classes;
  ValueStore values;
  Runner runner;

  // Per class: its sort, the table cells holding it, and the container values (sort, handle)
  // holding it directly or nested.
  std::vector<SortId> class_sort;
  std::vector<std::vector<Use>> uses;
  std::vector<std::vector<std::pair<SortId, uint32_t>>> class_containers;
  // Per container sort that holds classes: the table cells holding each value, so that a
  // merge of an element class finds the rows to re-canonicalise without scanning tables.
  std::unordered_map<SortId, std::vector<std::vector<Use>>> container_cells;

  uint32_t clock = 0;
  uint64_t changes = 0;
  size_t live_rows = 0;      // live entries of all tables
  uint64_t compactions = 0;  // row numbers change with each
  // The matches of the current iteration, per rule of its set; kept for the next iteration
  // of a run and released when the run ends (schedule.cpp).
  std::vector<std::vector<Val>> match_buffers;
  // Best nodes of the last extraction, valid while nothing changed (extract.cpp).
  std::shared_ptr<ExtractCache> extract_cache;
  // What a print of rows stopped by the interrupt check had built (the terms of many rows and
  // the index of their classes): it dies with the instance, since freeing it can take longer
  // than a stop may wait, and whoever drops a stopped instance can drop it on another thread.
  struct StoppedPrint {
    Output output;
    std::unordered_map<uint32_t, TermId> class_terms;
  };
  std::vector<StoppedPrint> stopped_prints;

  // --- sorts and names ---
  Res<void> bind_name(const std::string& name);
  SortId add_sort(std::string name, SortKind kind, SortId element = kNoSort);
  std::optional<SortId> find_sort(std::string_view name) const;
  bool is_eq(SortId s) const { return sorts[s].kind == SortKind::Eq; }

  // --- values ---
  Val intern_literal(const Literal& lit);
  static SortId literal_sort(const Literal& lit);
  Literal literal_of(SortId sort, Val v) const;
  // Normalises (sets are sorted without duplicates) and interns; records which classes a new
  // value of a class-holding sort holds.
  Val intern_container(SortId sort, std::vector<Val> elements);
  const std::vector<Val>& container_of(SortId sort, Val v) const {
    return values.container(sort, v);
  }
  // A value as text for error messages.
  std::string value_text(SortId sort, Val v) const;
  // The table cells holding a container value of column `c` of `t` (a class-holding sort).
  std::vector<Use>& container_uses(const Table& t, uint32_t c, Val v);
  // The distinct e-classes a container value holds, directly or in inner containers.
  void container_leaves(SortId sort, Val v, std::vector<uint32_t>& out) const;
  // Whether interned values (plus `extra` bytes about to be built) exceed the memory limit;
  // the limit is recorded in the runner when they do.
  bool over_memory(uint64_t extra = 0) { return runner.over_memory(values.bytes() + extra); }

  // --- classes ---
  Val fresh_class(SortId sort);
  uint32_t find(uint32_t id) { return classes.find(id); }
  // The canonical form of a value: its class representative, or a container value with
  // canonical elements (inline for the common cases).
  Val canon(SortId sort, Val v) {
    const SortInfo& info = sorts[sort];
    if (info.kind == SortKind::Eq) return classes.find(static_cast<uint32_t>(v));
    return info.holds_classes ? canon_container(sort, v) : v;
  }
  Val canon_container(SortId sort, Val v);
  bool union_classes(Val a, Val b);

  // --- rows ---
  uint32_t append_row(uint32_t table, const Val* inputs, Val output, uint8_t extra_flags,
                      std::optional<uint64_t> hash = std::nullopt);
  void kill_row(uint32_t table, uint32_t row);
  // Sets the output of an entry, merging with an existing output.
  Res<void> insert(uint32_t table, const Val* inputs, Val output, bool subsumed = false);
  // Looks up an entry; constructors create a fresh class, relations insert, functions fail.
  Res<Val> lookup_or_create(uint32_t table, const Val* inputs);
  // The same without an error value: false when a function has no entry.
  bool find_or_create(uint32_t table, const Val* inputs, Val& out);
  // The output of an entry, or `output` for a new entry (a constructor's node joining a class).
  Val find_or_insert(uint32_t table, const Val* inputs, Val output);
  Res<void> rebuild();
  void compact();
  size_t total_rows() const { return live_rows; }
  // After std::bad_alloc: drops caches and restores a canonical database where possible.
  void recover_from_exhaustion();

  // --- primitives ---
  void add_primitive(Primitive p);
  void register_builtin_primitives();
  void register_container_primitives(SortId sort);

  // --- evaluation of compiled expressions and actions ---
  Res<Val> eval(const CExpr& e, std::vector<Val>& regs);
  // The common case without error values: false when evaluation fails or the expression is
  // deep, and then `eval` evaluates again on the full path (evaluation is idempotent: lookups
  // find what the first attempt created).
  bool try_eval(const CExpr& e, const Val* regs, Val& out, int depth = 0);
  Res<Val> eval_at(const CExpr& e, std::vector<Val>& regs, int depth);
  Res<Val> eval_deep(const CExpr& e, std::vector<Val>& regs);
  // The first table lookup the actions make when its arguments are match registers (below
  // `nvars`) or constants, so that the lookups of later matches can be prefetched.
  static const CExpr* leading_lookup(const std::vector<CAction>& actions, uint32_t nvars);
  Res<Val> apply(const CExpr& call, const Val* args);
  Res<void> run_actions(const std::vector<CAction>& actions, std::vector<Val>& regs);

  // --- matching ---
  // Calls `emit` with the registers of every match, or of the first `max_matches`, until emit
  // returns false; `since` restricts to matches with a new row. Every row visited counts
  // against the match limit; returns false when a limit stopped the join (recorded in the
  // runner).
  bool match(const Query& q, bool semi_naive, uint32_t since, MatchSink emit,
             uint64_t max_matches = UINT64_MAX);

  // --- extraction ---
  Res<Extraction> extract(SortId sort, Val value);
  // Up to `n` terms of a value's class, one per node, cheapest first, in one term DAG.
  Res<Output> extract_variants(SortId sort, Val value, uint64_t n);
  // The first `limit` rows of a table as (input term, output term) pairs in one term DAG, with
  // their text when `text`; without it, the output limit holds on the text's size all the same.
  Res<Output> function_rows(uint32_t table, std::optional<uint64_t> limit, bool text = true);
  // Appends the text of a term while the output stays within the output limit.
  Res<void> append_term_text(std::string& out, const TermDag& dag, TermId id) const;
};

}  // namespace eqsat
