#pragma once
// The internals of an e-graph instance, shared by the .cpp files of the engine only.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "eqsat/egraph.h"
#include "eqsat/extension.h"

namespace eqsat {

using Val = uint64_t;
inline constexpr SortId kNoSort = UINT32_MAX;
inline constexpr SortId kI64 = 0, kF64 = 1, kString = 2, kBool = 3, kUnit = 4;

enum class SortKind : uint8_t { I64, F64, String, Bool, Unit, Eq, Vec, Set, Custom };

struct ExtractCache;  // extract.cpp

struct SortInfo {
  std::string name;
  SortKind kind = SortKind::Eq;
  SortId element = kNoSort;  // containers
  std::string value_type;    // base sorts: the type of their values
  uint32_t custom = 0;       // registered base sorts: index into State::customs
  // Containers whose elements reach e-classes (directly or through inner containers): their
  // values change when classes merge.
  bool holds_classes = false;
  bool is_container() const { return kind == SortKind::Vec || kind == SortKind::Set; }
};

// An expression of an action or a merge, compiled against registers.
struct CExpr {
  enum class K : uint8_t { Reg, Const, Table, Prim };
  K k = K::Const;
  uint32_t index = 0;  // register, table or primitive
  Val value = 0;       // Const
  SortId sort = kNoSort;
  std::vector<CExpr> args;

  CExpr() = default;
  CExpr(const CExpr&) = default;
  CExpr(CExpr&&) noexcept = default;
  CExpr& operator=(const CExpr&) = default;
  CExpr& operator=(CExpr&&) noexcept = default;
  ~CExpr();  // without recursion: expressions inserted through the API can be very deep
};

struct CAction {
  enum class K : uint8_t { Let, Set, Union, Subsume, Delete, Insert };
  K k = K::Insert;
  uint32_t reg = 0;    // Let
  uint32_t table = 0;  // Set, Subsume, Delete
  std::vector<CExpr> args;
  CExpr a, b;
};

struct Table {
  enum class Kind : uint8_t { Constructor, Function, Relation };
  std::string name;
  Kind kind = Kind::Constructor;
  std::vector<SortId> inputs;
  SortId output = kNoSort;
  int64_t cost = 1;
  bool unextractable = false;
  std::optional<CExpr> merge;
  uint32_t arity = 0;  // number of inputs; a row holds arity + 1 values

  std::vector<Val> cols;
  std::vector<uint32_t> ts;
  std::vector<uint8_t> flags;
  size_t live = 0;
  size_t dead = 0;
  // Column indexes are valid while their version equals this; appends keep them up to date and
  // removed or subsumed rows are skipped when read, so only compaction changes it.
  uint64_t version = 0;
  std::vector<uint8_t> col_is_eq;
  std::vector<uint8_t> col_holds_classes;  // container columns whose values hold e-classes

  // Open-addressing hash of the input columns: slot holds row + 1, 0 empty, kTomb removed.
  std::vector<uint32_t> slots;
  size_t slots_used = 0;

  struct ColumnIndex {
    uint64_t version = UINT64_MAX;
    size_t entries = 0;  // rows listed, removed ones included
    std::unordered_map<uint64_t, std::vector<uint32_t>> rows;
  };
  std::unordered_map<uint32_t, ColumnIndex> indexes;  // keyed by a mask of bound columns

  uint32_t rows() const { return static_cast<uint32_t>(ts.size()); }
  const Val* row(uint32_t r) const { return cols.data() + static_cast<size_t>(r) * (arity + 1); }
};

inline constexpr uint8_t kLive = 1, kSubsumed = 2;

struct Primitive {
  std::string name;
  std::vector<SortId> inputs;
  SortId output = kNoSort;
  bool variadic = false;  // any number of arguments of inputs[0]
  bool same_sort = false; // two arguments of one (any) sort, like !=
  std::function<std::optional<Val>(EGraph::State&, const Val*, size_t)> body;
};

// A query term: a variable or a constant.
struct QTerm {
  bool is_var = false;
  uint32_t var = 0;
  Val value = 0;
  SortId sort = kNoSort;
};

struct QAtom {
  bool is_prim = false;
  uint32_t id = 0;            // table or primitive
  std::vector<QTerm> terms;   // inputs then output
};

struct PlanStep {
  enum class Col : uint8_t { Key, Bind, Check, Ignore };
  uint32_t atom = 0;
  uint32_t mask = 0;          // table atoms: the key columns
  std::vector<Col> cols;      // per term
  int32_t table_ordinal = -1; // number of the table atom in query order, for semi-naive matching
};

struct Query {
  uint32_t nvars = 0;
  std::vector<SortId> var_sorts;
  std::vector<QAtom> atoms;
  std::vector<PlanStep> plan;                     // naive matching
  std::vector<std::vector<PlanStep>> delta_plans; // semi-naive: one per table atom, led by it
  uint32_t table_atoms = 0;
  bool unsat = false;
  // Constants whose canonical value can change with unions (e-classes, containers). When one
  // does, matches over old rows can appear, so semi-naive matching starts over.
  std::vector<QTerm> class_consts;
};

struct Rule {
  std::string name;
  uint32_t ruleset = 0;
  Query query;
  std::vector<CAction> actions;
  uint32_t nregs = 0;
  uint32_t since = 0;
  std::vector<Val> consts_seen;  // canonical values of query.class_consts at the last match
};

struct Ruleset {
  std::string name;
  std::vector<uint32_t> rules;
};

struct BackOff {
  uint64_t match_limit = 1000;
  uint64_t ban_length = 5;
  uint64_t iteration = 0;
  struct RuleState {
    uint64_t times_banned = 0;
    uint64_t banned_until = 0;
  };
  std::unordered_map<uint32_t, RuleState> rules;
};

struct Use {
  uint32_t table;
  uint32_t row;
  uint32_t col;
};

template <class T>
using Res = std::expected<T, Error>;

// Hashing of names that looks up string views without building a string.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

struct EGraph::State {
  State();

  std::vector<SortInfo> sorts;
  NameMap<SortId> sort_ids;
  std::vector<Table> tables;
  NameMap<uint32_t> table_ids;
  std::vector<Primitive> prims;
  NameMap<std::vector<uint32_t>> prim_ids;
  std::vector<Rule> rules;
  std::vector<Ruleset> rulesets;
  NameMap<uint32_t> ruleset_ids;
  NameMap<TypedValue> globals;
  NameSet bound_names;
  NameMap<BackOff> schedulers;
  NameMap<UserCommandSpec> user_commands;

  // Union-find over e-class ids of every equality sort.
  std::vector<uint32_t> parent;
  std::vector<SortId> class_sort;
  std::vector<std::vector<Use>> uses;
  // Per class: the container values (sort, handle) that hold it, directly or nested.
  std::vector<std::vector<std::pair<SortId, uint32_t>>> class_containers;
  std::vector<uint32_t> pending;  // ids that stopped being canonical since the last rebuild

  // Interned base values.
  // A deque keeps each string in place, so the index can key on views of the stored text.
  std::deque<std::string> strings;
  std::unordered_map<std::string_view, uint32_t> string_ids;
  std::vector<double> floats;
  std::unordered_map<uint64_t, uint32_t> float_ids;
  // Interned container values, per container sort.
  struct ContainerStore {
    std::vector<std::vector<Val>> values;
    std::unordered_map<uint64_t, std::vector<uint32_t>> by_hash;
    // For sorts that hold classes: the table cells holding each value, so that a merge of an
    // element class finds the rows to re-canonicalise without scanning tables.
    std::vector<std::vector<Use>> uses;
  };
  std::unordered_map<SortId, ContainerStore> containers;

  // Registered base sorts: their specification and interned payloads.
  struct CustomStore {
    BaseSortSpec spec;
    std::vector<uint64_t> payloads;
    std::unordered_map<uint64_t, uint32_t> by_key;
  };
  std::vector<CustomStore> customs;
  EGraph* owner = nullptr;  // for the callbacks of registered primitives

  uint32_t clock = 0;
  uint64_t changes = 0;
  size_t live_rows = 0;  // live entries of all tables
  uint64_t compactions = 0;  // row numbers change with each
  // Best nodes of the last extraction, valid while nothing changed (extract.cpp).
  std::shared_ptr<ExtractCache> extract_cache;
  RunLimits limits;
  bool naive = false;
  // Per command: rows visited by joins (against limits.matches), the command's name for limit
  // messages, and the first limit reached by a part that cannot return an error itself (a
  // primitive refusing to build a value, a join stopping).
  uint64_t work = 0;
  const char* activity = "command";
  std::optional<Error> limit_error;
  uint64_t value_bytes = 0;  // interned strings, floats, containers and payloads
  // Per run-schedule command: iterations run and match counts.
  uint64_t run_iterations = 0;
  std::vector<uint64_t> run_matches;

  // --- limits ---
  // Starts the budgets of a command (or of an API call that works like one).
  void begin(const char* what) {
    work = 0;
    limit_error.reset();
    activity = what;
  }
  // After std::bad_alloc: drops caches and restores a canonical database where possible.
  void recover_from_exhaustion();
  Error limit_reached(const char* name, uint64_t limit, bool bytes = false) const;
  // Records the memory limit as reached when interned values exceed it; true then.
  bool over_memory(uint64_t extra = 0);
  // The first limit recorded, or the given one.
  Error recorded_limit(Error fallback) const { return limit_error ? *limit_error : fallback; }

  // --- sorts and names ---
  Res<void> bind_name(const std::string& name);
  SortId add_sort(std::string name, SortKind kind, SortId element = kNoSort);
  std::optional<SortId> find_sort(std::string_view name) const;
  bool is_eq(SortId s) const { return sorts[s].kind == SortKind::Eq; }

  // --- base values ---
  Val intern_string(std::string_view s);
  Val intern_float(double d);
  double float_of(Val v) const { return floats[v]; }
  Val intern_literal(const Literal& lit);
  static SortId literal_sort(const Literal& lit);
  Literal literal_of(SortId sort, Val v) const;
  Val intern_container(SortId sort, std::vector<Val> elements);
  Val intern_custom(SortId sort, uint64_t payload);
  // A value as text for error messages.
  std::string value_text(SortId sort, Val v) const;
  const std::vector<Val>& container_of(SortId sort, Val v) const;
  // The table cells holding a container value of column `c` of `t` (a class-holding sort).
  std::vector<Use>& container_uses(const Table& t, uint32_t c, Val v) {
    return containers[c < t.arity ? t.inputs[c] : t.output].uses[v];
  }
  // The distinct e-classes a container value holds, directly or in inner containers.
  void container_leaves(SortId sort, Val v, std::vector<uint32_t>& out) const;

  // --- union-find ---
  Val fresh_class(SortId sort);
  uint32_t find(uint32_t id);
  Val canon(SortId sort, Val v);
  bool union_classes(Val a, Val b);

  // --- tables ---
  std::optional<uint32_t> find_row(const Table& t, const Val* inputs) const;
  uint32_t append_row(uint32_t table, const Val* inputs, Val output, uint8_t extra_flags);
  void kill_row(uint32_t table, uint32_t row);
  // Sets the output of an entry, merging with an existing output.
  Res<void> insert(uint32_t table, const Val* inputs, Val output, bool subsumed = false);
  // Looks up an entry; constructors create a fresh class, relations insert, functions fail.
  Res<Val> lookup_or_create(uint32_t table, const Val* inputs);
  Res<void> rebuild();
  void compact();
  size_t total_rows() const;

  // --- primitives ---
  void add_primitive(Primitive p);
  void register_builtin_primitives();
  void register_container_primitives(SortId sort);

  // --- evaluation of compiled expressions and actions ---
  Res<Val> eval(const CExpr& e, std::vector<Val>& regs);
  Res<Val> apply(const CExpr& call, const Val* args);
  Res<void> run_actions(const std::vector<CAction>& actions, std::vector<Val>& regs);

  // --- matching ---
  const std::vector<uint32_t>& index_rows(uint32_t table, uint32_t mask, uint64_t key_hash);
  // Calls `emit` with the registers of every match, or of the first `max_matches`, until emit
  // returns false; `since` restricts to matches with a new row. Every row visited counts
  // against limits.matches; returns false when a limit stopped the join (limit_error).
  bool match(const Query& q, bool semi_naive, uint32_t since,
             const std::function<bool(const Val*)>& emit, uint64_t max_matches = UINT64_MAX);

  // --- extraction ---
  Res<Extraction> extract(SortId sort, Val value);
  // Up to `n` terms of a value's class, one per node, cheapest first, in one term DAG.
  Res<Output> extract_variants(SortId sort, Val value, uint64_t n);
  // The first `limit` rows of a table as (input term, output term) pairs in one term DAG.
  Res<Output> function_rows(uint32_t table, std::optional<uint64_t> limit);
  // Appends the text of a term while the output stays within limits.output.
  Res<void> append_term_text(std::string& out, const TermDag& dag, TermId id) const;
};

uint64_t hash_values(const Val* v, size_t n);

}  // namespace eqsat
