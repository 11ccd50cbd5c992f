// An arithmetic function of decision variables as evaluation builds it: a symbolic tree of
// variables, numeric constants, unary operators, the four non-associative binary operators
// and flattened chains of the four associative ones. It becomes an OMMX function only at the
// end (function_to_ommx).
//
// Sums are the chains models are made of (a million terms is common), so an Add chain is
// stored compactly (`Sum`): a constant, a variable, a constant times a variable and a product
// of two variables (with at most one constant) are records of one small array; only other
// terms are trees of their own. A `Sum` means exactly
// the Add chain of its terms written out: it prints, compares and hashes as that chain.
//
// Functions are owned, move-only trees (clone() copies one). Trees can be as deep as a chain
// built in a Python loop: teardown, equality and hashing never recurse, and cloning and
// printing follow ast/deep_recursion.h.
//
// A function holds a sub-expression that several parents share once per use (`e = e * e` in a
// loop is 2^k nodes after k rounds, each round copying the last), so a copy is bounded:
// clone() refuses, before copying, a function whose copy would take more than an eighth of
// what the process may still allocate (kFunctionCopyBytes at least).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "ast/operators.h"
#include "numbers/number.h"

namespace bq::support {
class DebugWriter;
}

namespace bq::values {

using numbers::Number;

enum class NonAssocBinaryOp : std::uint8_t { Sub, Div, Rem, Pow };
enum class AssocBinaryOp : std::uint8_t { Add, Mul, Min, Max };

std::string_view non_assoc_binary_op_name(NonAssocBinaryOp op);

// A copy of a function up to this size is never refused (a million term records of 32 bytes),
// nor measured against the memory left. Beyond it a copy may take an eighth of what the process
// may still allocate: a valid model's copy of tens of millions of terms fits, while a function
// that holds a shared operand once per use, doubling at every copy, is refused while the
// copies already made and the source still fit beside it.
inline constexpr std::uint64_t kFunctionCopyBytes = std::uint64_t{1} << 25;
inline constexpr std::uint64_t kFunctionCopyShareOfMemory = 8;
std::string_view assoc_binary_op_name(AssocBinaryOp op);

class FunctionRepr {
 public:
  enum class Kind : std::uint8_t { DecVar, Constant, Unary, NonAssocBinary, AssocOp, Sum };

  struct DecVar {
    std::uint64_t id;
  };
  struct Constant {
    Number number;
  };
  struct Unary {
    ast::UnaryNumericOp op;
    std::unique_ptr<FunctionRepr> operand;
  };
  struct NonAssocBinary {
    NonAssocBinaryOp op;
    std::unique_ptr<FunctionRepr> lhs;
    std::unique_ptr<FunctionRepr> rhs;
  };
  // Never empty; no term is an AssocOp of the same operator when built by the combinators.
  // The operator is never Add: Add chains are `Sum`s.
  struct AssocOp {
    AssocBinaryOp op;
    std::vector<FunctionRepr> terms;
  };
  // One term of a `Sum`. The products keep their written order: Mul(Constant, DecVar) and
  // Mul(DecVar, Constant) are different functions, and so are the products of two variables
  // with a constant before, between or after them (Mul(Constant, DecVar, DecVar), ...).
  struct SumTerm {
    // In this order: the linear shapes, then the products of two variables (sum_chain.h tells
    // them apart by ranges).
    enum class Shape : std::uint8_t {
      Constant,
      DecVar,
      ConstantTimesVar,
      VarTimesConstant,
      VarTimesVar,
      ConstantTimesVarTimesVar,
      VarTimesConstantTimesVar,
      VarTimesVarTimesConstant,
      Other
    };
    Shape shape;
    // The second variable's id of a product of two variables (a product whose second id does
    // not fit is an Other term); it sits in what would be padding, so a record stays 32 bytes.
    std::uint32_t second;
    std::uint64_t index;  // the (first) variable's id, or the term's position in `others`
    Number number;        // the constant of the shapes that have one
  };
  // An Add chain: never empty, no term is itself an Add chain, and a term of a shape other than
  // Other is always a record (so equal chains have equal records).
  struct Sum {
    std::vector<SumTerm> terms;
    std::unique_ptr<std::vector<FunctionRepr>> others;  // Other terms, in order; may be null
  };
  using Node = std::variant<DecVar, Constant, Unary, NonAssocBinary, AssocOp, Sum>;

  static FunctionRepr dec_var(std::uint64_t id);
  static FunctionRepr constant(Number number);
  static FunctionRepr unary(ast::UnaryNumericOp op, FunctionRepr operand);
  static FunctionRepr non_assoc(NonAssocBinaryOp op, FunctionRepr lhs, FunctionRepr rhs);
  // An empty term list is a broken invariant (an internal error). Add gives a `Sum` of the
  // terms, Add chains among them spliced in.
  static FunctionRepr assoc(AssocBinaryOp op, std::vector<FunctionRepr> terms);
  static FunctionRepr sum(Sum sum);

  FunctionRepr(FunctionRepr&&) noexcept;
  FunctionRepr& operator=(FunctionRepr&&) noexcept;
  FunctionRepr(const FunctionRepr&) = delete;
  FunctionRepr& operator=(const FunctionRepr&) = delete;
  // Leaves die inline; inner nodes release their children without deep recursion.
  ~FunctionRepr() {
    if (node_.index() > 1) release_children();
  }

  // Throws support::OutOfMemory naming the bound when the copy would take more than the bound
  // above.
  FunctionRepr clone() const;

  Kind kind() const { return static_cast<Kind>(node_.index()); }
  bool is_constant() const { return kind() == Kind::Constant; }
  const Node& node() const { return node_; }
  Node& node() { return node_; }

  // Preconditions: the function is of that kind.
  std::uint64_t dec_var_id() const { return std::get<DecVar>(node_).id; }
  Number number() const { return std::get<Constant>(node_).number; }
  const AssocOp& assoc_op() const { return std::get<AssocOp>(node_); }
  const Sum& sum_node() const { return std::get<Sum>(node_); }
  const Unary& unary_node() const { return std::get<Unary>(node_); }
  const NonAssocBinary& non_assoc_node() const { return std::get<NonAssocBinary>(node_); }

 private:
  explicit FunctionRepr(Node node) : node_(std::move(node)) {}
  void release_children();
  Node node_;
};

// The kind's name in conversion messages: "DecisionVar", "Constant", "Unary operator",
// "binary operator", "associative operation".
std::string_view function_kind_name(const FunctionRepr& f);

// Structural equality: same shape and operators, variables by id, constants by numeric value
// (the integer 2 equals the float 2.0), terms pairwise in order.
bool function_repr_eq(const FunctionRepr& a, const FunctionRepr& b);
// A hash that agrees with function_repr_eq; `seed` lets callers chain it into their own.
std::uint64_t hash_function_repr(const FunctionRepr& f, std::uint64_t seed = 0);

// Debug form: the variant name with its fields in parentheses, e.g.
// AssocOp(Add, [DecVar(DecisionVarId(0)), Constant(Integer(2))]).
void debug_fmt(support::DebugWriter& w, const FunctionRepr& f);

}  // namespace bq::values
