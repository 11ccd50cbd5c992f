// Inference of compact sums (ast/term_sum.h). A term's typed tree depends only on its template
// and on the types its literals get (an integer literal's type depends on its range), so each
// such key is typed once, by the general rules, and every record takes its key's typed term.
// The additions of a chain and the list and fold of a list sum are typed from the terms' types
// by the rules their nodes use, in the order the general inference applies them. The typed node
// stands for exactly the typed tree the general inference gives the expanded sum.
//
// Whatever the records cannot type that way (a failure anywhere, an element of another kind, a
// sum under pending arguments) is typed over the expanded tree, which gives the same typed tree
// or the same failure with the same frames.
#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ast/term_sum.h"
#include "ast/term_tree.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/inference/shared_nodes.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/literals.h"
#include "typing/inference/typing.h"
#include "typing/normalize.h"
#include "typing/subtyping.h"
#include "support/fast_roads.h"

namespace bq::typing {

namespace {

using ast::TermRecords;
using ast::TermTemplate;
using ast::TermValues;

// Distinct types, each named by its place in a short list.
class TypeIds {
 public:
  std::uint32_t id_of(const Type& type) {
    for (std::size_t k = 0; k < types_.size(); ++k)
      if (types_[k] == type) return static_cast<std::uint32_t>(k);
    types_.push_back(type);
    cells_.emplace_back();
    return static_cast<std::uint32_t>(types_.size() - 1);
  }
  const Type& at(std::uint32_t id) const { return types_[id]; }
  // The type as one cell that the nodes typed with it share: a run of additions or wraps
  // begins at every level of a sum whose wraps change kind in turn, and a cell of its own for
  // each would be an allocation a level.
  const SharedType& cell(std::uint32_t id) {
    std::optional<SharedType>& cell = cells_[id];
    if (!cell) cell.emplace(types_[id]);
    return *cell;
  }

 private:
  std::vector<Type> types_;
  std::vector<std::optional<SharedType>> cells_;
};

// No type's id.
constexpr std::uint32_t kNoType = ~std::uint32_t{0};

// A rule applied to two types, remembered by their ids: the operands of a long sum repeat.
struct PairMemo {
  struct Entry {
    std::uint32_t a, b, result;
    std::uint8_t op;
  };
  std::vector<Entry> entries;

  const Entry* find(std::uint32_t a, std::uint32_t b, std::uint8_t op) const {
    for (const Entry& e : entries)
      if (e.a == a && e.b == b && e.op == op) return &e;
    return nullptr;
  }
};

// Whether `name` is declared as an array whose elements are scalars, subscripted by all of its
// `axes`: its elements are then typed alike whatever the positions.
bool scalar_tensor(const TypingEnv& env, support::Symbol name, std::size_t axes) {
  const SharedType* declared = env.lookup(name);
  if (declared == nullptr) return false;
  const Type type = normalize_type_default(**declared);
  const auto* tensor = type.get_if<Type::Tensor>();
  return tensor != nullptr && tensor->spec.shape.size() == axes &&
         normalize_type_default(tensor->spec.element->inner).is<Type::Scalar>();
}

class TermSumTyper {
  // A key met lately and its type id.
  struct RecentKey {
    std::uint64_t key = ~std::uint64_t{0};
    std::uint32_t type = 0;
  };

 public:
  TermSumTyper(const InferCtx& ctx, const LatexNode::TermSum& node)
      : ctx_(ctx), node_(node), sum_(*node.sum), records_(*sum_.records) {}

  // The typed sum, or nothing when the expanded tree must be typed instead.
  std::optional<ExprRef> type() {
    if (!ctx_.args.empty() || sum_.count == 0) return std::nullopt;
    try {
      const bool chained = ast::is_chain(sum_.form);
      if (chained) return chain(raising::infer_type(ctx_.env, *sum_.base));
      if (!type_terms()) return std::nullopt;
      return sum_.form == ast::TermSumForm::Tree ? tree() : list();
    } catch (TypingFailure&) {
      return std::nullopt;
    }
  }

 private:
  // The type of every record's term, for the sums typed after all their terms (a tree's steps
  // and a list's join read them in another order than the records'). Inlined in its one caller,
  // as it was before the typing's unity batch grew: its record loop out of line cost a written
  // sum's typing a tenth more a term.
  [[gnu::always_inline]] bool type_terms() {
    record_types_.reserve(sum_.count);
    TermRecords::Reader reader(records_, sum_.count);
    TermValues v;
    while (reader.next(v)) {
      const std::uint32_t type = record_type(template_of(v), v);
      if (type == kNoType) return false;
      record_types_.push_back(type);
    }
    sort_terms();
    return true;
  }

  // The template of a record: records mostly repeat the one before them, and each template is
  // an allocation of its own.
  const TermTemplate& template_of(const TermValues& v) {
    if (v.template_id != last_template_id_) {
      last_template_ = &records_.template_at(v.template_id);
      last_template_id_ = v.template_id;
    }
    return *last_template_;
  }

  // The type id of a record's term, its key's typed term made when the key is new; kNoType when
  // the term is not a scalar (or its subscripted names no scalar arrays): the expanded tree is
  // typed then. (An id, not an optional: a loop of records reads it back at once, and an
  // optional's halves stored apart are slow to read as one.)
  [[gnu::always_inline]] std::uint32_t record_type(const TermTemplate& t, const TermValues& v) {
    const std::uint64_t key = record_key(t, v);
    if (key == last_key_) return last_type_;
    // Terms written at a few places in turn take a few keys in turn.
    RecentKey& recent = recent_keys_[(key ^ key >> 32) % recent_keys_.size()];
    if (recent.key == key) {
      last_key_ = key;
      last_type_ = recent.type;
      return last_type_;
    }
    return type_of_new_key(key, t, v, recent);
  }

  // record_type of a record whose key was not met lately, which it then keeps in `recent`. Out
  // of line: most records' key was, and their road is then a few instructions.
  [[gnu::noinline]] std::uint32_t type_of_new_key(std::uint64_t key, const TermTemplate& t,
                                                  const TermValues& v, RecentKey& recent) {
    auto found = key_types_.find(key);
    if (found == key_types_.end()) {
      // Each key is met new once: there it is held to the records' own.
      if (key != ast::typed_term_key(t, v)) return kNoType;
      const auto names = ast::term_subscripted_names(t.term, t.shape);
      const std::size_t axes[2] = {t.shape.first_axes,
                                   std::size_t{t.shape.index_count} - t.shape.first_axes};
      for (std::size_t k = 0; k < 2; ++k)
        if (names[k] != nullptr &&
            !scalar_tensor(ctx_.env, (*names[k])->inner.get_if<LatexNode::FVar>()->name, axes[k]))
          return kNoType;
      const LatexExprRef written = ast::term_with_values(t.term, t.shape, v);
      // A squared difference's difference is met twice: the memo of shared nodes may keep it by
      // its address after this term goes, whether its typing succeeds or not.
      if (ast::squares_difference(t.shape.form) && ctx_.env.shared_nodes != nullptr)
        ctx_.env.shared_nodes->hold_until_cleared(written.shared());
      ExprRef typed = raising::infer_type(ctx_.env, written);
      if (!recorded_type(*typed).is<Type::Scalar>()) return kNoType;
      const std::uint32_t id = types_.id_of(recorded_type(*typed));
      parts_->terms.push_back({key, std::move(typed)});
      found = key_types_.emplace(key, id).first;
    }
    recent = {key, found->second};
    last_key_ = key;
    last_type_ = found->second;
    return last_type_;
  }

  // typed_term_key(t, v), read without a call per record: the template's term and the classes
  // of the record's integer literals, its coefficient's (when the template's is an integer) and
  // its positions'.
  [[gnu::always_inline]] std::uint64_t record_key(const TermTemplate& t, const TermValues& v) {
    if (classed_coefficients_.size() <= v.template_id)
      classed_coefficients_.resize(records_.template_count(), kUnknown);
    std::uint8_t& classed = classed_coefficients_[v.template_id];
    if (classed == kUnknown)
      classed = ast::has_coefficient(t.shape.form) && !t.shape.float_coefficient;
    std::uint64_t classes = classed != 0 ? ast::integer_literal_class(v.integer_coefficient()) : 0;
    for (std::size_t i = 0; i < t.shape.index_count; ++i)
      classes = classes << 2 | ast::integer_literal_class(v.indices[i]);
    return std::uint64_t{t.term_id} << 32 | classes;
  }

  void sort_terms() {
    std::sort(parts_->terms.begin(), parts_->terms.end(),
              [](const auto& a, const auto& b) { return a.key < b.key; });
  }

  // ((base op t1) op t2) ..., or tn op (... (t1 op base)): each addition typed from its
  // operands' types, in the order written, each record's term typed as it is read (one pass).
  std::optional<ExprRef> chain(ExprRef base) {
    const bool on_the_right = sum_.form == ast::TermSumForm::RightChain;
    if (!recorded_type(*base).is<Type::Scalar>()) return std::nullopt;
    std::uint32_t acc = types_.id_of(recorded_type(*base));
    ast::DictionaryRef scalar_evidence;
    PairMemo memo;
    PairMemo::Entry last_rule{kNoType, kNoType, 0, 0};
    TermRecords::Reader reader(records_, sum_.count);
    TermValues v;
    std::size_t k = 0;
    std::uint32_t run_type = 0;
    const ast::LaTeXMetadata* run_meta = nullptr;
    // The wrap annotations' last run: its rule (type and evidence) and metadata.
    const WrapTyped* wrap_rule_of_run = nullptr;
    const ast::LaTeXMetadata* wrap_meta = nullptr;
    std::size_t wrap_number = 0;  // the wraps so far, in record order and innermost first
    while (reader.next(v)) {
      const TermTemplate& t = template_of(v);
      for (std::size_t w = 0; w < t.wraps.size(); ++w, ++wrap_number) {
        const ast::TermWrap& wrap = t.wraps[w];
        const WrapTyped* typed = wrap_rule(acc, wrap, v.template_id, w, t.wraps.size());
        if (typed == nullptr) return std::nullopt;
        acc = typed->result;
        if (wrap_meta == nullptr || typed != wrap_rule_of_run || !(*wrap_meta == wrap.ext)) {
          parts_->wrap_exts.add_run(wrap_number, wrap_ext_index(typed, wrap.ext));
          wrap_rule_of_run = typed;
          wrap_meta = &wrap.ext;
        }
      }
      const std::uint32_t term = record_type(t, v);
      if (term == kNoType) return std::nullopt;
      const std::uint32_t lhs = on_the_right ? term : acc;
      const std::uint32_t rhs = on_the_right ? acc : term;
      // A long sum's additions mostly repeat the one before them.
      if (last_rule.a != lhs || last_rule.b != rhs ||
          last_rule.op != static_cast<std::uint8_t>(t.op.inner)) {
        const PairMemo::Entry* known = addition_rule(memo, lhs, rhs, t.op, scalar_evidence);
        if (known == nullptr) return std::nullopt;
        last_rule = *known;
      }
      acc = last_rule.result;
      if (k == 0 || acc != run_type || (run_meta != &t.node_ext && !(*run_meta == t.node_ext))) {
        parts_->add_exts.add_run(k, add_ext_index(acc, scalar_evidence, t.node_ext));
        run_type = acc;
        run_meta = &t.node_ext;
      }
      ++k;
    }
    sort_terms();
    auto typed = typed_sum();
    typed->base = std::move(base);
    return finish(std::move(typed),
                  with_type_and_dictionary(types_.at(acc), scalar_evidence, node_.ext));
  }

  // The scalar rule of an addition (or subtraction) over its operands' types, applied once per
  // pair of types and operator; null when the rule is another. The first evidence found is kept.
  const PairMemo::Entry* addition_rule(PairMemo& memo, std::uint32_t lhs, std::uint32_t rhs,
                                       const ast::Located<ast::BinaryNumericOp>& op,
                                       ast::DictionaryRef& scalar_evidence) {
    const auto code = static_cast<std::uint8_t>(op.inner);
    if (const PairMemo::Entry* known = memo.find(lhs, rhs, code)) return known;
    RuleOutcome outcome =
        binary_numeric_rule(types_.at(lhs), types_.at(rhs), op.inner, op.src_span);
    const auto* evidence = ast::dictionary_record<BinaryNumericDict>(outcome.evidence);
    if (evidence == nullptr || !std::holds_alternative<BinaryNumericDict::Scalar>(evidence->node) ||
        !outcome.type.is<Type::Scalar>())
      return nullptr;
    if (!scalar_evidence) scalar_evidence = outcome.evidence;
    memo.entries.push_back({lhs, rhs, types_.id_of(outcome.type), code});
    return &memo.entries.back();
  }

  // The additions of a tree, each typed from its operands' types in the order of its steps
  // (the order the general inference applies them, both operands typed first).
  std::optional<ExprRef> tree() {
    const ast::TermSteps& steps = *sum_.steps;
    ast::DictionaryRef scalar_evidence;
    PairMemo memo;
    std::vector<std::uint32_t> operands;  // the types of the operands made and not yet added
    std::size_t record = 0, additions = 0, wraps = 0;
    std::uint32_t run_type = 0;
    const ast::LaTeXMetadata* run_meta = nullptr;
    const WrapTyped* wrap_rule_of_run = nullptr;
    const ast::LaTeXMetadata* wrap_meta = nullptr;
    support::InterruptCountdown countdown;
    for (std::size_t k = 0; k < sum_.step_count; ++k) {
      countdown.tick();
      const ast::TermSteps::Decoded step = steps.step(k);
      switch (step.kind) {
        case ast::TermSteps::Kind::Term:
          operands.push_back(record_types_.at(record++));
          continue;
        case ast::TermSteps::Kind::Wrap: {
          // The root is an addition: a wrap is below it, typed as its node after its operand.
          if (operands.empty() || k + 1 == sum_.step_count) return std::nullopt;
          const ast::TermWrap& wrap = steps.wrap(step.id);
          const WrapTyped* typed = tree_wrap_rule(operands.back(), wrap, step.id);
          if (typed == nullptr) return std::nullopt;
          operands.back() = typed->result;
          if (wrap_meta == nullptr || typed != wrap_rule_of_run || !(*wrap_meta == wrap.ext)) {
            parts_->wrap_exts.add_run(wraps, wrap_ext_index(typed, wrap.ext));
            wrap_rule_of_run = typed;
            wrap_meta = &wrap.ext;
          }
          ++wraps;
          continue;
        }
        case ast::TermSteps::Kind::Addition:
          break;
      }
      if (operands.size() < 2) return std::nullopt;
      const ast::TermAddition& a = steps.addition(step.id);
      const std::uint32_t rhs = operands.back();
      operands.pop_back();
      const std::uint32_t lhs = operands.back();
      const PairMemo::Entry* known = addition_rule(memo, lhs, rhs, a.op, scalar_evidence);
      if (known == nullptr) return std::nullopt;
      operands.back() = known->result;
      if (k + 1 < sum_.step_count &&
          (run_meta == nullptr || known->result != run_type || !(*run_meta == a.node_ext))) {
        parts_->add_exts.add_run(additions,
                                 add_ext_index(known->result, scalar_evidence, a.node_ext));
        run_type = known->result;
        run_meta = &a.node_ext;
      }
      ++additions;
    }
    if (operands.size() != 1 || record != sum_.count) return std::nullopt;
    return finish(typed_sum(),
                  with_type_and_dictionary(types_.at(operands.back()), scalar_evidence, node_.ext));
  }

  // The index among the sum's addition annotations of that of type `type` with `evidence` over
  // `meta`, added unless one of the last few added is it: a tree of differences added to a sum
  // takes turns between two annotations at every term.
  [[gnu::always_inline]] std::uint32_t add_ext_index(std::uint32_t type,
                                                     const ast::DictionaryRef& evidence,
                                                     const ast::LaTeXMetadata& meta) {
    const std::size_t known = std::min(add_exts_added_, recent_add_exts_.size());
    for (std::size_t k = 0; k < known; ++k) {
      const RecentAddExt& recent = recent_add_exts_[k];
      if (recent.type == type && recent.evidence == evidence.get() && recent.meta == meta)
        return recent.index;
    }
    return new_add_ext(type, evidence, meta);
  }
  // Out of line: a long sum's additions take a few annotations.
  [[gnu::noinline]] std::uint32_t new_add_ext(std::uint32_t type,
                                              const ast::DictionaryRef& evidence,
                                              const ast::LaTeXMetadata& meta) {
    const std::uint32_t index =
        parts_->add_exts.add_ext(EvidenceAnnotation{types_.cell(type), evidence, meta});
    recent_add_exts_[add_exts_added_++ % recent_add_exts_.size()] = {type, evidence.get(), meta,
                                                                     index};
    return index;
  }

  // A wrap's rule over the type of what it wraps (and of its literal), applied once per type,
  // kind of wrap and literal type; nothing when it is not the scalar rule.
  struct WrapTyped {
    std::uint32_t operand;
    ast::WrapForm form;
    std::uint32_t constant;  // the literal's type, or none
    std::uint32_t result;
    ast::DictionaryRef evidence;
  };
  static constexpr std::uint32_t kNoConstant = ~std::uint32_t{0};

  // The index among the sum's wrap annotations of that of `rule` over `meta`, added unless one
  // of the last few added is it: wraps that take turns between a few annotations share them.
  std::uint32_t wrap_ext_index(const WrapTyped* rule, const ast::LaTeXMetadata& meta) {
    const auto& exts = parts_->wrap_exts.exts();
    const std::size_t known = std::min(wrap_exts_added_, recent_wrap_exts_.size());
    for (std::size_t k = 0; k < known; ++k) {
      const RecentWrapExt& recent = recent_wrap_exts_[k];
      if (recent.rule == rule && ast::typed_ext_latex(exts[recent.index]) == meta)
        return recent.index;
    }
    const std::uint32_t index = parts_->wrap_exts.add_ext(
        with_type_and_dictionary(types_.cell(rule->result), rule->evidence, meta));
    recent_wrap_exts_[wrap_exts_added_++ % recent_wrap_exts_.size()] = {rule, index};
    return index;
  }

  // Of wrap `w` of template `id`, which has `wraps` of them.
  const WrapTyped* wrap_rule(std::uint32_t operand, const ast::TermWrap& wrap, std::uint32_t id,
                             std::size_t w, std::size_t wraps) {
    std::optional<ExprRef>* literal = nullptr;
    if (const std::optional<const WrapTyped*> typed =
            wrap.form == ast::WrapForm::Negated ? std::nullopt : number_wrap_rule(operand, wrap))
      return *typed;
    if (ast::wrap_is_binary(wrap.form)) {
      constexpr std::uint32_t kNone = ast::TypedTermParts::kNoWrapConstants;
      auto& from = parts_->wrap_constants_from;
      auto& constants = parts_->wrap_constants;
      if (from.size() <= id) from.resize(records_.template_count(), kNone);
      if (from[id] == kNone) {
        from[id] = static_cast<std::uint32_t>(constants.size());
        constants.resize(constants.size() + wraps);
      }
      literal = &constants[from[id] + w];
    }
    return wrap_rule(operand, wrap, literal);
  }

  // Of a tree's wrap step `id`: a number's typed literal left to be made when asked for, as a
  // chain's is.
  const WrapTyped* tree_wrap_rule(std::uint32_t operand, const ast::TermWrap& wrap,
                                  std::uint32_t id) {
    if (const std::optional<const WrapTyped*> typed =
            wrap.form == ast::WrapForm::Negated ? std::nullopt : number_wrap_rule(operand, wrap))
      return *typed;
    std::optional<ExprRef>* literal = nullptr;
    if (ast::wrap_is_binary(wrap.form)) {
      auto& constants = parts_->wrap_constants;
      if (constants.size() <= id) constants.resize(std::size_t{id} + 1);
      literal = &constants[id];
    }
    return wrap_rule(operand, wrap, literal);
  }

  // A wrap's literal typed on the spot, as a list's literal element is: typing a number cannot
  // fail, open a binder or be shared, and a chain scaled by a new factor at every level types
  // one literal a level, where the entry's guards, frames and memo lookup cost more than the
  // literal itself. A number's type is its value's own and no pending argument asks for another,
  // so the literal is the one infer_literal makes, without its context.
  ExprRef typed_wrap_literal(const ast::ExprRef<ast::LatexPhase>& constant) {
    if (const auto* literal = constant->inner.get_if<LatexNode::Literal>();
        literal != nullptr &&
        literal->literal.inner.get_if<ast::LiteralValue<ast::LatexPhase>::String>() == nullptr)
      return typed_literal(*literal, support::Symbol(),
                           {constant->src_span, literal->literal.src_span,
                            shared_literal_value_type(literal->literal.inner)});
    return raising::infer_type(ctx_.env, constant);
  }

  // The rule of a product or quotient wrap whose literal is a number, its typed literal left to
  // be made when asked for (TypedTermParts): its type is its value's own, read from the literal
  // or from the number the wrap keeps alone. Nothing for other wraps, or on the general road.
  std::optional<const WrapTyped*> number_wrap_rule(std::uint32_t operand,
                                                   const ast::TermWrap& wrap) {
    if (support::general_road_only()) return std::nullopt;
    if (const LatexNode::Literal* number = wrap_number_literal(wrap)) {
      parts_->typed_wrap_literal = &typed_number_wrap_literal;
      return wrap_rule_of_constant(
          operand, wrap, shared_type_id(shared_literal_value_type(number->literal.inner)));
    }
    if (wrap.constant_node || wrap.kept == ast::KeptNumber::None || !ast::wrap_is_binary(wrap.form))
      return std::nullopt;
    parts_->typed_wrap_literal = &typed_number_wrap_literal;
    return wrap_rule_of_constant(operand, wrap, kept_number_type_id(wrap));
  }

  // The type id of a number a wrap keeps alone: its literal's type, one per class of number (an
  // integer's integer_literal_class, or a float), found once.
  std::uint32_t kept_number_type_id(const ast::TermWrap& wrap) {
    const std::size_t k =
        wrap.kept == ast::KeptNumber::Float
            ? 3
            : ast::integer_literal_class(static_cast<std::int64_t>(wrap.kept_bits));
    if (kept_number_type_ids_[k] == kNoType)
      kept_number_type_ids_[k] = shared_type_id(shared_literal_value_type(*wrap.number_alone()));
    return kept_number_type_ids_[k];
  }

  // The literal of a product or quotient wrap when it is a number kept as a node, else null.
  static const LatexNode::Literal* wrap_number_literal(const ast::TermWrap& wrap) {
    if (!ast::wrap_is_binary(wrap.form) || !wrap.constant_node) return nullptr;
    const auto* literal = (*wrap.constant_node)->inner.get_if<LatexNode::Literal>();
    if (literal == nullptr ||
        literal->literal.inner.get_if<ast::LiteralValue<ast::LatexPhase>::String>() != nullptr)
      return nullptr;
    return literal;
  }

  // The typed literal of a number wrap's literal, the one typed_wrap_literal makes.
  static ast::ExprRef<ast::TypedPhase> typed_number_wrap_literal(
      const ast::ExprRef<ast::LatexPhase>& constant) {
    const auto& literal = *constant->inner.get_if<LatexNode::Literal>();
    return typed_literal(literal, support::Symbol(),
                         {constant->src_span, literal.literal.src_span,
                          shared_literal_value_type(literal.literal.inner)});
  }

  // The id of a typed literal's type. A number's type is one cell per kind of literal, so the
  // id found for a cell is kept for the next literal of that cell (a wrap's literal a level),
  // where TypeIds compares the type with every one met.
  std::uint32_t literal_type_id(const LocatedExpr& literal) {
    return shared_type_id(recorded_shared_type(literal));
  }
  std::uint32_t shared_type_id(const SharedType& type) {
    if (type.get() != last_literal_type_cell_) {
      last_literal_type_id_ = types_.id_of(*type);
      last_literal_type_cell_ = type.get();
      last_literal_type_ = type;
    }
    return last_literal_type_id_;
  }

  // `literal` holds the wrap's typed literal once typed (null for a wrap without one).
  const WrapTyped* wrap_rule(std::uint32_t operand, const ast::TermWrap& wrap,
                             std::optional<ExprRef>* literal) {
    std::uint32_t constant = kNoConstant;
    if (literal != nullptr) {
      if (!*literal) *literal = typed_wrap_literal(wrap.constant());
      constant = literal_type_id(***literal);
    }
    return wrap_rule_of_constant(operand, wrap, constant);
  }
  // `constant` the type id of the wrap's literal, or kNoConstant.
  const WrapTyped* wrap_rule_of_constant(std::uint32_t operand, const ast::TermWrap& wrap,
                                         std::uint32_t constant) {
    for (const WrapTyped& known : wraps_)
      if (known.operand == operand && known.form == wrap.form && known.constant == constant)
        return &known;
    std::optional<RuleOutcome> outcome = wrap_outcome(operand, wrap, constant);
    if (!outcome || !outcome->type.is<Type::Scalar>()) return nullptr;
    wraps_.push_back(
        {operand, wrap.form, constant, types_.id_of(outcome->type), std::move(outcome->evidence)});
    return &wraps_.back();
  }

  // The wrap's node typed by its rule, when that is the scalar one.
  std::optional<RuleOutcome> wrap_outcome(std::uint32_t operand, const ast::TermWrap& wrap,
                                          std::uint32_t constant) {
    const auto scalar_binary = [](RuleOutcome outcome) -> std::optional<RuleOutcome> {
      const auto* evidence = ast::dictionary_record<BinaryNumericDict>(outcome.evidence);
      if (evidence == nullptr || !std::holds_alternative<BinaryNumericDict::Scalar>(evidence->node))
        return std::nullopt;
      return outcome;
    };
    switch (wrap.form) {
      case ast::WrapForm::Negated: {
        RuleOutcome outcome =
            unary_numeric_rule(types_.at(operand), ast::UnaryNumericOp::Neg, wrap.op_span);
        const auto* evidence = ast::dictionary_record<UnaryNumericDict>(outcome.evidence);
        if (evidence == nullptr ||
            !std::holds_alternative<UnaryNumericDict::Scalar>(evidence->node))
          return std::nullopt;
        return outcome;
      }
      case ast::WrapForm::TimesConstant:
      case ast::WrapForm::OverConstant:
        return scalar_binary(binary_numeric_rule(types_.at(operand), types_.at(constant),
                                                 ast::wrap_binary_op(wrap.form), wrap.op_span));
      case ast::WrapForm::ConstantTimes:
        return scalar_binary(binary_numeric_rule(types_.at(constant), types_.at(operand),
                                                 ast::BinaryNumericOp::Mul, wrap.op_span));
      case ast::WrapForm::None:
        break;
    }
    return std::nullopt;
  }

  // sum([t1, ..., tn]): the elements' types joined from the last back to the first, the list's
  // type of that element and length, the fold over it.
  std::optional<ExprRef> list() {
    PairMemo memo;
    std::uint32_t joined = record_types_.back();
    for (std::size_t i = record_types_.size() - 1; i-- > 0;) {
      const std::uint32_t element = record_types_[i];
      const PairMemo::Entry* known = memo.find(joined, element, 0);
      if (known == nullptr) {
        std::optional<Type> join = join_types(types_.at(joined), types_.at(element));
        if (!join) return std::nullopt;
        memo.entries.push_back({joined, element, types_.id_of(*join), 0});
        known = &memo.entries.back();
      }
      joined = known->result;
    }
    Type list_type = list_literal_type(types_.at(joined), static_cast<std::int64_t>(sum_.count));
    RuleOutcome fold =
        numeric_fold_rule(ctx_.env, list_type, sum_.fold_op.inner, sum_.fold_op.src_span);
    auto typed = typed_sum();
    typed->list_ext = with_type(SharedType(std::move(list_type)), *sum_.list_ext);
    return finish(std::move(typed), with_type_and_dictionary(std::move(fold.type),
                                                             std::move(fold.evidence), node_.ext));
  }

  std::shared_ptr<ast::TermSumNode<ast::TypedPhase>> typed_sum() {
    return ast::sum_over_same_records<ast::TypedPhase>(sum_);
  }

  ExprRef finish(std::shared_ptr<ast::TermSumNode<ast::TypedPhase>> typed, ast::TypedExt ext) {
    typed->typed = std::move(parts_);
    return typed_node(Expr::TermSum{std::move(typed), std::move(ext)}, ctx_.span());
  }

  const InferCtx& ctx_;
  const LatexNode::TermSum& node_;
  const ast::TermSumNode<ast::LatexPhase>& sum_;
  const TermRecords& records_;
  std::shared_ptr<ast::TypedTermParts> parts_ = std::make_shared<ast::TypedTermParts>();
  TypeIds types_;
  // The type id by key: a sum may have many keys (templates that differ only in their wraps
  // share theirs, but a chain of terms written at many places does not).
  std::unordered_map<std::uint64_t, std::uint32_t> key_types_;
  std::vector<std::uint32_t> record_types_;  // per record (trees and lists)
  // record_type's last key and its type, template_of's last template.
  std::uint64_t last_key_ = ~std::uint64_t{0};
  std::uint32_t last_type_ = 0;
  const TermTemplate* last_template_ = nullptr;
  std::uint32_t last_template_id_ = ~std::uint32_t{0};
  // By template id, whether record_key classes its coefficient (1) or not (0), or kUnknown.
  std::vector<std::uint8_t> classed_coefficients_;
  static constexpr std::uint8_t kUnknown = 2;
  std::array<RecentKey, 8> recent_keys_{};  // record_type's keys met lately, by a hash
  std::deque<WrapTyped> wraps_;             // never moves what it holds
  // The wrap annotations added last, in turn; as many are set as have been added, up to all
  // (left unset for a sum without wraps, which is typed often).
  struct RecentWrapExt {
    const WrapTyped* rule;
    std::uint32_t index;
  };
  std::array<RecentWrapExt, 4> recent_wrap_exts_;
  std::size_t wrap_exts_added_ = 0;
  // The same for the addition annotations: their type, evidence (its address: the sum keeps
  // it alive) and metadata, read without a visit of the annotation.
  struct RecentAddExt {
    std::uint32_t type;
    const ast::TypingDictionary* evidence;
    ast::LaTeXMetadata meta;
    std::uint32_t index;
  };
  std::array<RecentAddExt, 4> recent_add_exts_;
  std::size_t add_exts_added_ = 0;
  // literal_type_id's last cell (kept alive, so that no other type takes its address) and id.
  std::optional<SharedType> last_literal_type_;
  const Type* last_literal_type_cell_ = nullptr;
  std::uint32_t last_literal_type_id_ = 0;
  std::array<std::uint32_t, 4> kept_number_type_ids_{kNoType, kNoType, kNoType, kNoType};
};

}  // namespace

ExprRef infer_term_sum(const InferCtx& ctx, const LatexNode::TermSum& node) {
  if (std::optional<ExprRef> typed = TermSumTyper(ctx, node).type()) return std::move(*typed);
  const LatexExprRef expanded = ast::expand_term_sum(*ctx.expr);
  return infer_type_impl(ctx.env, expanded, ctx.args);
}

}  // namespace bq::typing
