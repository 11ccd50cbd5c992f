// Compact sums (ast/term_sum.h) evaluated from their records: each term's record (a constant,
// a variable, a constant times a variable) is formed from its literal and the element it reads
// in place, and added as the general evaluation adds the term's function, so the function is
// the general evaluation's, term for term. Anything the records cannot give (an element out of
// range or of another kind, a value that is no number or function) makes the whole sum go
// through the general evaluation of the tree it stands for, which gives the exact value or error
// with its call stack (evaluation is free of side effects, so doing it again is sound).
#include <atomic>
#include <utility>
#include <vector>

#include "ast/term_sum.h"
#include "compiler_ir/ir_operands.h"
#include "compiler_ir/lower.h"
#include "evaluation/eval_ir.h"
#include "evaluation/eval_kinds.h"
#include "evaluation/term_sum_eval.h"
#include "typing/evidence/fold_dicts.h"
#include "values/function_arith.h"
#include "values/simple_term_arithmetic.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/value_conversion.h"

namespace bq::evaluation::detail {

using compiler_ir::IrNode;
using compiler_ir::NodeId;
using compiler_ir::OccurrenceId;
using values::FunctionRepr;
using values::SumTerm;

namespace {

std::atomic<bool> records_enabled{true};
std::atomic<std::uint64_t> expanded_count{0};

using TypedSum = ast::TermSumNode<ast::TypedPhase>;

// Where the terms of one template read their element.
struct ElementSource {
  const containers::DelayedArray<Value>* tensor = nullptr;
  const values::SimpleTermSource* source = nullptr;
};

class RecordTerms {
 public:
  RecordTerms(const EvalContextRef& ctx, const IrNode& n, const TypedSum& sum)
      : ctx_(ctx), n_(n), sum_(sum) {}

  // The record of one term in `out`; false when it cannot be had from the records.
  bool term(const ast::TermValues& v, SumTerm& out) {
    const ast::TermTemplate& t = sum_.records->template_at(v.template_id);
    const ElementSource* element = source_of(v.template_id, t);
    if (element == nullptr) return false;
    const containers::Dims& shape = element->tensor->shape();
    const std::size_t k = t.shape.index_count;
    if (shape.size() != k) return false;
    std::array<std::size_t, ast::kMaxTermIndices> index{};
    for (std::size_t axis = 0; axis < k; ++axis) {
      if (v.indices[axis] < 0 || static_cast<std::uint64_t>(v.indices[axis]) >= shape[axis])
        return false;
      index[axis] = static_cast<std::size_t>(v.indices[axis]);
    }
    const containers::Index at(index.data(), k);
    SumTerm elem = values::var_sum_term(0);
    if (element->source == nullptr || !element->source->simple_term_at(at, elem)) {
      if (!values::write_simple_term(element->tensor->at(at), elem)) return false;
    }
    if (t.shape.coefficient == ast::CoefficientPlace::None) {
      out = elem;
      return true;
    }
    SumTerm coefficient = values::constant_sum_term(
        t.shape.float_coefficient ? numbers::Number::floating(v.float_coefficient())
                                  : numbers::Number::integer(v.integer_coefficient()));
    return t.shape.coefficient == ast::CoefficientPlace::Left
               ? values::combine_simple_terms_into(ast::BinaryNumericOp::Mul, coefficient, elem,
                                                   out)
               : values::combine_simple_terms_into(ast::BinaryNumericOp::Mul, elem, coefficient,
                                                   out);
  }

 private:
  // The tensor the template's name holds, looked up once per template; null when it is none.
  const ElementSource* source_of(std::uint32_t id, const ast::TermTemplate& t) {
    if (id >= sources_.size()) sources_.resize(id + 1);
    std::optional<ElementSource>& cell = sources_[id];
    if (!cell) {
      cell = ElementSource{};
      const support::Symbol name =
          ast::term_subscripted_name(t.term, t.shape)->inner.get_if<ast::LatexExpr::FVar>()->name;
      for (NodeId child : ctx_->module->children(compiler_ir::operands::TermSum::names(n_))) {
        if (compiler_ir::operands::FVar::name(ctx_->module->node(child)) != name) continue;
        auto value = free_variable_value_ref(ctx_, child, name);
        if (value && (*value)->is<values::Tensor>()) {
          cell->tensor = &(*value)->as<values::Tensor>().array;
          cell->source = values::simple_term_source(*cell->tensor);
        }
        break;
      }
    }
    return cell->tensor != nullptr ? &*cell : nullptr;
  }

  const EvalContextRef& ctx_;
  const IrNode& n_;
  const TypedSum& sum_;
  std::vector<std::optional<ElementSource>> sources_;
};

// The fold of a list sum sums its elements' functions from 0; anything but the plain scalar sum
// is left to the general evaluation.
bool plain_scalar_sum(const ast::TypedExpr& node) {
  const auto* ext = std::get_if<ast::WithTypeAndDictionary>(&node.ext());
  if (ext == nullptr) return false;
  const auto* fold = ast::dictionary_record<typing::NumericFoldDict>(ext->dictionary);
  return fold != nullptr &&
         std::holds_alternative<typing::MonoidDict::Scalar>(fold->monoid_dict.node);
}

// The sum from its records, or nothing when it must be evaluated generally.
std::optional<Value> from_records(const EvalContextRef& ctx, const IrNode& n,
                                  const compiler_ir::TermSumKey& typed, OccurrenceId occurrence,
                                  const EvalEnv& env) {
  const ast::Located<ast::TypedExpr>& node = compiler_ir::term_sum_node(typed);
  const TypedSum& sum = *node.inner.get_if<ast::TypedExpr::TermSum>()->sum;
  FunctionRepr acc = FunctionRepr::constant(numbers::Number::integer(0));
  if (sum.form == ast::TermSumForm::Chain) {
    EvalResult<Value> base =
        eval_child(ctx, compiler_ir::operands::TermSum::base(n), occurrence, 0, env);
    if (!base || base->is<values::Neutral>()) return std::nullopt;
    auto f = values::value_into_ommx_function(std::move(*base));
    if (!f) return std::nullopt;
    acc = std::move(*f);
  } else if (!plain_scalar_sum(node.inner)) {
    return std::nullopt;
  }
  RecordTerms terms(ctx, n, sum);
  ast::TermRecords::Reader reader(*sum.records, sum.count);
  ast::TermValues v;
  SumTerm term = values::var_sum_term(0);
  while (reader.next(v)) {
    if (!terms.term(v, term)) return std::nullopt;
    const ast::BinaryNumericOp op = sum.form == ast::TermSumForm::List
                                        ? ast::BinaryNumericOp::Add
                                        : sum.records->template_at(v.template_id).op.inner;
    if (op == ast::BinaryNumericOp::Add) {
      values::function_add_simple_to(acc, term);
    } else {
      acc = values::function_sub(std::move(acc), values::simple_term_function(term));
    }
  }
  return values::function_value(std::move(acc));
}

// The general evaluation of the tree the sum stands for, lowered on its own. Its root's own
// call-stack item is the caller's (the sum's node, which prints and is located as that root).
EvalResult<Value> expanded(const EvalContextRef& ctx, const compiler_ir::TermSumKey& typed,
                           const EvalEnv& env) {
  expanded_count.fetch_add(1, std::memory_order_relaxed);
  const ast::ExprRef<ast::TypedPhase> tree =
      ast::expand_term_sum(compiler_ir::term_sum_node(typed));
  compiler_ir::IrModuleBuilder builder;
  const compiler_ir::LoweredRoot root = compiler_ir::lower_in_session(builder, *tree);
  auto module = std::make_shared<const compiler_ir::IrModule>(std::move(builder).freeze());
  const EvalContextRef own = make_eval_context(ctx->resolver, std::move(module));
  return eval_ir_expression(own, root.node, root.occurrence, env);
}

}  // namespace

EvalResult<Value> eval_term_sum(const EvalContextRef& ctx, const IrNode& n, OccurrenceId occurrence,
                                const EvalEnv& env) {
  const compiler_ir::TermSumKey& typed =
      ctx->module->side_tables().term_sums.at(compiler_ir::operands::TermSum::term_sum(n));
  if (records_enabled.load(std::memory_order_relaxed)) {
    if (std::optional<Value> value = from_records(ctx, n, typed, occurrence, env))
      return std::move(*value);
  }
  return expanded(ctx, typed, env);
}

bool term_sum_records_enabled() { return records_enabled.load(std::memory_order_relaxed); }
void set_term_sum_records_enabled(bool enabled) {
  records_enabled.store(enabled, std::memory_order_relaxed);
}
std::uint64_t term_sums_expanded() { return expanded_count.load(std::memory_order_relaxed); }

}  // namespace bq::evaluation::detail
