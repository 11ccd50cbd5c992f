/*
 * Carries detection values across the engine boundary: writers build constructor calls from C++
 * values, readers rebuild the values from terms of a `TermDag`, and the first child that fails to
 * decode ends the read with its error. A reader checks the head and the number of children before
 * it indexes them. Where a type has both a writer and a reader, their constructor names and child
 * order must agree. Nested unions and families are read and written by recursion under
 * `ast::run_guarded`, but destroyed by a loop. A source set is sorted and without duplicates once
 * constructed.
 */
#include "constraint_detection/detection_records.h"

#include <algorithm>
#include <utility>

#include "ast/debug/field_table.h"
#include "ast/debug/form_writing.h"
#include "ast/deep_recursion.h"
#include "egraph/engine_call.h"
#include "egraph/expr_decoding.h"
#include "egraph/expr_encoding.h"
#include "egraph/leaf_terms.h"
#include "egraph/list_terms.h"
#include "egraph/record_debug.h"
#include "support/background_release.h"
#include "support/interrupt.h"
#include "support/iterative_release.h"

namespace bq::constraint_detection {

namespace {

using egraph::arity_mismatch;
using egraph::engine_call;
using egraph::PlainExtension;
using egraph::unexpected_term;
using eqsat::TermDag;
using eqsat::TermId;

// Lexicographic: the first differing pair decides, and without one the shorter list comes first.
// For `[i]` and `[i, j]`, `n` is 1, the one pair is equal, and 1 <=> 2 makes the first list the
// lesser.
std::weak_ordering compare_exprs(const std::vector<DetExpr>& a, const std::vector<DetExpr>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = egraph::compare(a[i], b[i]); c != 0) return c;
  }
  return a.size() <=> b.size();
}

eqsat::Expr exprs_list(const std::vector<DetExpr>& items) {
  return egraph::build_vec_list_expr_of_exprs<PlainExtension>(items);
}
eqsat::Expr conditions_list(const std::vector<DetCondition>& items) {
  return egraph::build_vec_list_expr_of_conditions<PlainExtension>(items);
}

// The term's head and children when it is an application.
const eqsat::Term* app(const TermDag& dag, TermId id) {
  // The pointer reaches into `dag`, so it is good only while the dag stays unchanged. Null stands
  // for a term of another kind, and callers must test for it before they use the name or the
  // children.
  const eqsat::Term& t = dag.get(id);
  return t.kind == eqsat::Term::Kind::App ? &t : nullptr;
}

Converted<std::vector<DetExpr>> read_exprs(const TermDag& dag, TermId id) {
  return egraph::decode_exprs_cons_term<PlainExtension>(dag, id);
}
Converted<std::vector<DetCondition>> read_conditions(const TermDag& dag, TermId id) {
  return egraph::decode_conditions_cons_term<PlainExtension>(dag, id);
}

// Reads one level and calls itself for both sides of a union and for a family's body. Enter it
// through `constraint_instances_from_term`, which wraps the recursion in `ast::run_guarded`.
Converted<ConstraintInstances> read_instances(const TermDag& dag, TermId id) {
  ast::RecursionStep step;
  using C = ConstraintInstances;
  const eqsat::Term* t = app(dag, id);
  // A term that is no application gets a blank head and zero children, matches no constructor
  // below and ends in `unexpected_term`; inside a branch `t` is therefore never null.
  const std::string_view head = t ? std::string_view(t->name) : std::string_view();
  const std::size_t n = t ? t->children.size() : 0;
  if (head == "ConstrsInstance") {
    // Arity errors give the short name of the alternative, while the engine's head carries the
    // prefix `Constrs`. The bare head `Family` belongs to a constraint's domain, so the prefix
    // keeps the two apart.
    if (n != 1) return std::unexpected(arity_mismatch("Instance", 1, n));
    auto inst = constraint_instance_from_term(dag, t->children[0]);
    if (!inst) return std::unexpected(std::move(inst.error()));
    return C{C::Instance{std::move(*inst)}};
  }
  if (head == "ConstrsUnion") {
    if (n != 2) return std::unexpected(arity_mismatch("Union", 2, n));
    // Left before right: when both sides are malformed, the error of the left one is reported.
    auto left = read_instances(dag, t->children[0]);
    if (!left) return std::unexpected(std::move(left.error()));
    auto right = read_instances(dag, t->children[1]);
    if (!right) return std::unexpected(std::move(right.error()));
    return C{C::Union{std::move(*left), std::move(*right)}};
  }
  if (head == "ConstrsFamily") {
    if (n != 2) return std::unexpected(arity_mismatch("Family", 2, n));
    auto conditions = read_conditions(dag, t->children[0]);
    if (!conditions) return std::unexpected(std::move(conditions.error()));
    auto body = read_instances(dag, t->children[1]);
    if (!body) return std::unexpected(std::move(body.error()));
    return C{C::Family{std::move(*conditions), std::move(*body)}};
  }
  if (head == "ConstrsEmpty") {
    if (n != 0) return std::unexpected(arity_mismatch("Empty", 0, n));
    return C{C::Empty{}};
  }
  return std::unexpected(unexpected_term("ConstraintInstances", dag, id));
}

// Declared ahead because the family and union readers below call back into it.
Converted<Variables> read_variables(const TermDag& dag, TermId id);

// Each constructor is read by a function of its own, so that the frame the recursion through
// unions and families repeats holds only what that constructor needs (the address sanitizer
// pads every local of a frame).
[[gnu::noinline]] Converted<Variables> read_single_variable(const TermDag& dag,
                                                            const eqsat::Term& t) {
  // The count is checked before `children[1]` is touched: a `VarsVar` with one child gives an
  // arity error that expects 2 and finds 1.
  if (t.children.size() != 2) return std::unexpected(arity_mismatch("Var", 2, t.children.size()));
  auto var = egraph::decode_symbol_term(dag, t.children[0]);
  if (!var) return std::unexpected(std::move(var.error()));
  auto subs = read_exprs(dag, t.children[1]);
  if (!subs) return std::unexpected(std::move(subs.error()));
  return Variables{Variables::Var{*var, std::move(*subs)}};
}

// The decoded conditions stay in this frame while the body is read, so each nested family costs
// one frame here and one in `read_variables`.
[[gnu::noinline]] Converted<Variables> read_variable_family(const TermDag& dag,
                                                            const eqsat::Term& t) {
  if (t.children.size() != 2)
    return std::unexpected(arity_mismatch("Family", 2, t.children.size()));
  auto conditions = read_conditions(dag, t.children[0]);
  if (!conditions) return std::unexpected(std::move(conditions.error()));
  auto body = read_variables(dag, t.children[1]);
  if (!body) return std::unexpected(std::move(body.error()));
  return Variables{Variables::Family{std::move(*conditions), std::move(*body)}};
}

// A stream names its variable by a bare symbol, with no subscripts and no nested sum, so the
// recursion ends here.
[[gnu::noinline]] Converted<Variables> read_variable_stream(const TermDag& dag,
                                                            const eqsat::Term& t) {
  if (t.children.size() != 1)
    return std::unexpected(arity_mismatch("Stream", 1, t.children.size()));
  auto body = egraph::decode_symbol_term(dag, t.children[0]);
  if (!body) return std::unexpected(std::move(body.error()));
  return Variables{Variables::Stream{*body}};
}

[[gnu::noinline]] Converted<Variables> read_variable_union(const TermDag& dag,
                                                           const eqsat::Term& t) {
  if (t.children.size() != 2) return std::unexpected(arity_mismatch("Union", 2, t.children.size()));
  auto left = read_variables(dag, t.children[0]);
  if (!left) return std::unexpected(std::move(left.error()));
  auto right = read_variables(dag, t.children[1]);
  if (!right) return std::unexpected(std::move(right.error()));
  return Variables{Variables::Union{std::move(*left), std::move(*right)}};
}

// Takes the recursion step for every level; the four readers above are called only from here and
// take none of their own. Enter it through `variables_from_term`, which supplies the guarded run.
Converted<Variables> read_variables(const TermDag& dag, TermId id) {
  ast::RecursionStep step;
  const eqsat::Term* t = app(dag, id);
  const std::string_view head = t ? std::string_view(t->name) : std::string_view();
  if (head == "VarsVar") return read_single_variable(dag, *t);
  if (head == "VarsFamily") return read_variable_family(dag, *t);
  if (head == "VarsStream") return read_variable_stream(dag, *t);
  if (head == "VarsUnion") return read_variable_union(dag, *t);
  return std::unexpected(unexpected_term("Variables", dag, id));
}

// The inverse of `read_instances`: the heads and the order of children must match what is read
// there. A union of two instances becomes a `ConstrsUnion` call around two `ConstrsInstance`
// calls, built from the inside out.
eqsat::Expr write_instances(const ConstraintInstances& instances) {
  ast::RecursionStep step;
  using C = ConstraintInstances;
  return std::visit(
      [](const auto& v) -> eqsat::Expr {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, C::Instance>) {
          return engine_call("ConstrsInstance", constraint_instance_to_engine_expr(v.instance));
        } else if constexpr (std::is_same_v<T, C::Union>) {
          return engine_call("ConstrsUnion", write_instances(*v.left), write_instances(*v.right));
        } else if constexpr (std::is_same_v<T, C::Family>) {
          return engine_call("ConstrsFamily", conditions_list(v.conditions),
                             write_instances(*v.body));
        } else {
          // Reached by `Empty` alone, by elimination; an alternative added to the variant needs a
          // branch of its own above, or it would be written as `ConstrsEmpty`.
          return eqsat::call("ConstrsEmpty");
        }
      },
      instances.node);
}

// Names for the debug forms. In these four tables the entries stand in the order of the variant's
// alternatives, and the field names in the order of each alternative's `fields()`, so a change to
// a record has to be made here too.
constexpr ast::field_table::AlternativeForm kDomainForms[] = {
    {"Single"}, {"Family", {"domain", "elements"}}, {"Instantiated", {"subscripts"}}};
constexpr ast::field_table::AlternativeForm kInstancesForms[] = {{"Instance", {"instance"}},
                                                                 {"Union", {"left", "right"}},
                                                                 {"Family", {"conditions", "body"}},
                                                                 {"Empty"}};
// A family's field is `condition` here and `conditions` in the table above, following the member
// names of the two structs.
constexpr ast::field_table::AlternativeForm kVariablesForms[] = {{"Var", {"var", "subs"}},
                                                                 {"Family", {"condition", "body"}},
                                                                 {"Stream", {"body"}},
                                                                 {"Union", {"left", "right"}}};
constexpr ast::field_table::AlternativeForm kHintForms[] = {
    {"OneHot", {"sources", "binary_sum"}},
    {"Sos1", {"binary_var_source", "big_m_source", "variables"}}};

}  // namespace

std::weak_ordering compare(const ConstraintDomain& a, const ConstraintDomain& b) {
  // The variant index ranks first, so the declaration order of the alternatives shapes the order
  // of a source set; moving an alternative would reorder such sets. Past this line both sides hold
  // the same alternative, which is why the `std::get` calls on `b` cannot throw.
  if (a.node.index() != b.node.index()) return a.node.index() <=> b.node.index();
  using D = ConstraintDomain;
  if (const auto* fa = std::get_if<D::Family>(&a.node)) {
    const auto& fb = std::get<D::Family>(b.node);
    if (auto c = egraph::compare(*fa->domain, *fb.domain); c != 0) return c;
    return egraph::compare(*fa->elements, *fb.elements);
  }
  if (const auto* ia = std::get_if<D::Instantiated>(&a.node)) {
    return compare_exprs(ia->subscripts, std::get<D::Instantiated>(b.node).subscripts);
  }
  // Both sides are `Single`, which has nothing further to compare.
  return std::weak_ordering::equivalent;
}

// Sources that share a name stay distinct as long as their domains differ: `c` with `Single` and
// `c` instantiated at `[1]` are two entries of a set, in that order.
std::weak_ordering compare(const ConstraintSource& a, const ConstraintSource& b) {
  if (auto c = a.name <=> b.name; c != 0) return c;  // byte-wise, a prefix first
  return compare(a.domain, b.domain);
}

namespace {

// Sorted by `before`, equal sources collapsed. Sources already ascending (a family's rows, in
// the order of their names) are left as they are: sorting them compares a million names some
// twenty times over.
template <class Before>
void sort_sources(std::vector<ConstraintSource>& items, Before before) {
  // Looks for a neighbouring pair that is not strictly ascending, so equal neighbours count as
  // well. Names a, b, c pass after two comparisons and the function returns; a, b, b is caught at
  // its last pair and goes on to lose one b.
  if (std::adjacent_find(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        return !before(a, b);
      }) == items.end())
    return;
  std::stable_sort(items.begin(), items.end(), before);
  // `std::unique` drops only neighbours, so it relies on the sort just done. It uses `==`, which
  // is `compare(a, b) == 0`; `before` must rest on the same `compare`, or equal sources might not
  // end up side by side.
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

}  // namespace

ConstraintSources::ConstraintSources(std::vector<ConstraintSource> sources)
    : items_(std::move(sources)) {
  sort_sources(items_, [](const auto& a, const auto& b) { return compare(a, b) < 0; });
}

ConstraintSources::ConstraintSources(std::vector<ConstraintSource> sources, Polled)
    : items_(std::move(sources)) {
  // Stopped, the sources (a string a row) are freed on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(items_);
  support::InterruptCountdown countdown;
  // The countdown ticks at each call of `before`, so both the scan for order and the sort are
  // polled. The order itself is that of the other constructor, and both give the same set.
  sort_sources(items_, [&](const auto& a, const auto& b) {
    countdown.tick();
    return compare(a, b) < 0;
  });
}

// ---- writers ----

namespace {

// Shared by the writer of a whole domain and by `family_source_to_engine_expr`, so that both give
// the same `Family` call: domain first, elements second.
eqsat::Expr family_domain_expr(eqsat::Expr domain, const DetExpr& elements) {
  return engine_call("Family", std::move(domain), egraph::bq_expr_to_engine_expr(elements));
}

}  // namespace

eqsat::Expr constraint_domain_to_engine_expr(const ConstraintDomain& domain) {
  using D = ConstraintDomain;
  return std::visit(
      [](const auto& v) -> eqsat::Expr {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, D::Single>) {
          return eqsat::call("Single");
        } else if constexpr (std::is_same_v<T, D::Family>) {
          return family_domain_expr(egraph::bq_expr_to_engine_expr(*v.domain), *v.elements);
        } else {
          // The branch left for `Instantiated`: the subscripts go out as one list argument, so the
          // call has a single child however many subscripts there are, and the reader expects
          // exactly 1.
          return engine_call("Instantiated", exprs_list(v.subscripts));
        }
      },
      domain.node);
}

eqsat::Expr constraint_source_to_engine_expr(const ConstraintSource& source) {
  return engine_call("MkConstraintSource", egraph::string_to_egraph_literal(source.name),
                     constraint_domain_to_engine_expr(source.domain));
}

// Unlike `constraint_source_to_engine_expr`, it takes the domain as an engine expression and puts
// it in place without converting it; only the name and the elements are converted here.
eqsat::Expr family_source_to_engine_expr(const std::string& name, eqsat::Expr domain,
                                         const DetExpr& elements) {
  return engine_call("MkConstraintSource", egraph::string_to_egraph_literal(name),
                     family_domain_expr(std::move(domain), elements));
}

// The set's constructor has sorted the items and collapsed the equal ones, so nothing is ordered
// or filtered here and each item becomes one argument.
eqsat::Expr constraint_sources_to_engine_expr(const ConstraintSources& sources) {
  std::vector<eqsat::Expr> items;
  items.reserve(sources.items().size());
  for (const ConstraintSource& s : sources.items())
    items.push_back(constraint_source_to_engine_expr(s));
  return eqsat::call("set-of", std::move(items));
}

// Child 0 is the name and child 1 the list of subscripts, the order in which
// `constraint_instance_from_term` reads them back.
eqsat::Expr constraint_instance_to_engine_expr(const ConstraintInstance& instance) {
  return engine_call("MkConstraintInstance", egraph::string_to_egraph_literal(instance.name),
                     exprs_list(instance.subscripts));
}

// The guarded entry to the recursive writer; call this instead of `write_instances` from outside
// the recursion.
eqsat::Expr constraint_instances_to_engine_expr(const ConstraintInstances& instances) {
  return ast::run_guarded([&] { return write_instances(instances); });
}

// ---- readers ----

Converted<ConstraintDomain> constraint_domain_from_term(const TermDag& dag, TermId id) {
  using D = ConstraintDomain;
  const eqsat::Term* t = app(dag, id);
  const std::string_view head = t ? std::string_view(t->name) : std::string_view();
  const std::size_t n = t ? t->children.size() : 0;
  if (head == "Single") {
    if (n != 0) return std::unexpected(arity_mismatch("Single", 0, n));
    return D{D::Single{}};
  }
  if (head == "Family") {
    if (n != 2) return std::unexpected(arity_mismatch("Family", 2, n));
    // Child 0 is the domain and child 1 the elements, as `family_domain_expr` writes them. A
    // failure in the domain returns before the elements are looked at.
    auto domain = egraph::engine_term_to_bq_expr(dag, t->children[0]);
    if (!domain) return std::unexpected(std::move(domain.error()));
    auto elements = egraph::engine_term_to_bq_expr(dag, t->children[1]);
    if (!elements) return std::unexpected(std::move(elements.error()));
    return D{D::Family{std::move(*domain), std::move(*elements)}};
  }
  if (head == "Instantiated") {
    if (n != 1) return std::unexpected(arity_mismatch("Instantiated", 1, n));
    auto subs = read_exprs(dag, t->children[0]);
    if (!subs) return std::unexpected(std::move(subs.error()));
    return D{D::Instantiated{std::move(*subs)}};
  }
  return std::unexpected(unexpected_term("ConstraintDomain", dag, id));
}

Converted<ConstraintSource> constraint_source_from_term(const TermDag& dag, TermId id) {
  const eqsat::Term* t = app(dag, id);
  // A null `t` stops the test at its first half, so the name is read only from an application. The
  // errors speak of `ConstraintSource`, the record, though the engine's head is
  // `MkConstraintSource`.
  if (!t || t->name != "MkConstraintSource")
    return std::unexpected(unexpected_term("ConstraintSource", dag, id));
  if (t->children.size() != 2)
    return std::unexpected(arity_mismatch("ConstraintSource", 2, t->children.size()));
  auto name = egraph::decode_string_term(dag, t->children[0]);
  if (!name) return std::unexpected(std::move(name.error()));
  auto domain = constraint_domain_from_term(dag, t->children[1]);
  if (!domain) return std::unexpected(std::move(domain.error()));
  return ConstraintSource{std::move(*name), std::move(*domain)};
}

Converted<ConstraintSources> constraint_sources_from_term(const TermDag& dag, TermId id) {
  const eqsat::Term* t = app(dag, id);
  // `set-of` takes any number of children, none included, so there is no arity check; one
  // malformed source makes the whole set fail.
  if (t && t->name == "set-of") {
    std::vector<ConstraintSource> sources;
    sources.reserve(t->children.size());
    for (TermId child : t->children) {
      auto source = constraint_source_from_term(dag, child);
      if (!source) return std::unexpected(std::move(source.error()));
      sources.push_back(std::move(*source));
    }
    // The constructor sorts and collapses again, so neither the order of the term's children nor
    // repeats among them matter: children named b, a, a with equal domains become a, b.
    return ConstraintSources(std::move(sources));
  }
  // The other spelling of an empty set. With children, `set-empty` falls through to the
  // unexpected-term error and not to an arity error.
  if (t && t->name == "set-empty" && t->children.empty()) return ConstraintSources{};
  return std::unexpected(unexpected_term("(set-of ...) or (set-empty)", dag, id));
}

// Not recursive itself: `read_instances` calls it at the leaves of a tree of instances, and a tree
// with a malformed leaf is refused as a whole.
Converted<ConstraintInstance> constraint_instance_from_term(const TermDag& dag, TermId id) {
  const eqsat::Term* t = app(dag, id);
  if (!t || t->name != "MkConstraintInstance")
    return std::unexpected(unexpected_term("ConstraintInstance", dag, id));
  if (t->children.size() != 2)
    return std::unexpected(arity_mismatch("ConstraintInstance", 2, t->children.size()));
  auto name = egraph::decode_string_term(dag, t->children[0]);
  if (!name) return std::unexpected(std::move(name.error()));
  auto subs = read_exprs(dag, t->children[1]);
  if (!subs) return std::unexpected(std::move(subs.error()));
  return ConstraintInstance{std::move(*name), std::move(*subs)};
}

Converted<ConstraintInstances> constraint_instances_from_term(const TermDag& dag, TermId id) {
  return ast::run_guarded([&] { return read_instances(dag, id); });
}

// The guarded entry to `read_variables`, used for the variable sum of either hint kind.
Converted<Variables> variables_from_term(const TermDag& dag, TermId id) {
  return ast::run_guarded([&] { return read_variables(dag, id); });
}

Converted<ConstraintHint> constraint_hint_from_term(const TermDag& dag, TermId id) {
  using H = ConstraintHint;
  const eqsat::Term* t = app(dag, id);
  const std::string_view head = t ? std::string_view(t->name) : std::string_view();
  const std::size_t n = t ? t->children.size() : 0;
  // The two kinds of hint differ in head and in number of children, 2 for `OneHot` and 3 for
  // `Sos1`. A kind added to the variant also needs a branch here, or its terms end in
  // `unexpected_term`.
  if (head == "OneHot") {
    if (n != 2) return std::unexpected(arity_mismatch("OneHot", 2, n));
    auto sources = constraint_sources_from_term(dag, t->children[0]);
    if (!sources) return std::unexpected(std::move(sources.error()));
    auto sum = variables_from_term(dag, t->children[1]);
    if (!sum) return std::unexpected(std::move(sum.error()));
    return H{H::OneHot{std::move(*sources), std::move(*sum)}};
  }
  if (head == "Sos1") {
    if (n != 3) return std::unexpected(arity_mismatch("Sos1", 3, n));
    auto sources = constraint_sources_from_term(dag, t->children[0]);
    if (!sources) return std::unexpected(std::move(sources.error()));
    // The middle child is a tree of constraint instances, not a set of sources like child 0, so it
    // goes through the recursive reader; its `ConstrsEmpty` form stands for no instances.
    auto big_m = constraint_instances_from_term(dag, t->children[1]);
    if (!big_m) return std::unexpected(std::move(big_m.error()));
    auto variables = variables_from_term(dag, t->children[2]);
    if (!variables) return std::unexpected(std::move(variables.error()));
    // The three parts are moved in the order in which `Sos1` declares its members; the aggregate
    // is filled by position, so reordering the members means reordering this line.
    return H{H::Sos1{std::move(*sources), std::move(*big_m), std::move(*variables)}};
  }
  return std::unexpected(unexpected_term("ConstraintHint", dag, id));
}

// ---- debug forms ----

void debug_fmt(support::DebugWriter& w, const ConstraintDomain& domain) {
  ast::field_table::write_alternative<kDomainForms>(w, domain.node);
}

void debug_fmt(support::DebugWriter& w, const ConstraintSource& source) {
  ast::debug_detail::named(w, "ConstraintSource", "name", source.name, "domain", source.domain);
}

void debug_fmt(support::DebugWriter& w, const ConstraintSources& sources) {
  // Written as a one-field tuple around a set, so the type's name shows; entries come in the set's
  // ascending order, which makes the text independent of the order in which sources were found.
  auto tuple = w.tuple("ConstraintSources");
  tuple.field_with([&](support::DebugWriter& inner) {
    auto set = inner.set();
    for (const ConstraintSource& s : sources.items()) set.entry(s);
  });
}

void debug_fmt(support::DebugWriter& w, const ConstraintInstance& instance) {
  ast::debug_detail::named(w, "ConstraintInstance", "name", instance.name, "subscripts",
                           instance.subscripts);
}

void debug_fmt(support::DebugWriter& w, const ConstraintInstances& instances) {
  // An instance tree nests, so each level goes through `write_tree_level`, and the callback writes
  // to the writer it is handed, `out`, not to `w`.
  ast::debug_detail::write_tree_level(w, [&](support::DebugWriter& out) {
    ast::field_table::write_alternative<kInstancesForms>(out, instances.node);
  });
}

void debug_fmt(support::DebugWriter& w, const Variables& variables) {
  ast::debug_detail::write_tree_level(w, [&](support::DebugWriter& out) {
    ast::field_table::write_alternative<kVariablesForms>(out, variables.node);
  });
}

void debug_fmt(support::DebugWriter& w, const ConstraintHint& hint) {
  // A hint does not contain hints, so it needs no tree level of its own; the instances and
  // variables inside it bring theirs.
  ast::field_table::write_alternative<kHintForms>(w, hint.node);
}

}  // namespace bq::constraint_detection

namespace bq::constraint_detection {

namespace {

// Moves the boxed children of a node out, so that each is released by the loop below
// instead of by a nested destructor call.
void take_children(Variables& v, std::vector<std::unique_ptr<Variables>>& out) {
  // Only unions and families box further `Variables`; a `Var` or a `Stream` adds nothing to `out`,
  // which is where the loop runs dry. Conditions and subscripts stay in the node and go with it.
  if (auto* u = std::get_if<Variables::Union>(&v.node)) {
    // `has_value()` is asked first because a box may be empty, as it is once its child has been
    // taken.
    if (u->left.has_value()) out.push_back(u->left.take());
    if (u->right.has_value()) out.push_back(u->right.take());
  } else if (auto* f = std::get_if<Variables::Family>(&v.node)) {
    if (f->body.has_value()) out.push_back(f->body.take());
  }
}
// The same for instance trees, where unions and families are again the two alternatives that box
// children. An alternative that gains a box of its own type must be added here, or its children
// are released by nested destructors.
void take_children(ConstraintInstances& v, std::vector<std::unique_ptr<ConstraintInstances>>& out) {
  if (auto* u = std::get_if<ConstraintInstances::Union>(&v.node)) {
    if (u->left.has_value()) out.push_back(u->left.take());
    if (u->right.has_value()) out.push_back(u->right.take());
  } else if (auto* f = std::get_if<ConstraintInstances::Family>(&v.node)) {
    if (f->body.has_value()) out.push_back(f->body.take());
  }
}

template <class T>
void release_iteratively(T& root) {
  // The element type picks the `take_children` overload. A child released by the loop runs its own
  // destructor and comes back here, but its boxes are empty by then, so that inner call finds
  // nothing to take and the depth stays constant.
  support::release_iteratively(root, [](T& node, auto& out) { take_children(node, out); });
}

}  // namespace

// The destructor's body runs before `node` is destroyed, so the boxes are empty when the variant
// goes. For Union(Union(a, b), c) the root first gives up the inner union and c, and the inner
// union then gives up a and b.
Variables::~Variables() { release_iteratively(*this); }
// As above. A declared destructor keeps the compiler from supplying moves by itself, so the
// explicitly defaulted moves of both classes must stay, or moving a tree would copy it.
ConstraintInstances::~ConstraintInstances() { release_iteratively(*this); }

}  // namespace bq::constraint_detection
