// Binder pattern typing and the typing of binder bodies. A body is typed in place: its bound
// variables are looked up through the open binders of the environment, under the fresh names
// entered for the time of the body, so the typed body comes back closed over the binder and
// no body is rewritten (nests of lambdas stay linear).
#include <string>

#include "ast/deep_recursion.h"
#include "ast/pattern_ops.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "support/random.h"
#include "typing/inference/cores.h"
#include "typing/inference/literals.h"
#include "typing/inference/shared_nodes.h"
#include "typing/inference/typing.h"

namespace bq::typing {

namespace {

using LatexPattern = ast::Pattern<ast::LatexPhase>;
using LatexPatternRef = ast::PatternRef<ast::LatexPhase>;
using TypedPattern = ast::Pattern<Phase>;
using TypedPatternRef = ast::PatternRef<Phase>;

// What type_pattern learns about one bound variable. The slot's position in the vector is the
// variable's `var_offset`.
struct BinderSlot {
  std::optional<support::Symbol> name_hint;
  SharedType type;
};

// The pattern as a frame or an error shows it (the types of its nodes are not shown).
TypedPatternRef pattern_for_display(const LatexPatternRef& pattern) {
  ast::RecursionStep step;
  // Every typed node must carry a type, but this pattern may be the very one that failed to type,
  // so bool fills the place.
  const ast::TypedExt ext = with_type(bool_type(), pattern->inner.ext());
  const LatexPattern& node = pattern->inner;
  if (const auto* b = node.get_if<LatexPattern::BVar>()) {
    return TypedPatternRef(ast::Located<TypedPattern>{
        TypedPattern::BVar{b->var_offset, b->name_hint, ext}, pattern->src_span});
  }
  if (const auto* f = node.get_if<LatexPattern::FVar>()) {
    return TypedPatternRef(
        ast::Located<TypedPattern>{TypedPattern::FVar{f->var, ext}, pattern->src_span});
  }
  // Only the tuple alternative is left after the two tests above, which is why the pointer is used
  // without a check. A new kind of pattern would need its own branch before this point.
  std::vector<TypedPatternRef> parts;
  for (const LatexPatternRef& p : node.get_if<LatexPattern::Tuple>()->patterns) {
    parts.push_back(pattern_for_display(p));
  }
  return TypedPatternRef(
      ast::Located<TypedPattern>{TypedPattern::Tuple{std::move(parts), ext}, pattern->src_span});
}

// Two results of one walk: the pattern annotated with types, and the steps that split a value to
// match it.
struct TypedPatternResult {
  TypedPatternRef pattern;
  PatternDict destructuring;
};

// The size of an array axis a tuple pattern is matched along.
std::variant<std::uint64_t, ast::ConversionError> check_array_dimension(const DimSpec& entry) {
  // Errors are returned and not raised, so the caller can tell an unusable axis from one whose
  // size merely differs.
  auto could_not_convert = [](const char* from, const char* to) {
    return ast::ConversionError{ast::ConversionError::CouldNotConvertValue{from, to}};
  };
  // An axis left to be inferred has no size to compare with the pattern, so it is a conversion
  // error, not a mismatch.
  if (!entry.specified) return could_not_convert("inferred dimension", "usize");
  // The upper bound is taken as the size: a range with the literal upper bound 3 gives 3. If the
  // bound is not such a literal, the error from expect_literal_unsigned is dropped for the more
  // specific one below.
  if (const auto* range = (*entry.specified)->inner.get_if<Type::RangeNat>()) {
    auto size = expect_literal_unsigned<Phase>(*range->upper_bound);
    if (const auto* n = std::get_if<std::uint64_t>(&size)) return *n;
    return could_not_convert("a range whose upper bound is not a constant non-negative integer",
                             "an array dimension (a non-negative integer)");
  }
  return could_not_convert("a non-range type", "an array dimension (a non-negative integer)");
}

// Builds messages such as "3-ary pattern-match". Being noreturn, it can end a branch of
// type_pattern that has no value to return.
[[noreturn]] void pattern_instance_not_found(std::size_t arity, const Type& type,
                                             const ast::SrcSpan& span) {
  raise_type_error({diagnostics::TypeErrorMessage::InstanceNotFound{
      std::to_string(arity) + "-ary pattern-match", type_ref(type), span}});
}

// Declared ahead because collect_index_pairs and type_pattern call each other, once for each level
// of nested tuples.
TypedPatternResult type_pattern(const LatexPatternRef& pattern, const TypeRef& type,
                                std::vector<BinderSlot>& slots);

// The typed members of a tuple pattern and their destructuring steps, in member order.
struct IndexPairs {
  std::vector<TypedPatternRef> patterns;
  std::vector<PatternDict> dicts;
};

// The tuple step: each member typed against its component (`component_of(i)`), in order. The
// first failure passes on; the lists built so far go with it.
template <class ComponentOf>
IndexPairs collect_index_pairs(const std::vector<LatexPatternRef>& parts, ComponentOf component_of,
                               std::vector<BinderSlot>& slots) {
  IndexPairs pairs;
  pairs.patterns.reserve(parts.size());
  pairs.dicts.reserve(parts.size());
  // Both lists grow together, so entry i of each belongs to member i. The slots are filled as a
  // side effect; after a failure they are only partly filled, and the caller's vector is discarded
  // as the exception passes.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    TypedPatternResult r = type_pattern(parts[i], component_of(i), slots);
    pairs.patterns.push_back(std::move(r.pattern));
    pairs.dicts.push_back(std::move(r.destructuring));
  }
  return pairs;
}

// Walks the pattern and the type together. A variable takes the whole type and fills its slot; a
// tuple finds the type of each member and recurses. Each level that fails adds its own frame
// before passing the error on, so for ((a, b), c) a failure in (a, b) records the inner pattern
// first and the outer one second.
TypedPatternResult type_pattern(const LatexPatternRef& pattern, const TypeRef& type,
                                std::vector<BinderSlot>& slots) {
  ast::RecursionStep step;
  const LatexPattern& node = pattern->inner;
  const ast::SrcSpan& span = pattern->src_span;
  try {
    // Binders may introduce only bound variables. The error is raised inside the try, so it
    // receives a frame like the others.
    if (const auto* f = node.get_if<LatexPattern::FVar>()) {
      raise_type_error({diagnostics::TypeErrorMessage::DanglingFVarInPattern{
          f->var, pattern_for_display(pattern).shared(), span}});
    }
    if (const auto* b = node.get_if<LatexPattern::BVar>()) {
      // The slots were sized by counting the pattern's variables, so an offset beyond them means
      // that the pattern is malformed, not that the user made a type error.
      support::check_invariant(b->var_offset < slots.size(), "pattern variable outside its slots");
      const SharedType shared(type->inner);
      // Replaces the placeholder. The same shared type goes into the slot, the typed node and the
      // destructuring step, so the three agree.
      slots[b->var_offset] =
          BinderSlot{b->name_hint ? std::optional(b->name_hint->inner.name) : std::nullopt, shared};
      return TypedPatternResult{
          TypedPatternRef(ast::Located<TypedPattern>{
              TypedPattern::BVar{b->var_offset, b->name_hint, with_type(shared, node.ext())},
              span}),
          PatternDict::WriteTo{b->var_offset, shared}};
    }
    const auto& parts = node.get_if<LatexPattern::Tuple>()->patterns;
    const std::size_t arity = parts.size();
    // Only this pointer moves inward; `type` stays as given, for the annotation of the tuple node.
    const Type* examined = &type->inner;
    // An element of a set is matched as the set's elements are, through as many sets as it
    // takes (the keys of a dictionary keyed by a product are elements of that product).
    while (const auto* element_of = examined->get_if<Type::ElementOf>()) {
      // The set's own type must already be recorded as a stream. Anything else is an internal
      // error, since no source pattern could account for it.
      const Type& set_type = recorded_type(*element_of->set);
      const auto* stream = set_type.get_if<Type::Stream>();
      if (stream == nullptr) {
        support::throw_internal_error(
            "internal error: entered unreachable code: ElementOf[" +
            diagnostics::expr_text(element_of->set->inner) +
            "] must wrap a set type, but got: " + diagnostics::type_text(set_type));
      }
      examined = &stream->element->inner;
    }
    auto typed_tuple = [&](std::vector<TypedPatternRef> typed_parts) {
      // Annotated with the type as given, so a tuple matched against an element of a set keeps the
      // ElementOf type and not the product found inside it.
      return TypedPatternRef(ast::Located<TypedPattern>{
          TypedPattern::Tuple{std::move(typed_parts), with_type(type->inner, node.ext())}, span});
    };
    if (const auto* tuple = examined->get_if<Type::Tuple>()) {
      // Must come before the members are typed, because they index `components` by position.
      if (tuple->components.size() != arity) pattern_instance_not_found(arity, type->inner, span);
      IndexPairs pairs = collect_index_pairs(
          parts, [&](std::size_t i) { return tuple->components[i]; }, slots);
      return TypedPatternResult{typed_tuple(std::move(pairs.patterns)),
                                PatternDict::Tuple{std::move(pairs.dicts)}};
    }
    // Tensors and jagged arrays share this path; they differ only in how the remaining array type
    // is rebuilt and in which destructuring step is returned.
    const bool is_tensor = examined->is<Type::Tensor>();
    if (is_tensor || examined->is<Type::Jagged>()) {
      const Shape& shape = is_tensor ? examined->get_if<Type::Tensor>()->spec.shape
                                     : examined->get_if<Type::Jagged>()->spec.shape;
      const TypeRef& element = is_tensor ? examined->get_if<Type::Tensor>()->spec.element
                                         : examined->get_if<Type::Jagged>()->spec.element;
      // An array without axes has nothing to split, and `front()` below needs at least one.
      if (shape.empty()) pattern_instance_not_found(arity, type->inner, span);
      auto size = check_array_dimension(shape.front());
      if (auto* error = std::get_if<ast::ConversionError>(&size)) {
        raise_type_error({diagnostics::TypeErrorMessage::ConversionError{std::move(*error)}});
      }
      // The axis must have exactly one position per member: (a, b) against an axis of size 3 is
      // reported as a missing 2-ary match.
      if (std::get<std::uint64_t>(size) != arity)
        pattern_instance_not_found(arity, type->inner, span);
      TypeRef component = unlocated(element->inner);
      // Fixing a position on the first axis leaves the others. Matching (u, v) against a tensor of
      // shape [2, 3] gives both u and v a tensor of shape [3]; against shape [2] they get the
      // element type itself.
      if (shape.size() > 1) {
        Shape remaining(shape.begin() + 1, shape.end());
        component =
            is_tensor
                ? unlocated(Type::Tensor{TensorSpec{std::move(remaining), element}})
                : unlocated(Type::Jagged{ast::JaggedSpec<Phase>{std::move(remaining), element}});
      }
      // Every member gets the same type, unlike in the tuple case, where the type depends on the
      // position.
      IndexPairs pairs = collect_index_pairs(
          parts, [&](std::size_t) { return component; }, slots);
      TypedPatternRef typed = typed_tuple(std::move(pairs.patterns));
      if (is_tensor)
        return TypedPatternResult{std::move(typed), PatternDict::Tensor{std::move(pairs.dicts)}};
      return TypedPatternResult{std::move(typed), PatternDict::Jagged{std::move(pairs.dicts)}};
    }
    pattern_instance_not_found(arity, *examined, span);
  } catch (TypingFailure& failure) {
    // The failure is caught by reference and rethrown as the same object, so the frame added here
    // travels with it.
    failure.error.push_item(diagnostics::TypingFrame{diagnostics::TypingFrame::CheckPattern{
        pattern_for_display(pattern).shared(), located_type_ref(type)}});
    throw;
  }
}

struct PatternTyping {
  std::vector<BinderSlot> slots;
  TypedPatternResult typed;
};

// Each slot starts as bool without a name and is overwritten when type_pattern reaches its
// variable. The slots are moved out only after that walk has finished.
PatternTyping type_pattern_for_expression(const LatexPatternRef& pattern, const TypeRef& type) {
  std::vector<BinderSlot> slots(ast::pattern_var_count(pattern->inner),
                                BinderSlot{std::nullopt, SharedType(bool_type())});
  TypedPatternResult typed = type_pattern(pattern, type, slots);
  return PatternTyping{std::move(slots), std::move(typed)};
}

// Opens the binder, one variable per slot; the guard closes it again.
void open_binder(TypingEnv& env, const std::vector<BinderSlot>& slots) {
  std::vector<TypingEnv::OpenVar> vars;
  vars.reserve(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // A variable without a name hint is called after its position, so the one in slot 1 has the
    // base "x1".
    std::string base = slots[i].name_hint ? std::string(slots[i].name_hint->text())
                                          : std::string("x").append(std::to_string(i));
    // The last member is left empty: the fresh name is drawn only when something asks for it.
    vars.push_back(TypingEnv::OpenVar{slots[i].type, std::move(base), std::nullopt});
  }
  // The two stacks must grow and shrink together, one entry per binder. A pattern without
  // variables still pushes an empty list, so the nesting depth stays right.
  env.open_binders.push_back(std::move(vars));
  env.open_binder_scopes.push_back(next_binder_scope());
}

}  // namespace

// The first call draws the name and stores it; later calls return the same one, which keeps all
// uses of the variable in the body consistent.
support::Symbol TypingEnv::OpenVar::name(const TypingEnv& env) const {
  if (!fresh) fresh = random_named_id(env, base);
  return *fresh;
}

support::Symbol random_named_id(const TypingEnv& env, std::string base) {
  // One generator per thread, so no locking is needed. It is seeded from entropy, so the names
  // differ from run to run and must not be relied on in output.
  thread_local support::Xoshiro256StarStar generator = support::Xoshiro256StarStar::from_entropy();
  base += '_';
  while (true) {
    // With the base "x1" and the draw 57 the candidate is "x1_57". A name that already has a type
    // in the environment is rejected and another is drawn.
    const support::Symbol name = support::Symbol::intern(base + std::to_string(generator.next32()));
    if (!env.types.contains(name)) return name;
  }
}

namespace {

// A binder whose pattern is typed and whose variables are entered under fresh names until
// the scope ends.
class OpenedBinder {
 public:
  // The pattern is typed before the guard is created and the binder opened, so a pattern that
  // fails leaves the environment as it was.
  OpenedBinder(TypingEnv& env, const ast::PatternRef<ast::LatexPhase>& pattern,
               const TypeRef& domain)
      : typing_(type_pattern_for_expression(pattern, domain)), restore_(env) {
    open_binder(env, typing_.slots);
  }
  // Moves the typed pattern and its destructuring out, so it may be called only once. The body is
  // an argument and is therefore fully typed before anything is moved.
  TypedBinder finish(ExprRef body) {
    return TypedBinder{std::move(typing_.typed.pattern), std::move(body),
                       std::move(typing_.typed.destructuring)};
  }

 private:
  // The order of these two members matters: they are initialized as declared, and the guard has to
  // exist before open_binder changes the environment.
  PatternTyping typing_;
  EnvRestore restore_;
};

}  // namespace

// Unlike OpenedBinder, this leaves the binder open on success, and closing it is up to the caller.
// A typing failure comes back as a result instead of an exception.
TypingResult<OpenedPattern> open_pattern_binder(TypingEnv& env,
                                                const ast::PatternRef<ast::LatexPhase>& pattern,
                                                const TypeRef& element) {
  return catching([&] {
    PatternTyping typing = type_pattern_for_expression(pattern, element);
    open_binder(env, typing.slots);
    return OpenedPattern{std::move(typing.typed.pattern),
                         ast::make_dictionary(std::move(typing.typed.destructuring))};
  });
}

TypedBinder infer_binder_body(TypingEnv& env, const ast::PatternRef<ast::LatexPhase>& pattern,
                              const LatexExprRef& body, const TypeRef& domain,
                              const PendingArgs& args) {
  // Stands outside the try, so a failure in the pattern does not get a frame that blames the body.
  // It also keeps the binder open while the handler builds its frame, so the body's variables can
  // still be looked up there.
  OpenedBinder binder(env, pattern, domain);
  try {
    return binder.finish(infer_type_impl(env, body, args));
  } catch (TypingFailure& failure) {
    push_infer_frame(failure, env, body, args);
    throw;
  }
}

TypedBinder check_binder_body(TypingEnv& env, const ast::PatternRef<ast::LatexPhase>& pattern,
                              const LatexExprRef& body, const TypeRef& domain,
                              const TypeRef& expected) {
  // The guard closes the binder on return and also when check_type throws.
  OpenedBinder binder(env, pattern, domain);
  return binder.finish(raising::check_type(env, body, expected));
}

}  // namespace bq::typing
