// The values a detection run talks about, on the engine and back: where a constraint comes
// from (`ConstraintDomain`, `ConstraintSource`, the ordered set `ConstraintSources`), groups of
// constraint instances (`ConstraintInstance`, `ConstraintInstances`), sums of decision
// variables (`Variables`) and the hints found (`ConstraintHint`). Writers turn a value into
// the engine expression of its constructors; readers turn an extracted term back, with the
// `UnexpectedTerm` / `ArityMismatch` texts of the vocabulary. Expressions are held by value.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "constraint_detection/hint_names.h"
#include "egraph/conversion.h"
#include "egraph/records.h"
#include "eqsat/program.h"
#include "eqsat/term_dag.h"
#include "support/debug_writer.h"
#include "support/interner.h"

namespace bq::constraint_detection {

using DetExpr = egraph::BQExpr<egraph::PlainExtension>;
using DetCondition = egraph::Condition<egraph::PlainExtension>;
template <class T>
using Box = egraph::Box<T>;
template <class T>
using Converted = egraph::Converted<T>;

struct ConstraintDomain {
  struct Single {
    auto fields() const { return std::tie(); }
  };
  struct Family {
    Box<DetExpr> domain;
    Box<DetExpr> elements;
    auto fields() const { return std::tie(domain, elements); }
  };
  struct Instantiated {
    std::vector<DetExpr> subscripts;
    auto fields() const { return std::tie(subscripts); }
  };
  std::variant<Single, Family, Instantiated> node;
};

struct ConstraintSource {
  std::string name;
  ConstraintDomain domain;
};

// Name byte-wise, then Single < Family < Instantiated, then the domains' expressions.
std::weak_ordering compare(const ConstraintDomain& a, const ConstraintDomain& b);
std::weak_ordering compare(const ConstraintSource& a, const ConstraintSource& b);
inline bool operator==(const ConstraintSource& a, const ConstraintSource& b) {
  return compare(a, b) == 0;
}

// An ordered set without duplicates, ascending.
class ConstraintSources {
 public:
  ConstraintSources() = default;
  // Sorts and collapses equal sources.
  explicit ConstraintSources(std::vector<ConstraintSource> sources);
  // The same, Ctrl-C polled while a million sources are sorted (a family mapped to its rows).
  struct Polled {};
  ConstraintSources(std::vector<ConstraintSource> sources, Polled);
  const std::vector<ConstraintSource>& items() const { return items_; }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<ConstraintSource> items_;
};

struct ConstraintInstance {
  std::string name;
  std::vector<DetExpr> subscripts;
  auto fields() const { return std::tie(name, subscripts); }
};

struct ConstraintInstances {
  struct Instance {
    ConstraintInstance instance;
    auto fields() const { return std::tie(instance); }
  };
  struct Union {
    Box<ConstraintInstances> left, right;
    auto fields() const { return std::tie(left, right); }
  };
  struct Family {
    std::vector<DetCondition> conditions;
    Box<ConstraintInstances> body;
    auto fields() const { return std::tie(conditions, body); }
  };
  struct Empty {
    auto fields() const { return std::tie(); }
  };
  std::variant<Instance, Union, Family, Empty> node;

  ConstraintInstances(Instance v) : node(std::move(v)) {}  // NOLINT: implicit by design
  ConstraintInstances(Union v) : node(std::move(v)) {}     // NOLINT
  ConstraintInstances(Family v) : node(std::move(v)) {}    // NOLINT
  ConstraintInstances(Empty v) : node(v) {}                // NOLINT
  ConstraintInstances(const ConstraintInstances&) = default;
  ConstraintInstances(ConstraintInstances&&) noexcept = default;
  ConstraintInstances& operator=(const ConstraintInstances&) = default;
  ConstraintInstances& operator=(ConstraintInstances&&) noexcept = default;
  ~ConstraintInstances();  // without recursion: unions nest as deep as a model's sums
};

// A sum of free (global) decision variables.
struct Variables {
  struct Var {  // one variable, with optional subscripts
    support::Symbol var;
    std::vector<DetExpr> subs;
    auto fields() const { return std::tie(var, subs); }
  };
  struct Family {  // a sum over bound variables
    std::vector<DetCondition> condition;
    Box<Variables> body;
    auto fields() const { return std::tie(condition, body); }
  };
  struct Stream {  // every element of a variable, summed as a whole
    support::Symbol body;
    auto fields() const { return std::tie(body); }
  };
  struct Union {  // two sums added
    Box<Variables> left, right;
    auto fields() const { return std::tie(left, right); }
  };
  std::variant<Var, Family, Stream, Union> node;

  Variables(Var v) : node(std::move(v)) {}     // NOLINT: implicit by design
  Variables(Family v) : node(std::move(v)) {}  // NOLINT
  Variables(Stream v) : node(v) {}             // NOLINT
  Variables(Union v) : node(std::move(v)) {}   // NOLINT
  Variables(const Variables&) = default;
  Variables(Variables&&) noexcept = default;
  Variables& operator=(const Variables&) = default;
  Variables& operator=(Variables&&) noexcept = default;
  ~Variables();  // without recursion: a sum built in a loop nests its unions deeply
};

// One alternative per hint kind, each naming its kind: a kind without its record does not
// compile.
struct ConstraintHint {
  struct OneHot {
    static constexpr ConstraintHintName kind = ConstraintHintName::OneHot;
    ConstraintSources sources;
    Variables binary_sum;
    auto fields() const { return std::tie(sources, binary_sum); }
  };
  struct Sos1 {
    static constexpr ConstraintHintName kind = ConstraintHintName::Sos1;
    ConstraintSources binary_var_source;
    ConstraintInstances big_m_source;
    Variables variables;
    auto fields() const { return std::tie(binary_var_source, big_m_source, variables); }
  };
  std::variant<OneHot, Sos1> node;

  ConstraintHintName kind() const {
    return std::visit([](const auto& hint) { return std::decay_t<decltype(hint)>::kind; }, node);
  }
};
// The alternatives are the kinds in code order, one each.
namespace detail {
template <class Node, std::size_t K>
constexpr bool alternative_is_kind() {
  if constexpr (K < std::variant_size_v<Node>)
    return static_cast<std::size_t>(std::variant_alternative_t<K, Node>::kind) == K;
  else
    return false;
}
template <class Node, std::size_t... K>
constexpr bool alternatives_are_kinds(std::index_sequence<K...>) {
  return (alternative_is_kind<Node, K>() && ...);
}
}  // namespace detail
static_assert(std::variant_size_v<decltype(ConstraintHint::node)> == kConstraintHintNameCount,
              "every constraint hint kind has its record in ConstraintHint");
static_assert(detail::alternatives_are_kinds<decltype(ConstraintHint::node)>(
                  std::make_index_sequence<kConstraintHintNameCount>{}),
              "the records of ConstraintHint are in the kinds' code order");

// ---- writers ----
eqsat::Expr constraint_domain_to_engine_expr(const ConstraintDomain& domain);
eqsat::Expr constraint_source_to_engine_expr(const ConstraintSource& source);
// The source of a family named `name` whose domain is the engine expression `domain` (a
// global bound to it, say) and whose elements are `elements`.
eqsat::Expr family_source_to_engine_expr(const std::string& name, eqsat::Expr domain,
                                         const DetExpr& elements);
// (set-of S1 … Sn) in the set's order; (set-of) when empty.
eqsat::Expr constraint_sources_to_engine_expr(const ConstraintSources& sources);
eqsat::Expr constraint_instance_to_engine_expr(const ConstraintInstance& instance);
eqsat::Expr constraint_instances_to_engine_expr(const ConstraintInstances& instances);

// ---- readers ----
Converted<ConstraintDomain> constraint_domain_from_term(const eqsat::TermDag& dag,
                                                        eqsat::TermId id);
Converted<ConstraintSource> constraint_source_from_term(const eqsat::TermDag& dag,
                                                        eqsat::TermId id);
Converted<ConstraintSources> constraint_sources_from_term(const eqsat::TermDag& dag,
                                                          eqsat::TermId id);
Converted<ConstraintInstance> constraint_instance_from_term(const eqsat::TermDag& dag,
                                                            eqsat::TermId id);
Converted<ConstraintInstances> constraint_instances_from_term(const eqsat::TermDag& dag,
                                                              eqsat::TermId id);
Converted<Variables> variables_from_term(const eqsat::TermDag& dag, eqsat::TermId id);
Converted<ConstraintHint> constraint_hint_from_term(const eqsat::TermDag& dag, eqsat::TermId id);

// ---- debug forms ----
void debug_fmt(support::DebugWriter& w, const ConstraintDomain& domain);
void debug_fmt(support::DebugWriter& w, const ConstraintSource& source);
void debug_fmt(support::DebugWriter& w, const ConstraintSources& sources);
void debug_fmt(support::DebugWriter& w, const ConstraintInstance& instance);
void debug_fmt(support::DebugWriter& w, const ConstraintInstances& instances);
void debug_fmt(support::DebugWriter& w, const Variables& variables);
void debug_fmt(support::DebugWriter& w, const ConstraintHint& hint);

}  // namespace bq::constraint_detection
