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
    case Term::Kind::Var: return "V" + t.name;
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
  const Term& t = get(id);
  switch (t.kind) {
    case Term::Kind::Lit: return lit(t.lit);
    case Term::Kind::Var: return var(t.name);
    case Term::Kind::App: {
      std::vector<Expr> args;
      args.reserve(t.children.size());
      for (TermId c : t.children) args.push_back(to_expr(c));
      return call(t.name, std::move(args));
    }
  }
  return {};
}

std::string TermDag::to_string(TermId id) const { return eqsat::to_string(to_expr(id)); }

}  // namespace eqsat
