// Debug form of arithmetic functions, depth-guarded (a deep chain prints on the large stack).
#include "ast/debug/form_writing.h"
#include "support/debug_writer.h"
#include "values/function_repr.h"
#include "values/sum_chain.h"

namespace bq::values {

namespace {

// Writes a function tree as nested debug tuples and lists. Control alternates between two steps:
// write_function_level prints one node and hands its operands on as Child values, and formatting a
// Child opens a guarded tree level that calls write_function_level again. The small wrapper
// structs choose how a field prints and hold only references or plain values, so the tree must
// outlive the write.
void write_function_level(support::DebugWriter& w, const FunctionRepr& f);

// A child prints as one more level of the guarded traversal.
struct Child {
  const FunctionRepr& f;
};
void debug_fmt(support::DebugWriter& w, const Child& child) {
  ast::debug_detail::write_tree_level(
      w, [&](support::DebugWriter& inner) { write_function_level(inner, child.f); });
}

struct Terms {
  const std::vector<FunctionRepr>& terms;
};
void debug_fmt(support::DebugWriter& w, const Terms& terms) {
  auto list = w.list();
  for (const auto& t : terms.terms) list.entry(Child{t});
}

// A sum's records print as the terms they stand for.
struct SumTerms {
  // The whole sum is kept, not just its records, because an Other record is resolved through the
  // sum that owns it.
  const FunctionRepr::Sum& sum;
};
void debug_fmt(support::DebugWriter& w, const SumTerms& terms) {
  auto list = w.list();
  for (const auto& t : terms.sum.terms) {
    if (t.shape == SumTerm::Shape::Other) {
      list.entry(Child{other_sum_term(terms.sum, t)});
    } else {
      // A simple record has no function node in the tree, so one is built for printing and held in
      // a local while Child refers to it.
      const FunctionRepr written = simple_term_function(t);
      list.entry(Child{written});
    }
  }
}

struct OpName {
  std::string_view name;
};
void debug_fmt(support::DebugWriter& w, OpName op) { w.unit(op.name); }

struct DecisionVarId {
  std::uint64_t id;
};
void debug_fmt(support::DebugWriter& w, DecisionVarId id) { w.tuple("DecisionVarId").field(id.id); }

void write_function_level(support::DebugWriter& w, const FunctionRepr& f) {
  using F = FunctionRepr;
  // There is no default case: a kind without a case here would print nothing.
  switch (f.kind()) {
    case F::Kind::DecVar:
      w.tuple("DecVar").field(DecisionVarId{f.dec_var_id()});
      return;
    case F::Kind::Constant:
      w.tuple("Constant").field(f.number());
      return;
    case F::Kind::Unary:
      w.tuple("Unary")
          .field(OpName{ast::unary_numeric_op_name(f.unary_node().op)})
          .field(Child{*f.unary_node().operand});
      return;
    case F::Kind::NonAssocBinary: {
      const auto& n = f.non_assoc_node();
      w.tuple("NonAssocBinary")
          .field(OpName{non_assoc_binary_op_name(n.op)})
          .field(Child{*n.lhs})
          .field(Child{*n.rhs});
      return;
    }
    case F::Kind::AssocOp:
      w.tuple("AssocOp")
          .field(OpName{assoc_binary_op_name(f.assoc_op().op)})
          .field(Terms{f.assoc_op().terms});
      return;
    case F::Kind::Sum:
      // Printed under the AssocOp name with the Add operator, so the separate record storage of
      // sums does not show.
      w.tuple("AssocOp")
          .field(OpName{assoc_binary_op_name(AssocBinaryOp::Add)})
          .field(SumTerms{f.sum_node()});
      return;
  }
}

}  // namespace

// Going through Child puts the root under the depth guard as well.
void debug_fmt(support::DebugWriter& w, const FunctionRepr& f) { debug_fmt(w, Child{f}); }

}  // namespace bq::values
