/*
 * Decides by the outermost constructor of a type whether it can be iterated as a set or mapped
 * over, and returns the resulting type together with evidence recording the route taken. Iteration
 * recurses through tuples and element-of types by way of its public entry point, so each level
 * adds its own frame to a failure. Mapping keeps the container form for tensors, jagged arrays and
 * dictionaries, and otherwise relies on iteration evidence to produce a stream. Failures travel as
 * exceptions, gaining context frames as they unwind.
 */
#include "typing/inference/instance_search.h"

#include "ast/deep_recursion.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/inference/cores.h"

namespace bq::typing {

namespace {

// Must never return: callers use the pointer or shape they just tested straight after the call.
[[noreturn]] void not_iterable(const Type& type, const ast::SrcSpan& loc) {
  raise_type_error(
      {diagnostics::TypeErrorMessage::InstanceNotFound{"iteration as a set", type_ref(type), loc}});
}

IterationResult stream_of(TypeRef element, SetDict evidence) {
  return IterationResult{Type::Stream{std::move(element)}, std::move(evidence)};
}

IterationResult iterate(const TypingEnv& env, const Type& type, const ast::SrcSpan& loc) {
  if (const auto* s = type.get_if<Type::Scalar>()) {
    if (s->kind != ast::ScalarKind::Binary && s->kind != ast::ScalarKind::Natural)
      not_iterable(type, loc);
    // The element kind becomes Natural even when the scalar is Binary; only the mode carries over.
    return stream_of(unlocated(scalar(s->mode, ast::ScalarKind::Natural)), SetDict::FromNatural{});
  }
  if (const auto* t = type.get_if<Type::Tensor>()) {
    // A tensor without axes has nothing to run over. With axes, iteration reaches single entries:
    // shape [3, 4] yields the element type, not rows of length 4.
    if (t->spec.shape.empty()) not_iterable(type, loc);
    return stream_of(t->spec.element, SetDict::TensorLike{ast::TensorLikeSpec{t->spec},
                                                          ast::Rc<Type>(t->spec.element->inner)});
  }
  if (const auto* j = type.get_if<Type::Jagged>()) {
    if (j->spec.shape.empty()) not_iterable(type, loc);
    return stream_of(j->spec.element, SetDict::TensorLike{ast::TensorLikeSpec{j->spec},
                                                          ast::Rc<Type>(j->spec.element->inner)});
  }
  if (const auto* tuple = type.get_if<Type::Tuple>()) {
    std::vector<ast::Rc<SetDict>> parts;
    std::vector<TypeRef> elements;
    // A tuple iterates as a product, so every component must itself be iterable. A pair of a
    // stream and a dictionary gives two evidence parts and a stream of two-component tuples, in
    // component order.
    for (const TypeRef& component : tuple->components) {
      IterationResult r = resolve_iteration_as_set(env, component->inner, loc);
      // Reads the evidence before the next line moves it away.
      elements.push_back(unlocated(extended_type_to_type(r.evidence)));
      parts.emplace_back(std::move(r.evidence));
    }
    return stream_of(unlocated(Type::Tuple{std::move(elements)}),
                     SetDict::Product{std::move(parts)});
  }
  if (const auto* s = type.get_if<Type::Stream>()) {
    return stream_of(s->element, SetDict::Stream{ast::Rc<Type>(s->element->inner)});
  }
  if (const auto* r = type.get_if<Type::RangeNat>()) {
    // Each element keeps the range type itself, so the upper bound is not lost.
    return stream_of(unlocated(type), SetDict::RangeNat{r->upper_bound});
  }
  // A member of a set iterates as the set's element type does: if the set is recorded as a stream
  // of tensors, the result is that of iterating the tensor.
  if (const auto* e = type.get_if<Type::ElementOf>()) {
    const auto* set_stream = recorded_type(*e->set).get_if<Type::Stream>();
    if (set_stream == nullptr) not_iterable(type, loc);
    return resolve_iteration_as_set(env, set_stream->element->inner, loc);
  }
  const TypeRef* key = nullptr;
  const TypeRef* value = nullptr;
  if (const auto* d = type.get_if<Type::PartialDict>()) key = &d->key, value = &d->value;
  if (const auto* d = type.get_if<Type::TotalDict>()) key = &d->key, value = &d->value;
  if (key == nullptr) not_iterable(type, loc);
  // Iterating a dictionary yields its values; the key type survives only in the evidence.
  return stream_of(*value,
                   SetDict::Dict{ast::Rc<Type>((*key)->inner), ast::Rc<Type>((*value)->inner)});
}

}  // namespace

IterationResult resolve_iteration_as_set(const TypingEnv& env, const Type& type,
                                         const ast::SrcSpan& loc) {
  ast::RecursionStep step;
  try {
    return iterate(env, type, loc);
  } catch (TypingFailure& failure) {
    // The failure is caught by reference and rethrown with a bare throw, so the added frame stays
    // on it. For a bad tuple component, the component's frame is pushed first, then the tuple's.
    failure.error.push_item(
        diagnostics::TypingFrame{diagnostics::TypingFrame::CheckFoldable{type_ref(type), loc}});
    throw;
  }
}

Type extended_type_to_type(const SetDict& evidence) {
  return ast::to_stream_element_type(evidence);
}

namespace {

FunctorResult functor(const TypingEnv& env, const Type& container, const Type& domain,
                      const Type& codomain, const ast::SrcSpan& loc) {
  const TypeRef result_element = unlocated(codomain);
  // Checks that what the container holds can be passed to the function; the argument order
  // matters, since the element must fit the domain and not the reverse.
  auto require_fit = [&](const Type& element) {
    if (!fits(element, domain)) {
      raise_type_error(type_mismatch(diagnostics::type_text(domain),
                                     diagnostics::type_text(element), std::nullopt, loc));
    }
  };
  // These four cases must come before the iteration fallback, which would also accept most such
  // containers but return a plain stream, losing shape or keys. Here shape [2, 3] stays [2, 3]
  // with the codomain as element.
  if (const auto* t = container.get_if<Type::Tensor>()) {
    require_fit(t->spec.element->inner);
    TensorSpec spec{t->spec.shape, result_element};
    return FunctorResult{Type::Tensor{spec}, FunctorDict::TensorLike{ast::TensorLikeSpec{spec}}};
  }
  if (const auto* j = container.get_if<Type::Jagged>()) {
    require_fit(j->spec.element->inner);
    JaggedSpec spec{j->spec.shape, result_element};
    return FunctorResult{Type::Jagged{spec}, FunctorDict::TensorLike{ast::TensorLikeSpec{spec}}};
  }
  if (const auto* d = container.get_if<Type::TotalDict>()) {
    require_fit(d->value->inner);
    return FunctorResult{make_total_dict_type(d->key, result_element), FunctorDict::TotalDict{}};
  }
  if (const auto* d = container.get_if<Type::PartialDict>()) {
    require_fit(d->value->inner);
    return FunctorResult{make_partial_dict_type(d->key, result_element),
                         FunctorDict::PartialDict{}};
  }
  // Lives outside the try block so that a failed search leaves it empty. The inner error and its
  // frames are dropped in favour of one that names the whole container.
  std::optional<SetDict> evidence;
  try {
    evidence = resolve_iteration_as_set(env, container, loc).evidence;
  } catch (TypingFailure&) {
  }
  if (!evidence) {
    raise_type_error({diagnostics::TypeErrorMessage::InstanceNotFound{"Tensor or stream-like type",
                                                                      type_ref(container), loc}});
  }
  // A tuple container therefore maps to a stream of the codomain, not to a tuple.
  return FunctorResult{Type::Stream{result_element},
                       FunctorDict::Stream{ast::Rc<SetDict>(std::move(*evidence))}};
}

}  // namespace

FunctorResult resolve_functor(const TypingEnv& env, const Type& container, const Type& domain,
                              const Type& codomain, const ast::SrcSpan& loc) {
  try {
    return functor(env, container, domain, codomain, loc);
  } catch (TypingFailure& failure) {
    failure.error.push_item(
        diagnostics::TypingFrame{diagnostics::TypingFrame::CheckFunctor{type_ref(container), loc}});
    throw;
  }
}

}  // namespace bq::typing
