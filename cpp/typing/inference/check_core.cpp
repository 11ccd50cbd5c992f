// The checking core: pushes an expected type into literals, lambdas, ascriptions and names,
// and falls back to inference followed by the subtype test for every other kind. The typed
// root records the expected type.
#include "ast/deep_recursion.h"
#include "ast/text_list.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "support/internal_error.h"
#include "typing/evidence/specs.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/shared_nodes.h"
#include "typing/inference/typing.h"
#include "typing/phase_mapping.h"

namespace bq::typing {

namespace {

// Types an expression against a type the caller already knows and returns a node that records that
// type. check_type_impl first replaces an element-of-set target by the set's element type, then
// hands a CheckCtx to check_by_kind, which picks a rule by node tag. The container, ascription and
// negation rules send their children back through raising::check_type with a target of their own,
// while the default rule infers and compares. A CheckCtx holds references only, so it must not
// outlive the call that built it. check_type_taking_impl is a separate entry for binary numeric
// nodes and returns nullopt when it does not apply.
struct CheckCtx {
  TypingEnv& env;
  const LatexExprRef& expr;
  const TypeRef& expected;

  const Type& E() const { return expected->inner; }
  const ast::SrcSpan& span() const { return expr->src_span; }
  std::string expected_text() const { return diagnostics::type_text(expected->inner); }
  diagnostics::MismatchedTerm term() const { return element_ref_to_string(env, expr); }
};

ExprRef check_by_inference(const CheckCtx& c) {
  // The try covers inference alone, so the mismatch raised further down carries no inference
  // frame.
  ExprRef typed = [&] {
    try {
      return infer_type_impl(c.env, c.expr, PendingArgs{});
    } catch (TypingFailure& failure) {
      push_infer_frame(failure, c.env, c.expr, PendingArgs{});
      push_infer_frame(failure, c.env, c.expr, PendingArgs{});
      throw;
    }
  }();
  const Type& inferred = recorded_type(*typed);
  // fits takes the supplied type first and the accepting type second; swapping them would let a
  // wider type pass where a narrower one is required.
  if (!fits(inferred, c.E())) {
    raise_type_error(type_mismatch(c.expected_text(), diagnostics::type_text(inferred),
                                   boxed_expression_text(c.env, typed), c.span()));
  }
  // The node is rebuilt with the expected type in place of the inferred one, so a parent reads the
  // type it asked for even when inference found a narrower one.
  return typed_node(replace_node_type(typed->inner, c.E()), c.span());
}

// A name declared with type S fits E when S does; the node records E.
// The name of a declared variable, or of an open binder's variable (drawn when shown).
support::Symbol shown_name(const CheckCtx&, support::Symbol name) { return name; }
support::Symbol shown_name(const CheckCtx& c, const TypingEnv::OpenVar& var) {
  return var.name(c.env);
}

// Serves free names, with a Symbol, and bound ones, with an OpenVar. The caller passes the node
// already annotated with the expected type; it is simply dropped if either test raises.
template <class Name, class Node>
ExprRef check_declared_name(const CheckCtx& c, const Name& variable, const SharedType* declared,
                            Node typed) {
  if (declared == nullptr) {
    raise_type_error(
        {diagnostics::TypeErrorMessage::UnboundVariable{shown_name(c, variable), c.span()}});
  }
  if (!fits(**declared, c.E())) {
    raise_type_error(type_mismatch(
        c.expected_text(), diagnostics::type_text(**declared),
        boxed_text_with_span(std::string(shown_name(c, variable).text()), c.span()), c.span()));
  }
  return typed_node(Expr(std::move(typed)), c.span());
}

ExprRef check_sig(const CheckCtx& c, const LatexNode::Sig& node) {
  const TypeRef declared = raising::convert_type(c.env, node.sig);
  // The body is checked against the declared type, not the expected one, and before the two types
  // are compared, so an error inside the body is reported first.
  ExprRef body = raising::check_type(c.env, node.body, declared);
  // The Sig keeps the declared type while the node itself records the expected one, so both remain
  // readable. It is built before the comparison because the error text prints it.
  ExprRef typed = typed_node(Expr::Sig{body, declared, with_type(c.E(), node.ext)}, c.span());
  // The declared type must fit the expected one, or the ascription would record a type its
  // body was never checked against.
  if (!fits(declared->inner, c.E())) {
    raise_type_error(type_mismatch(c.expected_text(), diagnostics::type_text(declared->inner),
                                   boxed_expression_text(c.env, typed), c.span()));
  }
  return typed;
}

ExprRef check_tuple(const CheckCtx& c, const LatexNode::Tuple& node) {
  const auto* tuple = c.E().get_if<Type::Tuple>();
  if (tuple == nullptr)
    raise_type_error(type_mismatch(c.expected_text(), "a tuple", c.term(), c.span()));
  // The counts must agree before the loop indexes both lists with one i. A literal with 2
  // components against a 3-component type stops here with "a tuple with 2 components".
  if (tuple->components.size() != node.components.size()) {
    raise_type_error(type_mismatch(
        c.expected_text(), "a tuple with " + std::to_string(node.components.size()) + " components",
        c.term(), c.span()));
  }
  std::vector<ExprRef> components;
  for (std::size_t i = 0; i < node.components.size(); ++i) {
    components.push_back(raising::check_type(c.env, node.components[i], tuple->components[i]));
  }
  return typed_node(Expr::Tuple{std::move(components), with_type(c.E(), node.ext)}, c.span());
}

// The length an axis fixes: a RangeNat bound by a non-negative integer literal.
std::optional<std::uint64_t> literal_axis_length(const DimSpec& axis) {
  // Nullopt means the length is unknown, and callers then skip their count test; it does not mean
  // zero. A literal bound of 0 does return 0.
  if (!axis.specified) return std::nullopt;
  const auto* range = (*axis.specified)->inner.get_if<Type::RangeNat>();
  if (range == nullptr) return std::nullopt;
  const auto* literal = range->upper_bound->inner.get_if<Expr::Literal>();
  if (literal == nullptr) return std::nullopt;
  const auto* integer = literal->literal.inner.get_if<ast::LiteralValue<Phase>::Integer>();
  // A negative bound is refused before the cast, since casting -1 to an unsigned 64-bit value
  // would give 18446744073709551615.
  if (integer == nullptr || integer->value.inner < 0) return std::nullopt;
  return static_cast<std::uint64_t>(integer->value.inner);
}

ExprRef check_list(const CheckCtx& c, const LatexNode::List& node) {
  const bool is_tensor = c.E().is<Type::Tensor>();
  if (!is_tensor && !c.E().is<Type::Jagged>()) {
    raise_type_error(type_mismatch(c.expected_text(), "a list literal", c.term(), c.span()));
  }
  const Shape& shape = is_tensor ? c.E().get_if<Type::Tensor>()->spec.shape
                                 : c.E().get_if<Type::Jagged>()->spec.shape;
  const TypeRef& element = is_tensor ? c.E().get_if<Type::Tensor>()->spec.element
                                     : c.E().get_if<Type::Jagged>()->spec.element;
  // An empty shape has no first axis, so it is refused before front() and begin() + 1 are used.
  if (shape.empty()) {
    raise_type_error(type_mismatch(zero_dim_tensor_text(), "a tensor literal", c.term(), c.span()));
  }
  // Only the first axis is compared here. With shape [2, 3] a literal of 2 rows passes, and each
  // row is then checked against shape [3], where a nested list must have 3 elements. An axis of
  // unknown length accepts any count, including an empty list.
  if (const auto length = literal_axis_length(shape.front());
      length && *length != node.elements.size()) {
    raise_type_error({diagnostics::TypeErrorMessage::FirstDimensionMismatch{
        *length, static_cast<std::uint64_t>(node.elements.size()), c.span()}});
  }
  TypeRef target = element;
  if (shape.size() > 1) {
    Shape rest(shape.begin() + 1, shape.end());
    target = is_tensor ? unlocated(Type::Tensor{TensorSpec{std::move(rest), element}})
                       : unlocated(Type::Jagged{JaggedSpec{std::move(rest), element}});
  }
  std::vector<ExprRef> elements;
  elements.reserve(node.elements.size());
  for (const LatexExprRef& e : node.elements)
    elements.push_back(raising::check_type(c.env, e, target));
  return typed_node(Expr::List{std::move(elements), with_type(c.E(), node.ext)}, c.span());
}

ExprRef check_dict(const CheckCtx& c, const LatexNode::Dict& node) {
  const Type::PartialDict* partial = c.E().get_if<Type::PartialDict>();
  const Type::TotalDict* total = c.E().get_if<Type::TotalDict>();
  if (partial == nullptr && total == nullptr) {
    raise_type_error(type_mismatch(c.expected_text(), "a dictionary literal", c.term(), c.span()));
  }
  const TypeRef& key = partial ? partial->key : total->key;
  const TypeRef& value = partial ? partial->value : total->value;
  // Only a TotalDict must cover its whole key type, so only it has a required entry count: the
  // number of string variants, or the literal bound of a range. A key type of 4 variants needs 4
  // entries.
  if (total != nullptr) {
    std::optional<std::uint64_t> required;
    if (const auto* literal = key->inner.get_if<Type::LiteralString>()) {
      required = literal->variants.inner.size();
    } else if (key->inner.is<Type::RangeNat>()) {
      // required stays empty when the bound is not an integer literal, and the entry count is then
      // not compared.
      required = literal_axis_length(DimSpec::of(key));
    } else {
      raise_type_error(
          type_mismatch("TotalDict with RangeNat or Literal key type",
                        "TotalDict with " + diagnostics::type_text(key->inner) + " key type",
                        std::nullopt, c.span()));
    }
    if (required && *required != node.entries.size()) {
      raise_type_error(type_mismatch(
          "TotalDict with " + std::to_string(*required) + " entries for all keys",
          "dictionary literal with " + std::to_string(node.entries.size()) + " entries",
          std::nullopt, c.span()));
    }
  }
  const TypeRef key_target = unlocated(key->inner);
  const TypeRef value_target = unlocated(value->inner);
  std::vector<ast::DictEntries<Phase>::Entry> typed;
  for (const auto& [k, v] : node.entries) {
    ExprRef typed_key = raising::check_type(c.env, k, key_target);
    ExprRef typed_value = raising::check_type(c.env, v, value_target);
    typed.emplace_back(std::move(typed_key), std::move(typed_value));
  }
  return typed_node(
      Expr::Dict{ast::DictEntries<Phase>(std::move(typed)), with_type(c.E(), node.ext)}, c.span());
}

ExprRef check_lam(const CheckCtx& c, const LatexNode::Lam& node) {
  const auto* arrow = c.E().get_if<Type::Arrow>();
  if (arrow == nullptr) {
    raise_type_error(type_mismatch(c.expected_text(), "a lambda function", c.term(), c.span()));
  }
  std::optional<TypeRef> hint;
  if (node.type_hint) {
    const TypeRef converted = raising::convert_type(c.env, *node.type_hint);
    // Parameters compare the other way round from results: values of the expected domain will be
    // passed in, so the domain must fit the annotation. A wider annotation is accepted and a
    // narrower one raises, with the annotation shown as the expected type.
    if (!fits(arrow->domain->inner, converted->inner)) {
      raise_type_error(type_mismatch(diagnostics::type_text(converted->inner),
                                     diagnostics::type_text(arrow->domain->inner), std::nullopt,
                                     c.span()));
    }
    // The node records the expected domain, not the annotation as written; a lambda without an
    // annotation keeps an empty hint.
    hint = arrow->domain;
  }
  TypedBinder binder =
      check_binder_body(c.env, node.pattern, node.body, arrow->domain, arrow->codomain);
  return typed_node(Expr::Lam{std::move(binder.pattern), std::move(hint), std::move(binder.body),
                              with_type_and_dictionary(
                                  make_arrow_type(arrow->domain, arrow->codomain),
                                  ast::make_dictionary(std::move(binder.destructuring)), node.ext)},
                    c.span());
}

ExprRef check_dict_op(const CheckCtx& c, const LatexNode::DictOp& node) {
  // The view is inferred without the expected type, which is used only for the comparison below.
  DictView view = infer_dict_view(c.env, node);
  if (!fits(view.type, c.E())) {
    raise_type_error(
        type_mismatch(c.expected_text(), diagnostics::type_text(view.type), c.term(), c.span()));
  }
  return typed_node(Expr::DictOp{node.operator_, std::move(view.dict), with_type(c.E(), node.ext)},
                    c.span());
}

// The expected type flows into the operand, which then has that type; the rule's result must
// fit it too.
ExprRef check_negation(const CheckCtx& c, const LatexNode::OverloadedUnaryLogical& node) {
  ExprRef arg = raising::check_type(c.env, node.arg, c.expected);
  // The rule is chosen from the expected type, which the operand was just checked against, and its
  // evidence is stored in the node's dictionary.
  LogicalOutcome result =
      dispatch_check_to_bool(c.E(), node.operator_.inner, node.operator_.src_span);
  if (!fits(result.type, c.E())) {
    raise_type_error(
        type_mismatch(c.expected_text(), diagnostics::type_text(result.type), c.term(), c.span()));
  }
  return typed_node(Expr::OverloadedUnaryLogical{node.operator_, std::move(arg),
                                                 with_type_and_dictionary(
                                                     c.E(), std::move(result.evidence), node.ext)},
                    c.span());
}

// Expected types that are elements of a set are the set's element type.
std::optional<TypeRef> element_of_target(const Type& expected) {
  const auto* element_of = expected.get_if<Type::ElementOf>();
  if (element_of == nullptr) return std::nullopt;
  const ExprRef set = strip_redundant_to_stream(element_of->set);
  if (const auto* stream = recorded_type(*set).get_if<Type::Stream>()) return stream->element;
  support::throw_internal_error(
      "internal error: entered unreachable code: promoted set must have a type set");
}

ExprRef check_by_kind(const CheckCtx& c) {
  using L = LatexNode;
  const LatexNode& node = c.expr->inner;
  // Each case number must match the alternative its get_if names, because the result is
  // dereferenced without a test.
  switch (node.tag()) {
    case 1: {
      const auto& fvar = *node.get_if<L::FVar>();
      return check_declared_name(c, fvar.name, c.env.lookup(fvar.name),
                                 Expr::FVar{fvar.name, with_type(c.E(), fvar.ext)});
    }
    case 2: {
      const auto& bvar = *node.get_if<L::BVar>();
      const TypingEnv::OpenVar* open = open_bound_var(c.env, bvar.index);
      // No open binder answers to this index. The test must come before the address of open->type
      // is taken.
      if (!open)
        raise_type_error({diagnostics::TypeErrorMessage::DanglingBoundVar{bvar.index, c.span()}});
      return check_declared_name(c, *open, &open->type,
                                 Expr::BVar{bvar.index, with_type(c.E(), bvar.ext)});
    }
    case 3:
      return check_sig(c, *node.get_if<L::Sig>());
    case 4:
      return check_tuple(c, *node.get_if<L::Tuple>());
    case 5:
      return check_list(c, *node.get_if<L::List>());
    case 36: {
      // Checked as the List it stands for, element by element.
      const LatexNode expanded =
          ast::expanded_text_list<ast::LatexPhase>(*node.get_if<L::TextList>());
      return check_list(c, *expanded.get_if<L::List>());
    }
    case 6:
      return check_dict(c, *node.get_if<L::Dict>());
    case 8:
      return check_lam(c, *node.get_if<L::Lam>());
    case 14:
      return check_negation(c, *node.get_if<L::OverloadedUnaryLogical>());
    case 31:
      return check_dict_op(c, *node.get_if<L::DictOp>());
    default:
      return check_by_inference(c);
  }
}

}  // namespace

std::optional<ExprRef> check_type_taking_impl(TypingEnv& env, LatexExprRef& expr,
                                              const TypeRef& expected) {
  // The steps check_type_impl and check_by_inference take for a numeric node, inference's
  // included (its scope finds the memo of this one).
  ast::RecursionStep step;
  SharedNodeScope scope(env);
  // Declines, rather than fails, for an element-of-set target or any node other than a binary
  // numeric one; nothing has been inferred at this point.
  if (expected->inner.get_if<Type::ElementOf>() != nullptr ||
      expr->inner.get_if<LatexNode::OverloadedBinaryNumeric>() == nullptr)
    return std::nullopt;
  // Copied before inference receives expr as a mutable reference, so the error and the finished
  // node do not depend on what is left in expr.
  const ast::SrcSpan span = expr->src_span;
  std::optional<ExprRef> typed = [&] {
    ast::RecursionStep infer_step;
    return infer_left_chain_taking(env, expr);
  }();
  if (!typed) return std::nullopt;
  const Type& inferred = recorded_type(**typed);
  if (!fits(inferred, expected->inner)) {
    raise_type_error(type_mismatch(diagnostics::type_text(expected->inner),
                                   diagnostics::type_text(inferred),
                                   boxed_expression_text(env, *typed), span));
  }
  return scope.done(typed_node(replace_node_type((*typed)->inner, expected->inner), span));
}

ExprRef check_type_impl(TypingEnv& env, const LatexExprRef& expr, const TypeRef& expected) {
  ast::RecursionStep step;
  SharedNodeScope scope(env);
  // The element type becomes the target of a fresh raising::check_type call rather than of
  // check_by_kind, so a target that is again an element of a set is unwrapped in turn.
  if (auto element = element_of_target(expected->inner)) {
    return scope.done(raising::check_type(env, expr, *element));
  }
  return scope.done(check_by_kind(CheckCtx{env, expr, expected}));
}

}  // namespace bq::typing
