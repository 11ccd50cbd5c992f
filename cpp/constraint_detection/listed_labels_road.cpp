#include "constraint_detection/listed_labels_road.h"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ast/text_list.h"
#include "model/parameters/decision_variable.h"
#include "model/parameters/dict_keys.h"
#include "support/background_release.h"
#include "support/interrupt.h"

namespace bq::constraint_detection {

namespace {

using egraph::ListedLabels;
using DetType = egraph::BQType<egraph::PlainExtension>;

// The literal labels a variable is keyed by, when they are one long list.
const ast::Variants* long_literal_keys(const model::DecisionVar& var) {
  // Each step of this chain yields null unless the variable is a dict whose keys are of one single
  // kind and that kind is a literal.
  const auto* dict = std::get_if<model::DecisionVarShape::DictKeys>(&var.repr.node);
  if (dict == nullptr) return nullptr;
  const auto* kinds = std::get_if<model::KeyKinds<model::TotalDictKeyKind>>(&dict->spec.node);
  const auto* one = kinds ? std::get_if<model::TotalDictKeyKind>(&kinds->node) : nullptr;
  const auto* literal = one ? std::get_if<model::TotalDictKeyKind::Literal>(&one->node) : nullptr;
  // Lists shorter than kTextListFrom count as no list at all, so they neither supply the labels
  // nor conflict with a long list.
  if (literal == nullptr || literal->variants.size() < ast::kTextListFrom) return nullptr;
  return &literal->variants;
}

bool names_stand_in(const std::string& text) { return text == ListedLabels::kStandIn; }

// The records' expressions, conditions and types, walked with a work list (sums nest deeply),
// the stand-in category's labels replaced by the listed labels' list (or, without `listed`,
// only checked to be the labels).
class Restorer {
 public:
  // The labels are borrowed and must outlive the walk. Null selects the mode that checks and
  // writes nothing.
  explicit Restorer(const ListedLabels* listed) : listed_(listed) {}

  // The address is kept until run() reaches it, so whatever holds the expression must not be
  // moved, resized or destroyed between the add and the end of run().
  void add(DetExpr& e) { exprs_.push_back(&e); }
  void add(DetCondition& c) {
    std::visit(
        [&](auto& alternative) {
          using A = std::decay_t<decltype(alternative)>;
          if constexpr (std::is_same_v<A, DetCondition::Let>) {
            add(alternative.lhs);
            add(alternative.rhs);
          } else if constexpr (std::is_same_v<A, DetCondition::BelongTo>) {
            add(alternative.element);
            add(alternative.set);
          } else {
            add(alternative.condition);
          }
        },
        c.node);
  }
  void add(std::vector<DetCondition>& conditions) {
    for (DetCondition& c : conditions) add(c);
  }
  void add(std::vector<DetExpr>& exprs) {
    for (DetExpr& e : exprs) add(e);
  }

  // Whether every mention of the stand-in was its labels.
  bool run() {
    // Each stack can refill the other: a lambda's type hint pushes a type, and a range type's
    // bound pushes an expression. The walk is over when both are empty, or as soon as one mention
    // cannot be replaced.
    while (ok_ && (!exprs_.empty() || !types_.empty())) {
      countdown_.tick();
      if (!types_.empty()) {
        DetType* t = types_.back();
        types_.pop_back();
        type(*t);
        continue;
      }
      DetExpr* e = exprs_.back();
      exprs_.pop_back();
      expr(*e);
    }
    return ok_;
  }

 private:
  bool is_stand_in_labels(const DetExpr& e) const {
    const auto* call = std::get_if<DetExpr::Call>(&e.node);
    if (call == nullptr || call->function != egraph::MathPrimOp::IterCategoryLabels ||
        call->args.size() != 1)
      return false;
    const auto* name = std::get_if<DetExpr::Str>(&call->args.front().node);
    return name != nullptr && names_stand_in(name->value);
  }

  void expr(DetExpr& e) {
    // This test has to come before the visit below. Descending into the call would push its
    // argument, and the name met there as a bare string would clear ok_.
    if (is_stand_in_labels(e)) {
      if (listed_ == nullptr) return;
      std::vector<DetExpr> items;
      // Declared after items, so on an unwind its destructor runs while the vector still exists.
      const support::ReleaseInBackgroundOnUnwind abandoned(items);
      items.reserve(listed_->texts().size());
      for (support::Symbol text : listed_->texts()) {
        countdown_.tick();
        items.push_back(DetExpr{DetExpr::Str{std::string(text.text())}});
      }
      e = DetExpr{DetExpr::List{std::move(items)}};
      return;
    }
    std::visit(
        [&](auto& n) {
          using N = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<N, DetExpr::Str>) {
            // A string that gets here is not the argument of the label call, so the list of labels
            // has no place to go and the hint cannot be restored.
            if (names_stand_in(n.value)) ok_ = false;
          } else if constexpr (std::is_same_v<N, DetExpr::Tuple> ||
                               std::is_same_v<N, DetExpr::List>) {
            add(n.items);
          } else if constexpr (std::is_same_v<N, DetExpr::Dict>) {
            for (auto& pair : n.entries) {
              add(pair.key);
              add(pair.value);
            }
          } else if constexpr (std::is_same_v<N, DetExpr::SetComprehension>) {
            add(*n.term);
            add(n.conditions);
          } else if constexpr (std::is_same_v<N, DetExpr::Slice>) {
            add(*n.start);
            add(*n.end);
            add(*n.step);
          } else if constexpr (std::is_same_v<N, DetExpr::Call>) {
            add(n.args);
          } else if constexpr (std::is_same_v<N, DetExpr::Fold>) {
            add(n.conditions);
            add(*n.body);
          } else if constexpr (std::is_same_v<N, DetExpr::TensorFold>) {
            add(*n.operand);
            add(n.axis);
          } else if constexpr (std::is_same_v<N, DetExpr::Bin>) {
            add(*n.lhs);
            add(*n.rhs);
          } else if constexpr (std::is_same_v<N, DetExpr::Lam>) {
            add(*n.pattern);
            add(*n.body);
            // The first dereference reaches the optional and the second the type in it, so the
            // hint must be known to be present before its address is taken.
            if (n.type_hint->has_value()) types_.push_back(&**n.type_hint);
          } else if constexpr (std::is_same_v<N, DetExpr::App>) {
            add(*n.function);
            add(*n.arg);
          } else if constexpr (std::is_same_v<N, DetExpr::Subscript>) {
            add(*n.base);
            add(n.subscripts);
          } else if constexpr (std::is_same_v<N, DetExpr::Sig>) {
            types_.push_back(&*n.sig);
            add(*n.body);
          } else {
            // Var, FVar, Scalar, Bool, Nothing and the plain extension's Ext hold no label.
            static_assert(std::is_same_v<N, DetExpr::Var> || std::is_same_v<N, DetExpr::FVar> ||
                          std::is_same_v<N, DetExpr::Scalar> || std::is_same_v<N, DetExpr::Bool> ||
                          std::is_same_v<N, DetExpr::Nothing> || std::is_same_v<N, DetExpr::Ext>);
          }
        },
        e.node);
  }

  // Fixed and at-most dimensions carry a type of their own, which may in turn hold expressions
  // with the label call. Other dimensions add nothing.
  void dims(std::vector<egraph::ArrayDim<egraph::PlainExtension>>& shape) {
    using Dim = egraph::ArrayDim<egraph::PlainExtension>;
    for (Dim& d : shape) {
      if (auto* fixed = std::get_if<Dim::Fixed>(&d.node)) types_.push_back(&fixed->type);
      if (auto* at_most = std::get_if<Dim::AtMost>(&d.node)) types_.push_back(&at_most->type);
    }
  }

  void type(DetType& t) {
    // Unlike the expression visit, this one has no static_assert at its end: a kind of type
    // without a branch passes as naming no category. A new kind that holds types or expressions
    // needs a branch here, or mentions inside it go unnoticed.
    std::visit(
        [&](auto& n) {
          using N = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<N, DetType::CategoryLabel>) {
            if (names_stand_in(n.name)) ok_ = false;
          } else if constexpr (std::is_same_v<N, DetType::RangeNat>) {
            add(*n.bound);
          } else if constexpr (std::is_same_v<N, DetType::ElementOf>) {
            // The set is an expression, so a label call in it is replaced in place and the type
            // around it stays.
            add(*n.set);
          } else if constexpr (std::is_same_v<N, DetType::ArrayLike>) {
            types_.push_back(&*n.element);
            dims(n.shape);
          } else if constexpr (std::is_same_v<N, DetType::TotalDict> ||
                               std::is_same_v<N, DetType::PartialDict>) {
            types_.push_back(&*n.element);
            types_.push_back(&*n.keys);
          } else if constexpr (std::is_same_v<N, DetType::Tuple>) {
            for (DetType& item : n.items) types_.push_back(&item);
          } else if constexpr (std::is_same_v<N, DetType::Stream>) {
            types_.push_back(&*n.element);
          } else if constexpr (std::is_same_v<N, DetType::Arrow>) {
            types_.push_back(&*n.domain);
            types_.push_back(&*n.codomain);
          } else if constexpr (std::is_same_v<N, DetType::Comparison>) {
            types_.push_back(&*n.lhs);
            types_.push_back(&*n.rhs);
          }
          // Bool, String, LiteralString, Scalar, Bottom, Slice and Other name no category.
        },
        t.node);
  }

  const ListedLabels* listed_;
  std::vector<DetExpr*> exprs_;
  std::vector<DetType*> types_;
  support::InterruptCountdown countdown_;
  bool ok_ = true;
};

// The pointers gathered here go into the elements of the given vector, which must stay as it is
// until run() returns. A domain that is neither a family nor instantiated holds nothing to walk.
void add_sources(Restorer& r, std::vector<ConstraintSource>& sources) {
  for (ConstraintSource& source : sources) {
    std::visit(
        [&](auto& domain) {
          using D = std::decay_t<decltype(domain)>;
          if constexpr (std::is_same_v<D, ConstraintDomain::Family>) {
            r.add(*domain.domain);
            r.add(*domain.elements);
          } else if constexpr (std::is_same_v<D, ConstraintDomain::Instantiated>) {
            r.add(domain.subscripts);
          }
        },
        source.domain.node);
  }
}

void add_variables(Restorer& r, Variables& variables) {
  // A list of pending nodes takes the place of recursion, so a deep chain of unions does not use
  // up the call stack. For a union of A and B, both are pushed and B is handled first; the order
  // does not affect the result.
  std::vector<Variables*> pending{&variables};
  while (!pending.empty()) {
    Variables* at = pending.back();
    pending.pop_back();
    std::visit(
        [&](auto& node) {
          using N = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<N, Variables::Var>) {
            r.add(node.subs);
          } else if constexpr (std::is_same_v<N, Variables::Family>) {
            r.add(node.condition);
            pending.push_back(&*node.body);
          } else if constexpr (std::is_same_v<N, Variables::Union>) {
            pending.push_back(&*node.left);
            pending.push_back(&*node.right);
          }
        },
        at->node);
  }
}

void add_instances(Restorer& r, ConstraintInstances& instances) {
  std::vector<ConstraintInstances*> pending{&instances};
  while (!pending.empty()) {
    ConstraintInstances* at = pending.back();
    pending.pop_back();
    std::visit(
        [&](auto& node) {
          using N = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<N, ConstraintInstances::Instance>) {
            r.add(node.instance.subscripts);
          } else if constexpr (std::is_same_v<N, ConstraintInstances::Union>) {
            pending.push_back(&*node.left);
            pending.push_back(&*node.right);
          } else if constexpr (std::is_same_v<N, ConstraintInstances::Family>) {
            // The conditions are only queued at this point. They are rewritten later by run(), so
            // the tree of instances keeps its shape while it is being walked.
            r.add(node.conditions);
            pending.push_back(&*node.body);
          }
        },
        at->node);
  }
}

}  // namespace

// Yields a list only when every variable with a long literal key list has the same one. If x and y
// share a list and z has short keys, that list is returned; a further variable with a different
// long list gives none.
std::optional<ListedLabels> listed_labels_of(const model::Problem& problem) {
  const ast::Variants* keys = nullptr;
  for (const auto& [name, var] : problem.namespace_.decision_vars()) {
    const ast::Variants* these = long_literal_keys(var.inner);
    if (these == nullptr) continue;
    // Contents are compared, not addresses, so two variables that each store their own equal list
    // still agree.
    if (keys != nullptr && !(*keys == *these)) return std::nullopt;
    keys = these;
  }
  if (keys == nullptr) return std::nullopt;
  // The symbols are copied into a new vector, since keys points into the problem's own variables.
  return ListedLabels(std::vector<support::Symbol>(keys->begin(), keys->end()));
}

namespace {

// The walk of restore_listed_labels, writing back with `listed`, only checking without.
bool walk_listed_labels(ConstraintHint& hint, const ListedLabels* listed) {
  Restorer r(listed);
  // Sources are an ordered set: restored, they are ordered again as the list makes them.
  return std::visit(
      [&](auto& node) {
        using N = std::decay_t<decltype(node)>;
        ConstraintSources* set = nullptr;
        if constexpr (std::is_same_v<N, ConstraintHint::OneHot>) {
          set = &node.sources;
          // The sum's expressions are queued by address within the hint, so run() changes them in
          // place, while the sources go through a copy.
          add_variables(r, node.binary_sum);
        } else {
          set = &node.binary_var_source;
          add_instances(r, node.big_m_source);
          add_variables(r, node.variables);
        }
        // A copy is edited because a change to an element inside the ordered set could break its
        // order. It must live until run() is done, as the walk points into it.
        std::vector<ConstraintSource> sources = set->items();
        add_sources(r, sources);
        if (!r.run()) return false;
        // Reached only after a successful run, so a failed one leaves the hint's set of sources as
        // it was. A check skips the rebuild because its copy is unchanged.
        if (listed != nullptr) *set = ConstraintSources(std::move(sources));
        return true;
      },
      hint.node);
}

}  // namespace

// The hint is taken as mutable because the shared walk keeps mutable pointers, yet with null
// labels neither the expressions nor the sources are written.
bool listed_labels_restorable(ConstraintHint& hint) { return walk_listed_labels(hint, nullptr); }

bool restore_listed_labels(ConstraintHint& hint, const ListedLabels& listed) {
  return walk_listed_labels(hint, &listed);
}

}  // namespace bq::constraint_detection
