#pragma once
// Base sorts and primitives registered from outside the engine.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "eqsat/egraph.h"

namespace eqsat {

// A base sort whose values are 64-bit payloads (for example the bits of a float). The engine
// keeps one handle per distinct value: payloads with equal `key` share the handle of the
// payload stored first.
struct BaseSortSpec {
  std::string name;
  std::string value_type;  // the type of the values, for sort_by_value_type
  std::function<uint64_t(uint64_t payload)> key;
  // Writes a stored payload as a term of an extraction.
  std::function<TermId(uint64_t payload, TermDag& dag)> to_term;
  // Registers the sort's primitives; called once, right after the sort is declared.
  std::function<void(EGraph& egraph, SortId sort)> register_primitives;
};

// A primitive: a name (several primitives may share one, told apart by their argument sorts),
// its signature and a body from argument values to a result value, or to no value, which makes
// the application fail (a query drops the match).
struct PrimitiveSpec {
  std::string name;
  std::vector<SortId> inputs;
  SortId output = 0;
  std::function<std::optional<uint64_t>(EGraph& egraph, const uint64_t* args, size_t n)> body;
};

// A command added to an instance: a name and a body that receives the command's arguments as
// expressions and returns outputs like any command.
struct UserCommandSpec {
  std::string name;
  std::function<std::expected<Outputs, Error>(EGraph& egraph, const std::vector<Expr>& args)> body;
};

// The schedule that an expression of the scheduler language stands for: (run R), (run R
// :until fact…), (run-with S R …), (seq …), (repeat N …), (saturate …), (let-scheduler S
// (back-off :match-limit M :ban-length B)); a bare name runs that rule set. An until fact is
// an expression or the call "=" of two expressions.
std::expected<Schedule, Error> schedule_from_expr(const Expr& e);

}  // namespace eqsat
