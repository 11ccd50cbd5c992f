#pragma once
// Compiled rules: expressions and actions over registers, queries as atoms with join plans
// for naive and semi-naive matching, rule sets and back-off schedulers.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "eqsat/internal/inline_vector.h"
#include "eqsat/program.h"
#include "eqsat/internal/values.h"

namespace eqsat {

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

// A query term: a variable or a constant.
struct QTerm {
  bool is_var = false;
  uint32_t var = 0;
  Val value = 0;
  SortId sort = kNoSort;
};

struct QAtom {
  bool is_prim = false;
  uint32_t id = 0;               // table or primitive
  InlineVector<QTerm, 4> terms;  // inputs then output
};

struct PlanStep {
  enum class Col : uint8_t { Key, Bind, Check, Ignore };
  uint32_t atom = 0;
  uint32_t mask = 0;           // table atoms: the key columns
  InlineVector<Col, 8> cols;   // per term
  int32_t table_ordinal = -1;  // number of the table atom in query order, for semi-naive matching
};

// The semi-naive plans of a query of two table atoms or more, by table atom: the plan led by it,
// and its lead (its steps up to and through that atom), each made on its first use. A join
// whose led atom's table has no new row finds nothing past that atom, and runs the lead alone:
// most tables of a rule gain no row in most passes, and their plans are then never made.
struct DeltaPlans {
  explicit DeltaPlans(std::vector<std::vector<PlanStep>> leads);
  DeltaPlans(const DeltaPlans&) = delete;
  DeltaPlans& operator=(const DeltaPlans&) = delete;
  ~DeltaPlans();

  // Made with the leads, all at once: they share the steps of the primitives of constants, and
  // each is the plan of one atom then.
  std::vector<std::vector<PlanStep>> leads;
  std::unique_ptr<std::atomic<const std::vector<PlanStep>*>[]> led;
};

// A query's join plans, each made on its first use (join_plans.h) and never changed after:
// copies of the query, the clones of an instance on any thread, share them.
struct JoinPlans {
  std::atomic<const std::vector<PlanStep>*> full{nullptr};  // naive matching
  std::atomic<const DeltaPlans*> delta{nullptr};            // semi-naive

  JoinPlans() = default;
  JoinPlans(const JoinPlans&) = delete;
  JoinPlans& operator=(const JoinPlans&) = delete;
  ~JoinPlans();
};

struct Query {
  uint32_t nvars = 0;
  std::vector<QAtom> atoms;
  std::shared_ptr<JoinPlans> plans = std::make_shared<JoinPlans>();
  uint32_t table_atoms = 0;
  bool unsat = false;
  // Constants whose canonical value can change with unions (e-classes, containers). When one
  // does, matches over old rows can appear, so semi-naive matching starts over.
  std::vector<QTerm> class_consts;
};

// What a rule declared without a name is named by: the parts of its command (a rule's body
// and head, or a rewrite's sides and conditions), written as text only when a report needs
// the name. The two rules of a birewrite share them.
struct RuleText {
  Command::Kind kind = Command::Kind::Rule;
  std::vector<Fact> facts;
  std::vector<Action> actions;
  Expr lhs, rhs;
  bool subsume = false;
};

// A rule's query and actions, as compiled: never changed once compiled, so the clones of an
// instance (on any thread) share one copy instead of copying every plan.
struct CompiledRule {
  Query query;
  std::vector<CAction> actions;
  uint32_t nregs = 0;
};

// The declarations a rule declared with its compile put off sees, whenever it is compiled:
// the tables and primitives declared before it (ids are given in order, so every clone has
// the same ones below these counts) and no global, as there was none when it was declared.
struct TypingHorizon {
  uint32_t tables = 0;
  uint32_t prims = 0;
};

// A rule whose compile is put off until a run first needs it (deferred_rules.h): its command's
// parts, and the compiled rule once made, shared by the clones of the instance that declared
// it on any thread, so that it is compiled once for all of them.
struct DeferredRule {
  std::shared_ptr<const RuleText> source;
  bool reversed = false;  // a birewrite's second rule: its sides swapped
  TypingHorizon horizon;
  std::mutex compiling;
  std::shared_ptr<const CompiledRule> compiled;  // under `compiling`
};

struct Rule {
  // Empty while the rule is named by `text`; `reversed` marks the second rule of a birewrite.
  std::string name;
  std::shared_ptr<const RuleText> text;
  bool reversed = false;
  uint32_t ruleset = 0;
  std::shared_ptr<const CompiledRule> compiled;  // null while a deferred compile is pending
  std::shared_ptr<DeferredRule> deferred;
  uint32_t since = 0;
  std::vector<Val> consts_seen;  // canonical values of query.class_consts at the last match
};

// A rule a builder made (built_rules.h), as every instance that takes it holds it: its name
// (empty: named by its source, written when a report needs it) and its compile, put off.
struct BuiltRule {
  std::string name;
  std::shared_ptr<DeferredRule> deferred;
};

// Rules of a set made by a builder when a run of the set first needs them
// (EGraph::add_rule_builder), shared by the instance that declared the builder and its clones on
// any thread, so that they are built once for all of them.
struct RuleBuilder {
  std::vector<Command> (*build)() = nullptr;
  std::vector<Literal> literals;  // interned as the builder was declared, in this order
  TypingHorizon horizon;
  std::mutex building;
  bool built = false;            // under `building`
  std::vector<BuiltRule> rules;  // under `building`, never changed once built
};

struct Ruleset {
  std::string name;
  std::vector<uint32_t> rules;
  // Builders whose rules this instance has yet to take, each with the place in `rules` where
  // its rules go (counted without those of the builders before it).
  struct Pending {
    size_t position = 0;
    std::shared_ptr<RuleBuilder> builder;
  };
  std::vector<Pending> pending;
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

}  // namespace eqsat
