// Inference of the numeric operators: `+ - * / % ** min max` between scalars, broadcast over
// arrays and dictionaries, and the unary numeric functions over scalars and arrays. Each
// failing rule invocation adds one frame, so a failure inside nested containers shows every
// level, innermost first.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <variant>
#include <vector>

#include "ast/dictionary.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/inference/failure.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/shared_nodes.h"
#include "typing/inference/typing.h"
#include "typing/inference/unary_numeric_result.h"
#include "typing/normalize.h"
#include "typing/shapes.h"
#include "typing/subtyping.h"

namespace bq::typing {

namespace {

using ast::ScalarKind;
using ast::Stage;
using BinOp = ast::BinaryNumericOp;
using UnOp = ast::UnaryNumericOp;
using Frame = diagnostics::TypingFrame;
using Message = diagnostics::TypeErrorMessage;

struct BinaryOutcome {
  Type type;
  BinaryNumericDict evidence;
};

using UnaryOutcome = UnaryNumericResult;

// A range of naturals counts as a static natural scalar.
bool scalar_like(const Type& type) { return type.is<Type::Scalar>() || type.is<Type::RangeNat>(); }

ScalarKind kind_of(const Type& type) {
  const auto* s = type.get_if<Type::Scalar>();
  return s != nullptr ? s->kind : ScalarKind::Natural;
}

bool is_binary_scalar(const Type& type) {
  const auto* s = type.get_if<Type::Scalar>();
  return s != nullptr && s->kind == ScalarKind::Binary;
}

ScalarKind binary_scalar_kind(const Type& l, const Type& r, BinOp op) {
  if (is_binary_scalar(l) && is_binary_scalar(r)) {
    if (op == BinOp::Add) return ScalarKind::Natural;
    if (op == BinOp::Sub) return ScalarKind::Integer;
    return ScalarKind::Binary;
  }
  // Only index values (two ranges) subtract to integers; natural minus natural stays natural.
  if (op == BinOp::Sub && l.is<Type::RangeNat>() && r.is<Type::RangeNat>())
    return ScalarKind::Integer;
  if (op == BinOp::Div) return ScalarKind::Float;
  return ast::join_scalar_kinds(kind_of(l), kind_of(r));
}

std::string binary_kind_text(BinOp op, const char* suffix = "") {
  return "numeric operator " + std::string(ast::binary_numeric_op_notation(op)) + suffix;
}

[[noreturn]] void binary_not_found(std::string kind, const Type& l, const Type& r,
                                   const ast::SrcSpan& loc) {
  raise_type_error(
      {Message::BinaryInstanceNotFound{std::move(kind), type_ref(l), type_ref(r), loc}});
}

const TypeRef* dict_key(const Type& type) {
  if (const auto* d = type.get_if<Type::TotalDict>()) return &d->key;
  if (const auto* d = type.get_if<Type::PartialDict>()) return &d->key;
  return nullptr;
}

const Type& dict_value(const Type& type) {
  if (const auto* d = type.get_if<Type::TotalDict>()) return d->value->inner;
  return type.get_if<Type::PartialDict>()->value->inner;
}

BinaryOutcome type_binary_numeric_with_context(const Type& lhs, const Type& rhs, BinOp op,
                                               const ast::SrcSpan& loc);

// A scalar against an array: the element operation, wrapped into the array's form.
BinaryOutcome scalar_with_array(const Type& l, const Type& r, BinOp op, const ast::SrcSpan& loc,
                                bool array_on_left) {
  const Type& array = array_on_left ? l : r;
  const bool is_tensor = array.is<Type::Tensor>();
  const Shape& shape = is_tensor ? array.get_if<Type::Tensor>()->spec.shape
                                 : array.get_if<Type::Jagged>()->spec.shape;
  const Type& element = is_tensor ? array.get_if<Type::Tensor>()->spec.element->inner
                                  : array.get_if<Type::Jagged>()->spec.element->inner;
  BinaryOutcome inner = array_on_left ? type_binary_numeric_with_context(element, r, op, loc)
                                      : type_binary_numeric_with_context(l, element, op, loc);
  TypeRef result_element = unlocated(std::move(inner.type));
  TensorLikeSpec spec = is_tensor ? TensorLikeSpec{make_tensor_spec(shape, result_element)}
                                  : TensorLikeSpec{JaggedSpec{shape, result_element}};
  Type type = is_tensor ? Type(Type::Tensor{make_tensor_spec(shape, result_element)})
                        : Type(Type::Jagged{JaggedSpec{shape, result_element}});
  Rc<BinaryNumericDict> cell(std::move(inner.evidence));
  if (array_on_left)
    return {std::move(type), BinaryNumericDict::TensorLikeVsScalar{std::move(spec), cell}};
  return {std::move(type), BinaryNumericDict::ScalarVsTensorLike{cell, std::move(spec)}};
}

BinaryOutcome tensor_with_tensor(const Type& l, const Type& r, BinOp op, const ast::SrcSpan& loc) {
  const TensorSpec& ls = l.get_if<Type::Tensor>()->spec;
  const TensorSpec& rs = r.get_if<Type::Tensor>()->spec;
  // Broadcasting: an axis whose length comes from the data takes the other side's length.
  std::optional<Shape> shape = join_shape_dims(ls.shape, rs.shape);
  if (!shape) binary_not_found(binary_kind_text(op), l, r, loc);
  BinaryOutcome inner =
      type_binary_numeric_with_context(ls.element->inner, rs.element->inner, op, loc);
  TensorSpec spec = make_tensor_spec(std::move(*shape), unlocated(std::move(inner.type)));
  return {Type::Tensor{spec},
          BinaryNumericDict::TensorLikeVsTensorLike{
              TensorOnlySpec{spec}, Rc<BinaryNumericDict>(std::move(inner.evidence))}};
}

// A dictionary operand (or two total dictionaries): value by value, keeping the key of the
// dictionary operand (of the left one for two dictionaries).
template <class Case>
BinaryOutcome dict_case(const Type& l, const Type& r, BinOp op, const ast::SrcSpan& loc,
                        bool dict_on_left, bool dict_on_right) {
  const TypeRef& key = *dict_key(dict_on_left ? l : r);
  const Type& lv = dict_on_left ? dict_value(l) : l;
  const Type& rv = dict_on_right ? dict_value(r) : r;
  BinaryOutcome inner = type_binary_numeric_with_context(lv, rv, op, loc);
  TypeRef value = unlocated(std::move(inner.type));
  const bool total = (dict_on_left ? l : r).template is<Type::TotalDict>();
  Type type = total ? make_total_dict_type(key, value) : make_partial_dict_type(key, value);
  return {std::move(type), Case{key, value, Rc<BinaryNumericDict>(std::move(inner.evidence))}};
}

BinaryOutcome type_binary_numeric(const Type& lhs, const Type& rhs, BinOp op,
                                  const ast::SrcSpan& loc) {
  using D = BinaryNumericDict;
  std::optional<Type> l_changed;
  std::optional<Type> r_changed;
  const Type& l = normal_form_default(lhs, l_changed);
  const Type& r = normal_form_default(rhs, r_changed);
  const bool ls = scalar_like(l);
  const bool rs = scalar_like(r);
  if (ls && rs) {
    const Stage mode = type_is_dynamic(l) || type_is_dynamic(r) ? Stage::Dynamic : Stage::Static;
    return {scalar(mode, binary_scalar_kind(l, r, op)), D::Scalar{}};
  }
  if (ls && r.is<Type::Tensor>()) return scalar_with_array(l, r, op, loc, false);
  if (l.is<Type::Tensor>() && r.is<Type::Tensor>()) return tensor_with_tensor(l, r, op, loc);
  if ((l.is<Type::Tensor>() || l.is<Type::Jagged>()) && rs)
    return scalar_with_array(l, r, op, loc, true);
  if (ls && r.is<Type::Jagged>()) return scalar_with_array(l, r, op, loc, false);
  if (ls && r.is<Type::TotalDict>())
    return dict_case<D::ScalarVsTotalDict>(l, r, op, loc, false, true);
  if (l.is<Type::TotalDict>() && rs)
    return dict_case<D::TotalDictVsScalar>(l, r, op, loc, true, false);
  if (ls && r.is<Type::PartialDict>())
    return dict_case<D::ScalarVsPartialDict>(l, r, op, loc, false, true);
  if (l.is<Type::TotalDict>() && r.is<Type::TotalDict>()) {
    if (!types_equivalent((*dict_key(l))->inner, (*dict_key(r))->inner))
      binary_not_found(binary_kind_text(op, " (incompatible key types)"), l, r, loc);
    return dict_case<D::TotalDictVsTotalDict>(l, r, op, loc, true, true);
  }
  if (l.is<Type::PartialDict>() && rs)
    return dict_case<D::PartialDictVsScalar>(l, r, op, loc, true, false);
  // An element of a set may still stand for a supported operand: retry with its element type.
  Type l2 = l;
  Type r2 = r;
  const bool changed_l = resolve_element_of_set(l2);
  const bool changed_r = resolve_element_of_set(r2);
  if (changed_l || changed_r) return type_binary_numeric_with_context(l2, r2, op, loc);
  binary_not_found(binary_kind_text(op), l, r, loc);
}

BinaryOutcome type_binary_numeric_with_context(const Type& lhs, const Type& rhs, BinOp op,
                                               const ast::SrcSpan& loc) {
  try {
    return type_binary_numeric(lhs, rhs, op, loc);
  } catch (TypingFailure& failure) {
    failure.error.push_item(
        Frame{Frame::CheckBinaryNumericOp{type_ref(lhs), type_ref(rhs), op, loc}});
    throw;
  }
}

ScalarKind unary_scalar_kind(UnOp op, ScalarKind kind) {
  switch (op) {
    case UnOp::Neg:
      return kind == ScalarKind::Float ? ScalarKind::Float : ScalarKind::Integer;
    case UnOp::Abs:
      return kind == ScalarKind::Integer ? ScalarKind::Natural : kind;
    case UnOp::Ceil:
    case UnOp::Floor:
      return kind <= ScalarKind::Natural ? ScalarKind::Natural : ScalarKind::Integer;
    case UnOp::Sqrt:
    case UnOp::Sin:
    case UnOp::Cos:
    case UnOp::Tan:
    case UnOp::Asin:
    case UnOp::Acos:
    case UnOp::Atan:
    case UnOp::Sinh:
    case UnOp::Cosh:
    case UnOp::Tanh:
    case UnOp::Asinh:
    case UnOp::Acosh:
    case UnOp::Atanh:
    case UnOp::Exp:
    case UnOp::Ln:
    case UnOp::Log10:
    case UnOp::Log2:
      return ScalarKind::Float;
  }
  support::throw_internal_error("a unary numeric operator without its result kind");
}

// A range of naturals counts as a static natural: what keeps a natural (absolute value,
// ceiling and floor) keeps the range itself.
Type unary_range_result(UnOp op, const Type& range) {
  const ScalarKind kind = unary_scalar_kind(op, ScalarKind::Natural);
  if (kind == ScalarKind::Natural) return range;
  return scalar(Stage::Static, kind);
}

UnaryOutcome type_unary_numeric(const Type& operand, UnOp op, const ast::SrcSpan& loc);

UnaryOutcome unary_case(const Type& t, UnOp op, const ast::SrcSpan& loc) {
  using D = UnaryNumericDict;
  if (std::optional<UnaryOutcome> result = unary_numeric_result_kind(t, op)) return *result;
  if (const auto* tensor = t.get_if<Type::Tensor>()) {
    UnaryOutcome inner = type_unary_numeric(tensor->spec.element->inner, op, loc);
    Type type =
        Type::Tensor{make_tensor_spec(tensor->spec.shape, unlocated(std::move(inner.type)))};
    return {std::move(type), D::Tensor{tensor->spec, Rc<D>(std::move(inner.evidence))}};
  }
  if (const auto* jagged = t.get_if<Type::Jagged>()) {
    UnaryOutcome inner = type_unary_numeric(jagged->spec.element->inner, op, loc);
    Type type = Type::Jagged{JaggedSpec{jagged->spec.shape, unlocated(std::move(inner.type))}};
    return {std::move(type), D::Jagged{jagged->spec, Rc<D>(std::move(inner.evidence))}};
  }
  Type resolved = t;
  if (resolve_element_of_set(resolved)) return type_unary_numeric(resolved, op, loc);
  std::string kind = "numeric operator ";
  ast::write_unary_op(kind, op);
  raise_type_error({Message::InstanceNotFound{std::move(kind), type_ref(t), loc}});
}

UnaryOutcome type_unary_numeric(const Type& operand, UnOp op, const ast::SrcSpan& loc) {
  try {
    std::optional<Type> changed;
    return unary_case(normal_form_default(operand, changed), op, loc);
  } catch (TypingFailure& failure) {
    failure.error.push_item(Frame{Frame::CheckUnaryNumericOp{type_ref(operand), op, loc}});
    throw;
  }
}

}  // namespace

std::optional<UnaryNumericResult> unary_numeric_result_kind(const Type& operand, UnOp op) {
  if (const auto* s = operand.get_if<Type::Scalar>())
    return UnaryNumericResult{scalar(s->mode, unary_scalar_kind(op, s->kind)),
                              UnaryNumericDict::Scalar{s->kind}};
  if (operand.is<Type::RangeNat>())
    return UnaryNumericResult{unary_range_result(op, operand),
                              UnaryNumericDict::Scalar{ScalarKind::Natural}};
  return std::nullopt;
}

namespace {

// A node's type in the cell of an operand whose scalar type it equals (a running sum keeps
// its type along a chain of 10^5 levels), else in a cell of its own.
SharedType result_type_cell(Type&& result, std::initializer_list<const ExprRef*> operands) {
  if (const auto* s = result.get_if<Type::Scalar>()) {
    for (const ExprRef* operand : operands) {
      const auto* o = recorded_type(**operand).get_if<Type::Scalar>();
      if (o != nullptr && *o == *s) return recorded_shared_type(**operand);
    }
  }
  return SharedType(std::move(result));
}

}  // namespace

ExprRef typed_unary_numeric(const InferCtx& ctx, const UnaryNumericNode& node, ExprRef arg) {
  UnaryOutcome result =
      type_unary_numeric(recorded_type(*arg), node.operator_.inner, node.operator_.src_span);
  SharedType type = supertype_step(ctx, result_type_cell(std::move(result.type), {&arg}));
  return typed_node(
      Expr::OverloadedUnaryNumeric{
          node.operator_, std::move(arg),
          with_type_and_dictionary(std::move(type),
                                   ast::make_dictionary(std::move(result.evidence)), node.ext)},
      ctx.span());
}

namespace {

// One cell per scalar type, for the nodes whose type is no operand's.
const SharedType& shared_scalar_cell(const Type::Scalar& type) {
  static const std::array<SharedType, 8> cells = [] {
    const auto cell = [](std::size_t k) {
      return SharedType(
          scalar(k / 4 == 0 ? Stage::Static : Stage::Dynamic, static_cast<ScalarKind>(k % 4)));
    };
    return std::array<SharedType, 8>{cell(0), cell(1), cell(2), cell(3),
                                     cell(4), cell(5), cell(6), cell(7)};
  }();
  return cells[(type.mode == Stage::Dynamic ? 4 : 0) + static_cast<std::size_t>(type.kind)];
}

// Whether every scalar type is its own normal form (the default steps rewrite none): asked once.
bool scalars_in_normal_form() {
  static const bool kept = [] {
    const Type scalar_type = static_binary();
    std::optional<Type> changed;
    return &normal_form_default(scalar_type, changed) == &scalar_type;
  }();
  return kept;
}

// The type cell of a binary node of two scalars in their normal forms (types in `l` and `r`),
// under no pending argument, read in place as type_binary_numeric reads it, the cell of an
// operand whose type it is as result_type_cell finds it, else the one cell of that scalar type:
// the type is never made (a sum written in a Python loop types a few such nodes a term). Null
// for other operands.
const SharedType* scalar_pair_cell(const SharedType& l, const SharedType& r, BinOp op) {
  const auto* ls = l->get_if<Type::Scalar>();
  const auto* rs = r->get_if<Type::Scalar>();
  if (ls == nullptr || rs == nullptr || !scalars_in_normal_form()) return nullptr;
  // A scalar is dynamic by its mode alone (type_is_dynamic).
  const Stage mode =
      ls->mode == Stage::Dynamic || rs->mode == Stage::Dynamic ? Stage::Dynamic : Stage::Static;
  const Type::Scalar result{mode, binary_scalar_kind(*l, *r, op)};
  if (*ls == result) return &l;
  if (*rs == result) return &r;
  return &shared_scalar_cell(result);
}

[[gnu::noinline]] ast::DictionaryRef made_scalar_binary_evidence() {
  return ast::make_dictionary(BinaryNumericDict{BinaryNumericDict::Scalar{}});
}

const ast::DictionaryRef& scalar_binary_evidence() {
  // Two scalars' evidence is one record, shared by every node that has it: a sum written in a
  // Python loop has a few such nodes a term, and a record of its own each was an allocation.
  // Made out of line, so that the look-up inlines where it is asked.
  static const ast::DictionaryRef evidence = made_scalar_binary_evidence();
  return evidence;
}

// typed_binary_numeric_of_cells by the rule, for the nodes its road of two scalars does not
// take. Out of line: its frame and saved registers would cost every node of two scalars.
[[gnu::noinline]] ExprRef typed_binary_numeric_by_rule(const InferCtx& ctx,
                                                       const BinaryNumericNode& node, ExprRef&& lhs,
                                                       const SharedType& lhs_type, ExprRef&& rhs,
                                                       const SharedType& rhs_type) {
  RuleOutcome result =
      binary_numeric_rule(*lhs_type, *rhs_type, node.operator_.inner, node.operator_.src_span);
  SharedType type = supertype_step(ctx, result_type_cell(std::move(result.type), {&lhs, &rhs}));
  return typed_node(
      Expr::OverloadedBinaryNumeric{
          node.operator_, std::move(lhs), std::move(rhs),
          with_type_and_dictionary(std::move(type), std::move(result.evidence), node.ext)},
      ctx.span());
}

}  // namespace

// Flattened: the copies of the node's cells and its cell's take are a few instructions each,
// which calls doubled.
[[gnu::flatten]] ExprRef typed_binary_numeric_of_cells(const InferCtx& ctx,
                                                       const BinaryNumericNode& node, ExprRef&& lhs,
                                                       const SharedType& lhs_type, ExprRef&& rhs,
                                                       const SharedType& rhs_type) {
  if (ctx.args.empty()) {
    if (const SharedType* cell = scalar_pair_cell(lhs_type, rhs_type, node.operator_.inner))
      return ast::node_in_cell<Phase, Expr::OverloadedBinaryNumeric>(
          ctx.span(), node.operator_, std::move(lhs), std::move(rhs),
          EvidenceAnnotation{*cell, scalar_binary_evidence(), node.ext});
  }
  return typed_binary_numeric_by_rule(ctx, node, std::move(lhs), lhs_type, std::move(rhs),
                                      rhs_type);
}

ExprRef typed_binary_numeric(const InferCtx& ctx, const BinaryNumericNode& node, ExprRef lhs,
                             ExprRef rhs) {
  const SharedType& lhs_type = recorded_type_cell(*lhs);
  const SharedType& rhs_type = recorded_type_cell(*rhs);
  return typed_binary_numeric_of_cells(ctx, node, std::move(lhs), lhs_type, std::move(rhs),
                                       rhs_type);
}

namespace {

// A binary numeric node whose left operand is typed already.
ExprRef typed_binary_numeric_of_lhs(const InferCtx& ctx, const BinaryNumericNode& node,
                                    ExprRef lhs) {
  ExprRef rhs = infer_operand(ctx.env, node.rhs);
  return typed_binary_numeric(ctx, node, std::move(lhs), std::move(rhs));
}

}  // namespace

RuleOutcome unary_numeric_rule(const Type& operand, UnOp op, const ast::SrcSpan& loc) {
  UnaryOutcome result = type_unary_numeric(operand, op, loc);
  return {std::move(result.type), ast::make_dictionary(std::move(result.evidence))};
}

RuleOutcome binary_numeric_rule(const Type& lhs, const Type& rhs, BinOp op,
                                const ast::SrcSpan& loc) {
  BinaryOutcome result = type_binary_numeric_with_context(lhs, rhs, op, loc);
  if (std::holds_alternative<BinaryNumericDict::Scalar>(result.evidence.node))
    return {std::move(result.type), scalar_binary_evidence()};
  return {std::move(result.type), ast::make_dictionary(std::move(result.evidence))};
}

// A sum written in a loop nests the sum before once per term: on the left (`e = e + t`), on
// the right (`e = t + e`, `e = c * (e + t)`) or under a negation (`e = -(e + t)`), in any
// order. The numeric nodes held once along such a chain are typed in a loop, innermost first,
// each as its own inference would type it and in the order it would (the left operand of a
// node the chain leaves on its right before anything below it, the right operand of one it
// leaves on its left once the chain below is typed); a failure gets the frames of every node
// between it and this one, as the recursion would give them. A stop (Ctrl-C) polled along the
// chain unwinds a few frames, not several for each of its levels.
namespace {

enum class NumericChainDown : std::uint8_t { Left, Right, Operand, None };

// Small: a chain of 10^6 levels (`e = e + t` in a loop) keeps one a level, in a vector grown by
// doubling into fresh pages, its length not known before the walk ends. The left operand typed on
// the way down of a level left on its right is kept apart (infer_numeric_chain's typed_lhs): few
// levels have one.
struct NumericChainLevel {
  const LatexExprRef* expr;  // null for the node the walk starts from
  NumericChainDown down = NumericChainDown::None;
};
static_assert(sizeof(NumericChainLevel) <= 2 * sizeof(void*));

// Whether the chain goes on down in `operand`: a numeric node held once (a shared one is typed
// once through the entry point, which keeps it: shared_nodes.h).
bool numeric_chain_link(const LatexExprRef& operand) {
  if (operand.shared().use_count() >= 2) return false;
  return operand->inner.get_if<BinaryNumericNode>() != nullptr ||
         operand->inner.get_if<UnaryNumericNode>() != nullptr;
}

// Whether the chain goes on down from `operand` for at least `levels` levels.
bool numeric_chain_reaches(const LatexExprRef& operand, unsigned levels) {
  if (levels == 0) return true;
  if (!numeric_chain_link(operand)) return false;
  if (levels == 1) return true;
  if (const auto* bin = operand->inner.get_if<BinaryNumericNode>())
    return numeric_chain_reaches(bin->lhs, levels - 1) ||
           numeric_chain_reaches(bin->rhs, levels - 1);
  return numeric_chain_reaches(operand->inner.get_if<UnaryNumericNode>()->arg, levels - 1);
}

// The left (or only) operand of a link.
const LatexExprRef& left_operand(const LatexExprRef& link) {
  const auto* bin = link->inner.get_if<BinaryNumericNode>();
  return bin != nullptr ? bin->lhs : link->inner.get_if<UnaryNumericNode>()->arg;
}

// Whether the chain goes on down from `operand` for `levels` levels through left operands (and
// unary operators' operands) alone: then numeric_chain_reaches(operand, levels) holds. A loop.
// What it found is kept for the next question, asked of the left operand of this one's
// `operand` when a walk goes down a chain on the left (`e = e + t`): the links below it found
// here are not looked at again, so that a level costs one link's look, not `levels`. Only for
// a walk whose tree stays as it is meanwhile (a node at a kept address is the one found).
class LeftOperandsReach {
 public:
  bool operator()(const LatexExprRef& operand, unsigned levels) {
    const LatexExprRef* at = &operand;  // the first node not yet known to be a link
    unsigned found = 0;
    if (&operand == next_) {
      at = below_;
      found = known_;
    }
    next_ = nullptr;
    for (; found < levels; ++found) {
      if (!numeric_chain_link(*at)) return false;
      at = &left_operand(*at);
    }
    if (found > 0) {
      next_ = &left_operand(operand);
      known_ = found - 1;
      below_ = at;
    }
    return true;
  }

 private:
  const LatexExprRef* next_ = nullptr;   // the operand whose links are known
  const LatexExprRef* below_ = nullptr;  // the first node below them
  unsigned known_ = 0;                   // how many
};

// Whether the chain goes on down in a binary node's right operand: the left one is no link, or
// a shorter one (a term `c * x[i]` beside the sum before, `t + e`), their lengths compared up
// to four levels. Both are deepened a level at a time, so that the short side (the term) stops
// the comparison before the long one is walked to its end. `reach` keeps what it found of the
// left operands for the next node of a walk down them (LeftOperandsReach).
bool numeric_chain_goes_right(const BinaryNumericNode& node, LeftOperandsReach& reach) {
  if (!numeric_chain_link(node.rhs)) return false;
  if (!numeric_chain_link(node.lhs)) return true;
  constexpr unsigned kLevelsCompared = 4;
  // A left operand that goes on for every level compared is never the shorter: the sum before
  // the term in `e = e + t`, at every term but the first few, decided without walking the term.
  if (reach(node.lhs, kLevelsCompared)) return false;
  for (unsigned levels = 2; levels <= kLevelsCompared; ++levels) {
    if (!numeric_chain_reaches(node.rhs, levels)) return false;
    if (!numeric_chain_reaches(node.lhs, levels)) return true;
  }
  return false;
}
bool numeric_chain_goes_right(const BinaryNumericNode& node) {
  LeftOperandsReach reach;
  return numeric_chain_goes_right(node, reach);
}

ExprRef infer_numeric_chain(const InferCtx& ctx) {
  const PendingArgs no_args;
  std::vector<NumericChainLevel> chain{{nullptr, NumericChainDown::None}};
  // The typed left operands of the levels left on their right, in the order of those levels.
  std::vector<ExprRef> typed_lhs;
  std::size_t level = 0;  // chain[level] is being typed
  support::InterruptCountdown countdown;
  LeftOperandsReach left_reach;  // the walk down leaves the tree as it is
  // Binary nodes on the left are typed in the loop on either road (the general road types
  // the others through the entry point, a frame per level).
  const auto chains_road = [] { return support::fast_road(support::FastRoad::kNumericChains); };
  const auto level_ctx = [&](const NumericChainLevel& at) {
    return at.expr == nullptr ? ctx : InferCtx{ctx.env, *at.expr, no_args};
  };
  const auto level_node = [&](const NumericChainLevel& at) -> const LatexNode& {
    return at.expr == nullptr ? ctx.expr->inner : (*at.expr)->inner;
  };
  try {
    for (;; ++level) {
      countdown.tick();
      NumericChainLevel& at = chain.back();
      const LatexNode& node = level_node(at);
      const LatexExprRef* next = nullptr;
      if (const auto* bin = node.get_if<BinaryNumericNode>()) {
        if (numeric_chain_goes_right(*bin, left_reach) && chains_road()) {
          at.down = NumericChainDown::Right;
          typed_lhs.push_back(infer_operand(ctx.env, bin->lhs));
          next = &bin->rhs;
        } else if (numeric_chain_link(bin->lhs) &&
                   (bin->lhs->inner.get_if<BinaryNumericNode>() != nullptr || chains_road())) {
          at.down = NumericChainDown::Left;
          next = &bin->lhs;
        }
      } else if (numeric_chain_link(node.get_if<UnaryNumericNode>()->arg) && chains_road()) {
        at.down = NumericChainDown::Operand;
        next = &node.get_if<UnaryNumericNode>()->arg;
      }
      if (next == nullptr) break;
      chain.push_back({next, NumericChainDown::None});
    }
    std::optional<ExprRef> typed;
    for (;; --level) {
      countdown.tick();
      NumericChainLevel& at = chain[level];
      const InferCtx at_ctx = level_ctx(at);
      const LatexNode& node = level_node(at);
      const auto* bin = node.get_if<BinaryNumericNode>();
      const auto* un = node.get_if<UnaryNumericNode>();
      switch (at.down) {
        case NumericChainDown::None:
          typed = bin != nullptr
                      ? typed_binary_numeric_of_lhs(at_ctx, *bin, infer_operand(ctx.env, bin->lhs))
                      : typed_unary_numeric(at_ctx, *un, infer_operand(ctx.env, un->arg));
          break;
        case NumericChainDown::Left:
          typed = typed_binary_numeric_of_lhs(at_ctx, *bin, std::move(*typed));
          break;
        case NumericChainDown::Right:
          typed =
              typed_binary_numeric(at_ctx, *bin, std::move(typed_lhs.back()), std::move(*typed));
          typed_lhs.pop_back();
          break;
        case NumericChainDown::Operand:
          typed = typed_unary_numeric(at_ctx, *un, std::move(*typed));
          break;
      }
      if (level == 0) return std::move(*typed);
      chain.pop_back();  // this level, typed now
    }
  } catch (TypingFailure& failure) {
    for (std::size_t k = level; k > 0; --k) {
      push_infer_frame(failure, ctx.env, *chain[k].expr, no_args);
      push_infer_frame(failure, ctx.env, *chain[k].expr, no_args);
    }
    throw;
  }
}

// Lets go of a node typed by a typing that takes its input apart (infer_left_chain_taking),
// with what only it holds, each node's kept typing forgotten before it goes: a node made later
// at its address must not be taken for it. A node that other parents hold lives on, held by the
// memo with its typing, so that those parents share its typed cell (as a typing that keeps its
// input does) rather than type it anew once they hold it alone. A node of a kind whose operands
// are not walked here, or any node once the memo keeps one under a binder (forget reaches only
// the others), stays in `kept` until the typing ends. No recursion: a term may be a chain of its
// own.
void let_typed_input_go(LatexExprRef node, SharedNodeMemo& memo, std::vector<LatexExprRef>& kept) {
  std::vector<LatexExprRef> going;
  going.push_back(std::move(node));
  while (!going.empty()) {
    LatexExprRef at = std::move(going.back());
    going.pop_back();
    if (memo.keeps_bound()) {
      if (at.shared().use_count() == 1) kept.push_back(std::move(at));
      continue;
    }
    if (!memo.let_go(at)) continue;  // held elsewhere: it lives on
    const LatexNode& inner = at->inner;
    if (const auto* bin = inner.get_if<BinaryNumericNode>()) {
      going.push_back(bin->lhs);
      going.push_back(bin->rhs);
    } else if (const auto* un = inner.get_if<UnaryNumericNode>()) {
      going.push_back(un->arg);
    } else if (const auto* element = inner.get_if<LatexNode::Subscript>()) {
      going.push_back(element->body);
      for (const LatexExprRef& index : element->subscripts.inner) going.push_back(index);
    } else if (inner.get_if<LatexNode::Literal>() == nullptr &&
               inner.get_if<LatexNode::FVar>() == nullptr) {
      kept.push_back(std::move(at));
    }
  }
}

// The operator, settings and span of a level of a chain on the left taken apart, and its right
// operand, typed once the levels below are.
struct TakenLevel {
  ast::Located<BinOp> operator_;
  ast::LaTeXMetadata ext;
  ast::SrcSpan span;
  LatexExprRef rhs;
};

// The left operand a taken level's node stands on while its right one is typed: typing the
// level reads only its operator, settings, span and right operand (the left one is typed).
const LatexExprRef& taken_left_operand() {
  using Value = ast::LiteralValue<ast::LatexPhase>;
  static const LatexExprRef placeholder = ast::located_expr<ast::LatexPhase>(
      LatexNode::Literal{ast::located(Value(Value::Integer{ast::located(std::int64_t{0}), {}})),
                         {}},
      ast::SrcSpan{});
  return placeholder;
}

}  // namespace

std::optional<ExprRef> infer_left_chain_taking(TypingEnv& env, LatexExprRef& expr) {
  const auto chains_road = [] { return support::fast_road(support::FastRoad::kNumericChains); };
  // Whether the chain goes on down on the left of `bin`, as infer_numeric_chain decides it.
  const auto goes_left = [&](const BinaryNumericNode& bin) {
    if (numeric_chain_goes_right(bin) && chains_road()) return false;
    return numeric_chain_link(bin.lhs) &&
           (bin.lhs->inner.get_if<BinaryNumericNode>() != nullptr || chains_road());
  };
  const auto* top = expr->inner.get_if<BinaryNumericNode>();
  if (top == nullptr || !goes_left(*top)) return std::nullopt;
  SharedNodeMemo& memo = *env.shared_nodes;
  const PendingArgs no_args;
  support::InterruptCountdown countdown;
  std::vector<TakenLevel> levels;
  std::vector<LatexExprRef> kept;
  LatexExprRef at = std::move(expr);
  // Stopped by Ctrl-C, or failing, the levels not typed die on another thread: a chain of 10^6
  // terms takes a tenth of a second and more to free.
  const support::ReleaseInBackgroundOnUnwind abandoned(levels, kept, at);
  // Down: each level's node goes once its operands are held apart, and the level below it is
  // held by `at` alone, as its node was.
  for (;;) {
    countdown.tick();
    const auto* bin = at->inner.get_if<BinaryNumericNode>();
    if (levels.empty() ? false : bin == nullptr || !goes_left(*bin)) break;
    levels.push_back(TakenLevel{bin->operator_, bin->ext, at->src_span, bin->rhs});
    LatexExprRef below = bin->lhs;
    at = std::move(below);
  }
  // The lowest level, and any chain below it that does not go on on the left, typed as the loop
  // of infer_numeric_chain types it from there.
  std::optional<ExprRef> typed = infer_numeric_chain(InferCtx{env, at, no_args});
  let_typed_input_go(std::move(at), memo, kept);
  // Up: each level typed on a node of its own, then let go with its right operand.
  while (!levels.empty()) {
    countdown.tick();
    TakenLevel& level = levels.back();
    LatexExprRef node = ast::located_expr<ast::LatexPhase>(
        LatexNode::OverloadedBinaryNumeric{std::move(level.operator_), taken_left_operand(),
                                           std::move(level.rhs), std::move(level.ext)},
        level.span);
    levels.pop_back();
    typed = typed_binary_numeric_of_lhs(
        InferCtx{env, node, no_args}, *node->inner.get_if<BinaryNumericNode>(), std::move(*typed));
    let_typed_input_go(std::move(node), memo, kept);
  }
  return typed;
}

ExprRef infer_unary_numeric(const InferCtx& ctx, const UnaryNumericNode&) {
  return infer_numeric_chain(ctx);
}

ExprRef infer_binary_numeric(const InferCtx& ctx, const BinaryNumericNode&) {
  return infer_numeric_chain(ctx);
}

}  // namespace bq::typing
