/*
 * Stores each distinct term once and hands out its position in `terms_` as its id. Every way of
 * adding hashes the term's own fields, searches `index_` for an equal one, and appends only when
 * there is none. Children are ids, so equal subterms already share an id and neither hashing nor
 * comparing descends into them. The readers (`to_expr`, `to_string`, `text_size`) walk the DAG
 * with stacks of their own in place of recursion, so a deep term cannot exhaust the call stack.
 */
#include "eqsat/term_dag.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "eqsat/printer.h"

namespace eqsat {
namespace {

// The result depends on the order of the calls, so that f(a, b) and f(b, a) normally hash apart.
std::size_t mix(std::size_t h, std::size_t v) {
  return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

// Literals are one term when of one sort and the same value; floats by their bits, so that
// 0.0 and -0.0 stay apart and a NaN is itself.
std::size_t literal_hash(const Literal& lit) {
  // The alternative's index goes in first, so equal-looking values of two sorts normally differ; a
  // Unit has nothing more to add.
  std::size_t h = lit.index();
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, double>)
          h = mix(h, std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(v)));
        else if constexpr (!std::is_same_v<V, Unit>)
          h = mix(h, std::hash<V>{}(v));
      },
      lit);
  return h;
}

bool same_literal(const Literal& a, const Literal& b) {
  // With plain == a NaN would never match itself and would be stored anew at each add, while 0.0
  // and -0.0 would become one term.
  if (const auto* x = std::get_if<double>(&a)) {
    const auto* y = std::get_if<double>(&b);
    return y != nullptr && std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(*y);
  }
  return a == b;
}

std::size_t app_hash(std::string_view head, std::span<const TermId> children) {
  // Starts from the kind just as `term_hash` does, so a term added through `add_app` is found by
  // `intern_app` and the other way round.
  std::size_t h =
      mix(static_cast<std::size_t>(Term::Kind::App), std::hash<std::string_view>{}(head));
  for (TermId c : children) h = mix(h, c);
  return h;
}

std::size_t term_hash(const Term& t) {
  std::size_t h = static_cast<std::size_t>(t.kind);
  switch (t.kind) {
    case Term::Kind::Lit:
      return mix(h, literal_hash(t.lit));
    case Term::Kind::Var:
      return mix(h, std::hash<std::string_view>{}(t.name));
    case Term::Kind::App:
      return app_hash(t.name, t.children);
  }
  return h;
}

bool same_term(const Term& a, const Term& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Term::Kind::Lit:
      return same_literal(a.lit, b.lit);
    case Term::Kind::Var:
      return a.name == b.name;
    case Term::Kind::App:
      // Comparing ids is enough here, provided the children come from this same DAG.
      return a.name == b.name && a.children == b.children;
  }
  return false;
}

}  // namespace

std::optional<TermId> TermDag::find(const Term& term, std::size_t hash) const {
  // The hash only picks candidates; `same_term` decides, so two terms with colliding hashes keep
  // separate ids.
  return index_.find(hash, [&](TermId id) { return same_term(terms_[id], term); });
}

TermId TermDag::intern(Term term) {
  // Hashed before the term is moved away, and once for both the search and the insertion.
  const std::size_t hash = term_hash(term);
  if (std::optional<TermId> known = find(term, hash)) return *known;
  return add_new(std::move(term), hash);
}

// Does not look for duplicates: the caller must have searched with this same hash first.
TermId TermDag::add_new(Term term, std::size_t hash) {
  const TermId id = static_cast<TermId>(terms_.size());
  terms_.push_back(std::move(term));
  index_.insert(hash, id);
  return id;
}

TermId TermDag::add_lit(Literal value) {
  // Must stay equal to what `term_hash` gives for a literal, or `lookup` would miss literals added
  // here.
  const std::size_t hash = mix(static_cast<std::size_t>(Term::Kind::Lit), literal_hash(value));
  const std::optional<TermId> known = index_.find(hash, [&](TermId id) {
    const Term& t = terms_[id];
    return t.kind == Term::Kind::Lit && same_literal(t.lit, value);
  });
  if (known) return *known;
  Term t;
  t.kind = Term::Kind::Lit;
  t.lit = std::move(value);
  return add_new(std::move(t), hash);
}

TermId TermDag::add_var(std::string name) {
  Term t;
  t.kind = Term::Kind::Var;
  t.name = std::move(name);
  return intern(std::move(t));
}

TermId TermDag::add_app(std::string head, std::vector<TermId> children) {
  Term t;
  t.kind = Term::Kind::App;
  t.name = std::move(head);
  t.children = std::move(children);
  return intern(std::move(t));
}

TermId TermDag::intern_app(std::string_view head, std::span<const TermId> children) {
  const std::size_t hash = app_hash(head, children);
  const std::optional<TermId> known = index_.find(hash, [&](TermId id) {
    const Term& t = terms_[id];
    return t.kind == Term::Kind::App && t.name == head && std::ranges::equal(t.children, children);
  });
  if (known) return *known;
  Term t;
  t.kind = Term::Kind::App;
  t.name = std::string(head);
  t.children.assign(children.begin(), children.end());
  return add_new(std::move(t), hash);
}

std::optional<TermId> TermDag::lookup(const Term& term) const {
  return find(term, term_hash(term));
}

Expr TermDag::to_expr(TermId id) const {
  // How often each reachable term is used, so that the last use takes its expression by move
  // and a chain of any depth costs linear time.
  std::unordered_map<TermId, uint32_t> uses{{id, 1}};
  std::vector<TermId> walk{id};
  while (!walk.empty()) {
    TermId t = walk.back();
    walk.pop_back();
    // A term is pushed only at its first use, so its own children are counted once; f(a, a) still
    // counts two uses of a.
    for (TermId c : get(t).children)
      if (uses[c]++ == 0) walk.push_back(c);
  }
  std::unordered_map<TermId, Expr> built;
  // For f(a, a) the first take copies a's expression (2 uses down to 1), and the second moves it
  // out and drops the entry.
  auto take = [&](TermId c) {
    auto it = built.find(c);
    if (--uses[c] > 0) return it->second;
    Expr e = std::move(it->second);
    built.erase(it);
    return e;
  };
  std::vector<std::pair<TermId, bool>> stack{
      {id, false}};  // a term and whether its children are built
  while (!stack.empty()) {
    auto [t, ready] = stack.back();
    stack.pop_back();
    // A shared term can be on the stack several times. Each such entry lies above a parent that
    // has yet to take it, so its expression is still in `built` here.
    if (built.contains(t)) continue;
    const Term& term = get(t);
    if (!ready && term.kind == Term::Kind::App) {
      // Pushed back beneath its children, so it is popped again only once all of them are built.
      stack.emplace_back(t, true);
      for (TermId c : term.children)
        if (!built.contains(c)) stack.emplace_back(c, false);
      continue;
    }
    switch (term.kind) {
      case Term::Kind::Lit:
        built.emplace(t, lit(term.lit));
        break;
      case Term::Kind::Var:
        built.emplace(t, var(term.name));
        break;
      case Term::Kind::App: {
        std::vector<Expr> args;
        args.reserve(term.children.size());
        for (TermId c : term.children) args.push_back(take(c));
        built.emplace(t, call(term.name, std::move(args)));
        break;
      }
    }
  }
  // The root's count of 1 stands for this return: no term takes it, so it is still in `built`.
  return std::move(built.at(id));
}

// No string is longer than SIZE_MAX, so the optional always holds a text.
std::string TermDag::to_string(TermId id) const { return *to_string(id, SIZE_MAX); }

std::optional<std::string> TermDag::to_string(TermId id, size_t max_bytes) const {
  std::string out;
  std::vector<std::pair<TermId, size_t>> open;  // an application and its next child
  TermId next = id;
  bool have_next = true;
  for (;;) {
    if (have_next) {
      const Term& t = get(next);
      switch (t.kind) {
        case Term::Kind::Lit:
          out += eqsat::to_string(t.lit);
          break;
        case Term::Kind::Var:
          out += t.name;
          break;
        case Term::Kind::App:
          out += '(';
          out += t.name;
          open.emplace_back(next, 0);
          break;
      }
      have_next = false;
      // Checked after each term is written, so the text can pass the bound by about one name or
      // literal before the work stops.
      if (out.size() > max_bytes) return std::nullopt;
    }
    // The last closing parentheses are checked only here: (f a) with a bound of 4 passes at "(f a"
    // and fails at 5 bytes.
    if (open.empty()) return out.size() > max_bytes ? std::nullopt : std::optional(std::move(out));
    auto& [app, child] = open.back();
    const std::vector<TermId>& children = get(app).children;
    if (child == children.size()) {
      out += ')';
      open.pop_back();
      continue;
    }
    out += ' ';
    // The advanced position stays in `open`, so the application resumes at its next child once
    // this one is written in full.
    next = children[child++];
    have_next = true;
  }
}

namespace {

// Tests before adding, since the sum itself could wrap. Sharing makes this reachable: nesting f(x,
// x) doubles the size at each level.
size_t add_size(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

}  // namespace

size_t TermDag::text_size(TermId id, std::vector<size_t>& sizes) const {
  // Grows with the DAG between calls; earlier entries stay valid because stored terms do not
  // change.
  if (sizes.size() < terms_.size()) sizes.resize(terms_.size(), 0);
  // Children first, with an explicit stack: an application is "(" head, " " child each, ")".
  std::vector<std::pair<TermId, bool>> stack{{id, false}};
  while (!stack.empty()) {
    auto [term, expanded] = stack.back();
    stack.pop_back();
    // A variable with an empty name keeps size 0 and is simply measured again, with the same
    // result.
    if (sizes[term] != 0) continue;
    const Term& t = get(term);
    switch (t.kind) {
      case Term::Kind::Lit:
        sizes[term] = eqsat::to_string(t.lit).size();
        continue;
      case Term::Kind::Var:
        sizes[term] = t.name.size();
        continue;
      case Term::Kind::App:
        break;
    }
    if (!expanded) {
      stack.emplace_back(term, true);
      for (TermId child : t.children)
        if (sizes[child] == 0) stack.emplace_back(child, false);
      continue;
    }
    // The 2 is for the parentheses, and each child adds a space: (f a b) is 2 + 1, then 1 + 1
    // twice, so 7.
    size_t size = 2 + t.name.size();
    for (TermId child : t.children) size = add_size(size, add_size(1, sizes[child]));
    sizes[term] = size;
  }
  return sizes[id];
}

}  // namespace eqsat
