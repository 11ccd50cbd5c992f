#include "constraint_detection/sum_descriptions.h"

#include <optional>
#include <utility>

#include "ast/deep_recursion.h"
#include "constraint_detection/slice_positions.h"
#include "egraph/engine_call.h"
#include "egraph/expr_encoding.h"
#include "egraph/leaf_terms.h"
#include "egraph/model_analysis/model_analysis.h"
#include "egraph/rule_builders.h"
#include "egraph/tree/to_bq_expr.h"
#include "model/namespace.h"
#include "model/parameters/decision_variable.h"
#include "support/background_release.h"
#include "support/interrupt.h"

namespace bq::constraint_detection {

namespace {

using egraph::engine_call;
using egraph::MathBinOp;
using egraph::PlainExtension;

bool is_zero(const DetExpr& e) {
  const auto* scalar = std::get_if<DetExpr::Scalar>(&e.node);
  return scalar != nullptr && scalar->value.value() == 0.0;
}

// Whether `e` adds nothing to a sum: a literal 0, or a product by one (`0 * x[i]`, data
// with zeros among them), which only the schedule's rewriting would read away otherwise.
bool adds_nothing(const DetExpr& e) {
  if (is_zero(e)) return true;
  const auto* bin = std::get_if<DetExpr::Bin>(&e.node);
  return bin != nullptr && bin->op == MathBinOp::Mul && (is_zero(*bin->lhs) || is_zero(*bin->rhs));
}

bool is_one(const DetExpr& e) {
  const auto* scalar = std::get_if<DetExpr::Scalar>(&e.node);
  return scalar != nullptr && scalar->value.value() == 1.0;
}

bool is_whole_slice(const DetExpr& e) {
  const auto* slice = std::get_if<DetExpr::Slice>(&e.node);
  return slice != nullptr && std::holds_alternative<DetExpr::Nothing>(slice->start->node) &&
         std::holds_alternative<DetExpr::Nothing>(slice->end->node) &&
         std::holds_alternative<DetExpr::Nothing>(slice->step->node);
}

// A literal natural number (an axis of an axis sum); negative axes count from the end.
std::optional<std::size_t> axis_of(const DetExpr& e, std::size_t rank) {
  const auto* scalar = std::get_if<DetExpr::Scalar>(&e.node);
  if (scalar == nullptr) return std::nullopt;
  const double v = scalar->value.value();
  const double axis = v < 0 ? v + static_cast<double>(rank) : v;
  if (axis < 0 || axis >= static_cast<double>(rank) ||
      axis != static_cast<double>(static_cast<std::size_t>(axis)))
    return std::nullopt;
  return static_cast<std::size_t>(axis);
}

class SumDescriber {
 public:
  SumDescriber(SumContext& context, egraph::PlainConversionEnv& env, std::string prefix)
      : ns_(context.ns),
        facts_(context.facts),
        whole_sums_(context.whole_sums),
        env_(env),
        prefix_(std::move(prefix)) {}

  struct Described {
    eqsat::Expr expr;       // the expression (a let-bound name)
    eqsat::Expr variables;  // its description
    bool all_binary = true;
  };

  // A stop (Ctrl-C) polled at any depth is noted by the nearest level, which describes nothing;
  // every level above returns at once on it, and stopped() tells the entry to throw it. Thrown
  // through the levels instead, it unwound several frames a level, far slower than they run:
  // a sum written term by term in a Python loop nests a level for each term.
  std::optional<Described> describe(const DetExpr& e) {
    if (stopped_) [[unlikely]]
      return std::nullopt;
    try {
      return described(e);
    } catch (const support::Interrupted&) {
      stopped_ = true;
      return std::nullopt;
    }
  }
  bool stopped() const { return stopped_; }

  std::vector<eqsat::Action> take_actions() { return std::move(actions_); }

 private:
  std::optional<Described> described(const DetExpr& e) {
    ast::RecursionStep step;
    countdown_.tick();
    if (const auto* bin = std::get_if<DetExpr::Bin>(&e.node)) {
      if (bin->op == MathBinOp::Mul) return scaled_by_one(*bin);
      if (bin->op != MathBinOp::Add) return std::nullopt;
      return addition(*bin);
    }
    if (const auto* fold = std::get_if<DetExpr::Fold>(&e.node)) return fold_sum(e, *fold);
    if (const auto* sub = std::get_if<DetExpr::Subscript>(&e.node)) {
      if (std::holds_alternative<DetExpr::TensorFold>(sub->base->node))
        return axis_sum_element(e, *sub);
    }
    return variable(e);
  }

  // States the description of `expr` (and `all_binary_vars`), both let-bound.
  Described stated(eqsat::Expr expr, eqsat::Expr variables, bool binary) {
    const std::string id = prefix_ + std::to_string(count_++);
    actions_.push_back(eqsat::action_let("e" + id, std::move(expr)));
    actions_.push_back(eqsat::action_let("v" + id, std::move(variables)));
    if (binary)
      actions_.push_back(eqsat::action_expr(engine_call("all_binary_vars", eqsat::var("v" + id))));
    actions_.push_back(
        eqsat::action_set(engine_call("sum_of_vars", eqsat::var("e" + id)), eqsat::var("v" + id)));
    return Described{eqsat::var("e" + id), eqsat::var("v" + id), binary};
  }

  std::optional<Described> addition(const DetExpr::Bin& bin) {
    // A literal 0, or a product by one, adds nothing: the sum of the other side. Whether
    // such rows were sides depended otherwise on how many there were.
    if (adds_nothing(*bin.lhs) || adds_nothing(*bin.rhs)) {
      const bool zero_left = adds_nothing(*bin.lhs);
      auto other = describe(zero_left ? *bin.rhs : *bin.lhs);
      if (!other) return std::nullopt;
      eqsat::Expr zero = egraph::bq_expr_to_engine_expr(zero_left ? *bin.lhs : *bin.rhs);
      eqsat::Expr expr =
          zero_left
              ? egraph::rule_bin_expr(MathBinOp::Add, std::move(zero), std::move(other->expr))
              : egraph::rule_bin_expr(MathBinOp::Add, std::move(other->expr), std::move(zero));
      return stated(std::move(expr), std::move(other->variables), other->all_binary);
    }
    auto left = describe(*bin.lhs);
    if (!left) return std::nullopt;
    auto right = describe(*bin.rhs);
    if (!right) return std::nullopt;
    return stated(
        egraph::rule_bin_expr(MathBinOp::Add, std::move(left->expr), std::move(right->expr)),
        engine_call("VarsUnion", std::move(left->variables), std::move(right->variables)),
        left->all_binary && right->all_binary);
  }

  // A literal 1 scales nothing (`1.0 * x[i] + x[i + 1]`, data of ones): the sum of the other
  // side. Only the schedule's rewriting would read it away otherwise, within a budget that a
  // few dozen such rows use up, so whether they were sides depended on how many there were.
  std::optional<Described> scaled_by_one(const DetExpr::Bin& bin) {
    const bool one_left = is_one(*bin.lhs);
    if (!one_left && !is_one(*bin.rhs)) return std::nullopt;
    auto other = describe(one_left ? *bin.rhs : *bin.lhs);
    if (!other) return std::nullopt;
    eqsat::Expr one = egraph::bq_expr_to_engine_expr(one_left ? *bin.lhs : *bin.rhs);
    eqsat::Expr expr =
        one_left ? egraph::rule_bin_expr(MathBinOp::Mul, std::move(one), std::move(other->expr))
                 : egraph::rule_bin_expr(MathBinOp::Mul, std::move(other->expr), std::move(one));
    return stated(std::move(expr), std::move(other->variables), other->all_binary);
  }

  std::optional<Described> fold_sum(const DetExpr& e, const DetExpr::Fold& fold) {
    if (fold.op != ast::OverloadedFoldOp::Sum) return std::nullopt;
    if (!fold.conditions.empty()) {
      auto body = describe(*fold.body);
      if (!body) return std::nullopt;
      // A sum over a listed domain spells a million labels twice: stopped by Ctrl-C, what was
      // spelled is freed on another thread.
      eqsat::Expr whole = egraph::bq_expr_to_engine_expr(e);
      support::ReleaseInBackgroundOnUnwind abandoned(whole);
      eqsat::Expr conditions =
          egraph::build_vec_list_expr_of_conditions<PlainExtension>(fold.conditions);
      return stated(std::move(whole),
                    engine_call("VarsFamily", std::move(conditions), std::move(body->variables)),
                    body->all_binary);
    }
    if (const auto* list = std::get_if<DetExpr::List>(&fold.body->node)) {
      std::optional<Described> total;
      for (const DetExpr& item : list->items) {
        auto term = describe(item);
        if (!term) return std::nullopt;
        if (!total) {
          total = std::move(term);
          continue;
        }
        total->variables =
            engine_call("VarsUnion", std::move(total->variables), std::move(term->variables));
        total->all_binary = total->all_binary && term->all_binary;
      }
      if (!total) return std::nullopt;  // the sum of nothing is no sum of variables
      return stated(egraph::bq_expr_to_engine_expr(e), std::move(total->variables),
                    total->all_binary);
    }
    if (const auto* whole = std::get_if<DetExpr::FVar>(&fold.body->node))
      return whole_sum(e, whole->name);
    if (std::optional<View> view = view_of(*fold.body))
      return elements_family(e, view->name, view->shape, std::move(view->axes));
    return std::nullopt;
  }

  // x.sum(axis=…)[i…]: the elements of x over the summed axes, the others at the subscripts.
  std::optional<Described> axis_sum_element(const DetExpr& e, const DetExpr::Subscript& sub) {
    const auto& tensor = std::get<DetExpr::TensorFold>(sub.base->node);
    const auto* global = std::get_if<DetExpr::FVar>(&tensor.operand->node);
    if (tensor.op != ast::OverloadedFoldOp::Sum || global == nullptr || tensor.axis.empty())
      return std::nullopt;
    const Shape shape = shape_of(global->name);
    if (shape.rank == 0) return std::nullopt;
    std::vector<bool> summed(shape.rank, false);
    for (const DetExpr& a : tensor.axis) {
      std::optional<std::size_t> axis = axis_of(a, shape.rank);
      if (!axis || summed[*axis]) return std::nullopt;
      summed[*axis] = true;
    }
    if (sub.subscripts.size() != shape.rank - tensor.axis.size()) return std::nullopt;
    std::vector<FamilyAxis> axes(shape.rank);
    std::size_t next = 0;
    for (std::size_t a = 0; a < shape.rank; ++a)
      if (!summed[a]) axes[a].index = &sub.subscripts[next++];
    return elements_family(e, global->name, shape, std::move(axes));
  }

  // (VarsStream x) for the sum of all elements of a decision variable, and once per run the
  // family of those elements in the same e-class, its conditions asserted.
  std::optional<Described> whole_sum(const DetExpr& e, support::Symbol name) {
    const ast::Located<model::DecisionVar>* declared = ns_.decision_vars().find(name);
    if (declared == nullptr) return std::nullopt;
    const bool binary = declared->inner.kind == model::DecisionVarKind::BINARY;
    const eqsat::Expr symbol = egraph::symbol_to_egraph_literal(name);
    if (whole_sums_.insert(name).second) {
      if (auto sets = egraph::element_key_sets(declared->inner, env_, facts_)) {
        static const support::Symbol kIndex = support::Symbol::intern("k");
        std::vector<DetCondition> conditions;
        std::vector<DetExpr> subscripts;
        for (DetExpr& set : *sets) {
          const egraph::Var index = egraph::conversion_env_bump_name(env_, kIndex);
          conditions.push_back(DetCondition{
              DetCondition::BelongTo{DetExpr{DetExpr::Var{index}}, std::move(set), ast::NoExt{}}});
          subscripts.push_back(DetExpr{DetExpr::Var{index}});
        }
        eqsat::Expr element = engine_call(
            "VarsVar", symbol, egraph::build_vec_list_expr_of_exprs<PlainExtension>(subscripts));
        eqsat::Expr condition_list =
            egraph::build_vec_list_expr_of_conditions<PlainExtension>(conditions);
        actions_.push_back(eqsat::action_union(engine_call("VarsStream", symbol),
                                               engine_call("VarsFamily", condition_list, element)));
        actions_.push_back(
            eqsat::action_expr(engine_call("assertMany", std::move(condition_list))));
        if (binary)
          actions_.push_back(
              eqsat::action_expr(engine_call("all_binary_vars", std::move(element))));
      }
    }
    return stated(egraph::bq_expr_to_engine_expr(e), engine_call("VarsStream", symbol), binary);
  }

  struct Shape {
    std::size_t rank = 0;
    const model::DecisionVar* var = nullptr;
  };
  Shape shape_of(support::Symbol name) const {
    const ast::Located<model::DecisionVar>* declared = ns_.decision_vars().find(name);
    if (declared == nullptr) return {};
    const auto* shape = std::get_if<model::ShapeSpec>(&declared->inner.repr.node);
    if (shape == nullptr) return {};
    return Shape{shape->shape.inner.size(), &declared->inner};
  }

  // One axis of a family of elements: fixed at an index, or open over its declared bound, all
  // of it or the positions a slice with bounds selects.
  struct FamilyAxis {
    const DetExpr* index = nullptr;
    const DetExpr::Slice* slice = nullptr;
  };
  struct View {
    support::Symbol name;
    Shape shape;
    std::vector<FamilyAxis> axes;
  };

  // A view of a variable (`x[i]`, `x[:, j]`, `x[0, 1:3]`, `x[0][::2]`): each list of subscripts
  // applies to the axes the lists before it left open, in order. None for an element, for more
  // subscripts than axes, and for a subscript of an axis already sliced with bounds.
  std::optional<View> view_of(const DetExpr& e) const {
    std::vector<const std::vector<DetExpr>*> lists;  // the outermost first
    const DetExpr* base = &e;
    while (const auto* sub = std::get_if<DetExpr::Subscript>(&base->node)) {
      lists.push_back(&sub->subscripts);
      base = &*sub->base;
    }
    const auto* global = std::get_if<DetExpr::FVar>(&base->node);
    if (global == nullptr || lists.empty()) return std::nullopt;
    View view{global->name, shape_of(global->name), {}};
    const std::size_t rank = view.shape.rank;
    if (rank == 0) return std::nullopt;
    view.axes.resize(rank);
    for (auto list = lists.rbegin(); list != lists.rend(); ++list) {
      std::size_t a = 0;
      for (const DetExpr& subscript : **list) {
        while (a < rank && view.axes[a].index != nullptr) ++a;
        if (a == rank || view.axes[a].slice != nullptr) return std::nullopt;
        if (const auto* slice = std::get_if<DetExpr::Slice>(&subscript.node)) {
          if (!is_whole_slice(subscript)) view.axes[a].slice = slice;
        } else {
          view.axes[a].index = &subscript;
        }
        ++a;
      }
    }
    for (const FamilyAxis& axis : view.axes)
      if (axis.index == nullptr) return view;
    return std::nullopt;  // an element
  }

  // The family over the open axes of the elements of `name`; none when a slice's positions
  // cannot be written (slice_positions.h).
  std::optional<Described> elements_family(const DetExpr& e, support::Symbol name,
                                           const Shape& shape, std::vector<FamilyAxis> axes) {
    static const support::Symbol kIndex = support::Symbol::intern("k");
    const auto& dims = std::get<model::ShapeSpec>(shape.var->repr.node).shape.inner;
    std::vector<DetCondition> conditions;
    std::vector<DetExpr> subscripts;
    for (std::size_t a = 0; a < shape.rank; ++a) {
      if (axes[a].index != nullptr) {
        subscripts.push_back(*axes[a].index);
        continue;
      }
      const egraph::Var index = egraph::conversion_env_bump_name(env_, kIndex);
      DetExpr length = egraph::expression_to_bq_expr(dims[a].expr()->inner, env_, facts_);
      std::vector<DetCondition> filters;
      if (axes[a].slice != nullptr) {
        auto selected = slice_position_filters(*axes[a].slice, length, index);
        if (!selected) return std::nullopt;
        filters = std::move(*selected);
      }
      conditions.push_back(DetCondition{
          DetCondition::BelongTo{DetExpr{DetExpr::Var{index}}, std::move(length), ast::NoExt{}}});
      for (DetCondition& c : filters) conditions.push_back(std::move(c));
      subscripts.push_back(DetExpr{DetExpr::Var{index}});
    }
    eqsat::Expr variables = engine_call(
        "VarsFamily", egraph::build_vec_list_expr_of_conditions<PlainExtension>(conditions),
        engine_call("VarsVar", egraph::symbol_to_egraph_literal(name),
                    egraph::build_vec_list_expr_of_exprs<PlainExtension>(subscripts)));
    return stated(egraph::bq_expr_to_engine_expr(e), std::move(variables),
                  shape.var->kind == model::DecisionVarKind::BINARY);
  }

  // A global or an element of one, of a dynamic scalar type: the sum of itself.
  std::optional<Described> variable(const DetExpr& e) {
    const DetExpr* base = &e;
    const std::vector<DetExpr>* subscripts = nullptr;
    if (const auto* sub = std::get_if<DetExpr::Subscript>(&e.node)) {
      base = &*sub->base;
      subscripts = &sub->subscripts;
    }
    const auto* global = std::get_if<DetExpr::FVar>(&base->node);
    if (global == nullptr) return std::nullopt;
    std::optional<std::size_t> fact = facts_.find(e);
    if (!fact) return std::nullopt;
    const auto* scalar =
        std::get_if<egraph::BQType<PlainExtension>::Scalar>(&facts_[*fact].engine_type.node);
    if (scalar == nullptr || scalar->mode != ast::Stage::Dynamic) return std::nullopt;
    eqsat::Expr subs = subscripts
                           ? egraph::build_vec_list_expr_of_exprs<PlainExtension>(*subscripts)
                           : eqsat::call("NilExprs");
    return Described{
        egraph::bq_expr_to_engine_expr(e),
        engine_call("VarsVar", egraph::symbol_to_egraph_literal(global->name), std::move(subs)),
        scalar->kind == ast::ScalarKind::Binary};
  }

  const model::Namespace& ns_;
  egraph::PlainTypingFacts& facts_;
  std::unordered_set<support::Symbol>& whole_sums_;
  egraph::PlainConversionEnv& env_;
  std::string prefix_;
  std::size_t count_ = 0;
  std::vector<eqsat::Action> actions_;
  // The descriptions stated so far, freed on another thread when Ctrl-C stops the walk.
  support::ReleaseInBackgroundOnUnwind<std::vector<eqsat::Action>> abandoned_{actions_};
  support::InterruptCountdown countdown_;
  bool stopped_ = false;
};

// A side that is one variable is described by the rules in one step.
bool worth_describing(const DetExpr& side) {
  if (std::holds_alternative<DetExpr::Bin>(side.node)) return true;
  if (std::holds_alternative<DetExpr::Subscript>(side.node))
    return std::holds_alternative<DetExpr::TensorFold>(
        std::get<DetExpr::Subscript>(side.node).base->node);
  return std::holds_alternative<DetExpr::Fold>(side.node);
}

}  // namespace

std::vector<eqsat::Action> sum_description_actions(const DetExpr& side, SumContext& context,
                                                   egraph::PlainConversionEnv& env,
                                                   std::string prefix) {
  if (!worth_describing(side)) return {};
  // Built inside the guarded walk: a walk run again from its start must not see its first try
  // (a whole sum it stated is stated again: the run's set is restored).
  const std::unordered_set<support::Symbol> whole_sums = context.whole_sums;
  return ast::run_guarded([&]() -> std::vector<eqsat::Action> {
    context.whole_sums = whole_sums;
    SumDescriber describer(context, env, prefix);
    std::optional<SumDescriber::Described> described = describer.describe(side);
    // Thrown here, the describer's actions are freed on another thread as it unwinds.
    if (describer.stopped()) [[unlikely]]
      throw support::Interrupted{};
    if (described) return describer.take_actions();
    context.whole_sums = whole_sums;  // their families were not stated
    return {};
  });
}

}  // namespace bq::constraint_detection
