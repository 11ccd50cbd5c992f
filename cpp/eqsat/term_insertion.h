#pragma once
// Terms of a term DAG written into an instance as the actions that spell them would write
// them, without spelling or compiling them: each distinct term is typed from the declarations
// (a constructor's inputs give its arguments' sorts, a container primitive's sort is that of
// its place), then inserted once and remembered, so that writing millions of small facts that
// share their subterms costs a table lookup per new term.
//
// A term the declarations do not type by its place alone (an overloaded primitive whose place
// does not pick one, a variable that is no global, a wrong sort) is written as the action
// itself would be, compiled from its expression: the database and the errors are those of the
// action in every case.

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "eqsat/egraph.h"
#include "eqsat/error.h"
#include "eqsat/term_dag.h"

namespace eqsat {

class TermInsertion {
 public:
  // The DAG may grow between calls (terms keep their ids); both must outlive the insertion.
  TermInsertion(EGraph& egraph, const TermDag& dag);
  ~TermInsertion();
  TermInsertion(const TermInsertion&) = delete;
  TermInsertion& operator=(const TermInsertion&) = delete;

  // The term inserted, as the action that is the term's expression inserts it.
  std::expected<TypedValue, Error> insert(TermId term);
  // (set (function args...) value).
  std::expected<void, Error> set(std::string_view function, std::span<const TermId> args,
                                 TermId value);
  // (let name term): a global.
  std::expected<void, Error> let(const std::string& name, TermId term);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eqsat
