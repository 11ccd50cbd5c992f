// ommx_writer <folder>: builds a few fixed OMMX messages through the OMMX layer's checks and
// writes their encodings as <folder>/<name>.pb, so that tests can decode them with the real
// ommx package and compare every field.
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <fstream>
#include <limits>
#include <string>

#include "ommx/decision_variable.h"
#include "ommx/encode.h"
#include "ommx/function.h"
#include "ommx/instance_builder.h"
#include "ommx/messages.h"

namespace {

using namespace bq::ommx;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Ends the process with status 1. Being noreturn, it lets ok() go on to the value without a
// further branch.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "ommx_writer: %s\n", what.c_str());
  std::exit(1);
}

// Unwraps a checked result or stops the program, with what naming the failed step. The constexpr
// test discards the branch that does not apply, so an error type other than Error needs no message
// member; it is reported with a fixed text instead.
template <class T, class E>
T ok(std::expected<T, E> result, const char* what) {
  if (!result) {
    if constexpr (std::is_same_v<E, Error>)
      fail(std::string(what) + ": " + result.error().message);
    else
      fail(std::string(what) + ": invalid coefficient");
  }
  return std::move(*result);
}

// This function, k() and the operators below let the messages be written as formulas. Each step
// goes through ok(), so the first coefficient or operation refused ends the run.
Function x(VariableId id) { return Function::variable(id); }
Function k(double c) { return ok(Function::from_float(c), "constant"); }
Function operator+(const Function& a, const Function& b) { return ok(add(a, b), "sum"); }
Function operator-(const Function& a, const Function& b) {
  return ok(subtract(a, b), "difference");
}
Function operator*(const Function& a, const Function& b) { return ok(multiply(a, b), "product"); }

// The folder must already exist, as a file stream creates no directories. Binary mode keeps
// newline bytes in the encoding untouched.
void write(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::ofstream out(folder + "/" + name + ".pb", std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one test covers opening as well as
  // writing.
  if (!out) fail("cannot write " + name);
}

Bound bound(double lower, double upper) { return ok(Bound::make(lower, upper), "bound"); }

// Kind, bound and fixed value pass through make_decision_variable; the remaining fields are set
// afterwards. subscripts_json is stored as given, so callers must keep it in step with subscripts,
// as in {-1, 2} with "[-1,2]".
v1::DecisionVariable variable(std::uint64_t id, VariableKind kind, Bound b,
                              std::optional<double> fixed, std::string name,
                              std::vector<std::int64_t> subscripts, std::string subscripts_json) {
  auto v = ok(make_decision_variable(id, kind, b, fixed), "decision variable");
  v.name = std::move(name);
  v.subscripts = std::move(subscripts);
  v.parameters["subscripts"] = std::move(subscripts_json);
  return v;
}

v1::Constraint constraint(std::uint64_t id, v1::Equality equality, const Function& f,
                          std::string name, std::vector<std::int64_t> subscripts) {
  v1::Constraint c;
  c.id = id;
  c.equality = equality;
  c.function = to_message(f);
  c.name = std::move(name);
  // Subscripts {1, -2} become forall.0 = "1" and forall.1 = "-2". This has to run before
  // subscripts is moved into the message.
  for (std::size_t i = 0; i < subscripts.size(); ++i)
    c.parameters["forall." + std::to_string(i)] = std::to_string(subscripts[i]);
  c.subscripts = std::move(subscripts);
  return c;
}

v1::Instance instance() {
  InstanceParts parts;
  parts.sense = v1::Sense::Maximize;
  // The lists are not in id order: variables come as 4, 0, 1, 2, 3, constraints as 2, 0, 1 and
  // named functions as 1, 0. Match entries by id, not by position.
  parts.decision_variables = {
      variable(4, VariableKind::SemiContinuous, bound(1, 5), std::nullopt, "s", {}, "[]"),
      variable(0, VariableKind::Binary, Bound::unbounded(), std::nullopt, "x", {0}, "[0]"),
      variable(1, VariableKind::Binary, Bound::unbounded(), std::nullopt, "x", {1}, "[1]"),
      variable(2, VariableKind::Integer, bound(0.5, 10.5), std::nullopt, "n", {}, "[]"),
      variable(3, VariableKind::Continuous, bound(-2.5, kInf), 1.25, "y", {}, "[]"),
  };
  // Index 1 is a position in the list above: it holds the variable with id 0.
  parts.decision_variables[1].description = "pick";
  parts.objective = to_message(k(2) * x(1) * x(0) - x(2) + k(0.5));
  parts.constraints = {
      constraint(2, v1::Equality::LessThanOrEqualToZero, x(2) - k(10) * x(1), "big_m", {1}),
      constraint(0, v1::Equality::EqualToZero, x(0) + x(1) - k(1), "pick_one", {}),
      constraint(1, v1::Equality::LessThanOrEqualToZero, x(2) - k(10) * x(0), "big_m", {0}),
  };
  v1::NamedFunction cost;
  cost.id = 0;
  cost.function = to_message(x(2) * x(3) + x(4));
  cost.name = "cost";
  cost.description = "total";
  cost.parameters["subscripts"] = "[]";
  v1::NamedFunction cube;
  cube.id = 1;
  cube.function = to_message(x(0) * x(1) * x(2) + k(1));
  cube.name = "cube";
  cube.subscripts = {2, 3};
  cube.parameters["subscripts"] = "[2,3]";
  parts.named_functions = {cube, cost};

  auto built = ok(build_instance(std::move(parts)), "instance");
  v1::ConstraintHints hints;
  // The hints refer to ids used above: constraint 0 is pick_one over variables 0 and 1, and
  // constraints 1 and 2 are the two big_m ones. Changing an id there means changing it here. They
  // are added once the instance is built, since add_constraint_hints takes the finished message.
  hints.one_hot_constraints = {v1::OneHot{0, {0, 1}}};
  hints.sos1_constraints = {v1::Sos1{0, {1, 2}, {0, 1}}};
  if (auto added = add_constraint_hints(built, std::move(hints)); !added)
    fail("hints: " + added.error().message);
  // From here on fields are assigned directly to the finished message, so build_instance does not
  // see them.
  built.description =
      v1::InstanceDescription{"demo", "a fixed instance", {"ann", "bo"}, "ommx_writer"};
  built.parameters = v1::Parameters{{{7, 2.5}}};
  v1::RemovedConstraint removed;
  // Id 3 is used by none of the active constraints, while variable 4 is one of the instance's own.
  removed.constraint = constraint(3, v1::Equality::LessThanOrEqualToZero, x(4) - k(2), "cap", {});
  removed.removed_reason = "relaxed";
  removed.removed_reason_parameters = {{"why", "test"}};
  built.removed_constraints = {removed};
  return built;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) fail("usage: ommx_writer <folder>");
  const std::string folder = argv[1];

  // A default-constructed function, with no term added.
  write(folder, "function_zero", v1::encode(to_message(Function())));
  write(folder, "function_constant", v1::encode(to_message(k(-2.5))));
  write(folder, "function_linear", v1::encode(to_message(k(3) * x(5) - x(2) + k(0.25))));
  // The product of variables 1 and 3 appears in both orders, with coefficients 2 and 1, which add
  // up to 3 mathematically. The square of variable 0 repeats one id within a term.
  write(folder, "function_quadratic",
        v1::encode(to_message(k(2) * x(3) * x(1) + x(1) * x(3) + x(0) * x(0) - x(4) + k(1))));
  // Contains two cubic terms, one with its ids descending and one repeating a single id. Variable
  // 9 is added and then subtracted, so its terms cancel.
  write(folder, "function_polynomial",
        v1::encode(to_message(x(3) * x(2) * x(1) - k(2) * x(0) * x(0) * x(0) + x(5) + k(7) + x(9) -
                              x(9))));

  // A product of two sums, which expands to x1*x2 - x1 + 2*x2 - 2.
  auto c = constraint(9, v1::Equality::LessThanOrEqualToZero, (x(1) + k(2)) * (x(2) - k(1)), "c",
                      {1, -2});
  c.description = "quad";
  write(folder, "constraint", v1::encode(c));

  // The fixed value 4.0 is whole and lies within the bound, while both ends of the bound are
  // fractional.
  auto v = variable(11, VariableKind::Integer, bound(-3.5, 7.2), 4.0, "z", {-1, 2}, "[-1,2]");
  v.description = "dv";
  write(folder, "decision_variable", v1::encode(v));

  v1::NamedFunction named;
  named.id = 5;
  named.function = to_message(x(7) - k(1));
  named.name = "f";
  named.subscripts = {0};
  named.parameters["subscripts"] = "[0]";
  named.description = "nf";
  write(folder, "named_function", v1::encode(named));

  write(folder, "instance", v1::encode(instance()));
  return 0;
}
