#pragma once
// Terms read back from an e-graph: a hash-consed DAG where each distinct term is stored once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "eqsat/chunked_vector.h"
#include "eqsat/hash_index.h"
#include "eqsat/program.h"

namespace eqsat {

using TermId = uint32_t;

struct Term {
  enum class Kind : uint8_t { Lit, Var, App };
  Kind kind = Kind::App;
  Literal lit;
  std::string name;  // head of an application or name of a variable
  std::vector<TermId> children;
};

class TermDag {
 public:
  TermId add_lit(Literal value);
  TermId add_var(std::string name);
  TermId add_app(std::string head, std::vector<TermId> children);
  // The same, the term built only when it is new: a term met again (a type recurring at every
  // node of a model) costs a hash and a comparison, no allocation.
  TermId intern_app(std::string_view head, std::span<const TermId> children);

  const Term& get(TermId id) const { return terms_.at(id); }
  std::optional<TermId> lookup(const Term& term) const;
  size_t size() const { return terms_.size(); }

  // A term as an expression or as text. Both work at any depth; a shared subterm is written
  // out at every use, so a small DAG can stand for a very large tree.
  Expr to_expr(TermId id) const;
  std::string to_string(TermId id) const;
  // The text, or nothing once it would exceed `max_bytes`: the work stays within the bound.
  std::optional<std::string> to_string(TermId id, size_t max_bytes) const;
  // The size of `to_string(id)`, without writing it (saturated at SIZE_MAX). `sizes` keeps
  // the size of every term met (by id, 0 while unknown) for the next call on this DAG.
  size_t text_size(TermId id, std::vector<size_t>& sizes) const;

 private:
  TermId intern(Term term);
  std::optional<TermId> find(const Term& term, std::size_t hash) const;
  TermId add_new(Term term, std::size_t hash);

  ChunkedVector<Term> terms_;
  // By a hash of each term's own fields: a lookup compares fields, with no key written out
  // and no node allocated.
  HashIndex index_;
};

}  // namespace eqsat
