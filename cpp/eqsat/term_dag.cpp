#include "eqsat/term_dag.h"

#include <bit>

#include "eqsat/printer.h"

namespace eqsat {
namespace {

// A key that identifies a term by kind, text and children.
std::string term_key(const Term& t) {
  std::string key;
  switch (t.kind) {
    case Term::Kind::Lit: {
      key = "L";
      key += static_cast<char>('0' + t.lit.index());
      if (auto* d = std::get_if<double>(&t.lit))
        key += std::to_string(std::bit_cast<uint64_t>(*d));
      else
        key += to_string(t.lit);
      return key;
    }
    case Term::Kind::Var:
      return "V" + t.name;
    case Term::Kind::App:
      key = "A" + t.name;
      key += '\0';
      for (TermId c : t.children) {
        key.append(reinterpret_cast<const char*>(&c), sizeof c);
      }
      return key;
  }
  return key;
}

}  // namespace

TermId TermDag::intern(Term term) {
  std::string key = term_key(term);
  auto it = index_.find(key);
  if (it != index_.end()) return it->second;
  TermId id = static_cast<TermId>(terms_.size());
  terms_.push_back(std::move(term));
  index_.emplace(std::move(key), id);
  return id;
}

TermId TermDag::add_lit(Literal value) {
  Term t;
  t.kind = Term::Kind::Lit;
  t.lit = std::move(value);
  return intern(std::move(t));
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

std::optional<TermId> TermDag::lookup(const Term& term) const {
  auto it = index_.find(term_key(term));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

Expr TermDag::to_expr(TermId id) const {
  // How often each reachable term is used, so that the last use takes its expression by move
  // and a chain of any depth costs linear time.
  std::unordered_map<TermId, uint32_t> uses{{id, 1}};
  std::vector<TermId> walk{id};
  while (!walk.empty()) {
    TermId t = walk.back();
    walk.pop_back();
    for (TermId c : get(t).children)
      if (uses[c]++ == 0) walk.push_back(c);
  }
  std::unordered_map<TermId, Expr> built;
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
    if (built.contains(t)) continue;
    const Term& term = get(t);
    if (!ready && term.kind == Term::Kind::App) {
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
  return std::move(built.at(id));
}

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
      if (out.size() > max_bytes) return std::nullopt;
    }
    if (open.empty()) return out.size() > max_bytes ? std::nullopt : std::optional(std::move(out));
    auto& [app, child] = open.back();
    const std::vector<TermId>& children = get(app).children;
    if (child == children.size()) {
      out += ')';
      open.pop_back();
      continue;
    }
    out += ' ';
    next = children[child++];
    have_next = true;
  }
}

}  // namespace eqsat
