/*
 * Chooses and looks up the names under which bound variables are shown. Entering a binder copies
 * the environment and adds a frame with one hint and suffix per position; a variable is later
 * resolved by indexing those frames from the innermost outwards. A new name is checked against the
 * names already shown in scope and, if the environment points to them, the free names of the text,
 * which are collected on first need.
 */
#include "ast/printing/print_env.h"

#include "ast/expr.h"
#include "ast/free_var_occurrences.h"
#include "ast/pattern_ops.h"
#include "support/internal_error.h"

namespace bq::ast {

// Different pairs can show the same text: hint "x1" with suffix 0 and hint "x" with suffix 1 both
// give x1. Clashes must therefore be tested on the returned symbol, not on the pair.
support::Symbol frame_entry_name(support::Symbol hint, std::uint64_t suffix) {
  if (suffix == 0) return hint;
  std::string text(hint.text());
  text += std::to_string(suffix);
  return support::Symbol::intern(text);
}

// Though const, the first call fills names_ and then drops the collector. If collecting throws,
// both members are unchanged and the next call tries again.
bool PrintedFreeNames::contains(support::Symbol name) const {
  if (!names_) {
    names_ = collect_();
    collect_ = nullptr;
  }
  return names_->contains(name);
}

template <class P>
PrintedFreeNames::PrintedFreeNames(const AstExpr<P>& expr, const AstExpr<P>* neighbour)
    : collect_([&expr, neighbour] {
        std::unordered_set<support::Symbol> names = shown_free_names(expr);
        // A name found in both expressions is kept once.
        if (neighbour != nullptr) names.merge(shown_free_names(*neighbour));
        return names;
      }) {}

PrintEnv new_print_env() { return PrintEnv{}; }

PrintEnv new_print_env_avoiding(const PrintedFreeNames& free_names) {
  PrintEnv env;
  env.free_names = &free_names;
  return env;
}

PrintEnv print_env_with_precedence(const PrintEnv& env, std::uint64_t precedence) {
  PrintEnv copy = env;
  copy.precedence = precedence;
  return copy;
}

namespace {
// A static of a function template would be one object for every library linking this code
// (a unique symbol), holding a symbol of whichever library's interner filled it first; a
// plain function's static stays with its library.
support::Symbol default_binder_hint() {
  static const support::Symbol hint = support::Symbol::intern("x");
  return hint;
}

// The bound names are tested first, so a clash among them does not trigger the collection of free
// names.
bool name_taken(const PrintEnv& env, support::Symbol name) {
  return env.shown_bound_names.contains(name) ||
         (env.free_names != nullptr && env.free_names->contains(name));
}
}  // namespace

// Picks names position by position, on a copy, so env itself is unchanged. With two positions
// hinted x and a free variable x1, the first shows x; the second starts at suffix 1, finds x1
// taken and shows x2.
template <class P>
PrintEnv print_env_push_binder(const PrintEnv& env, const Pattern<P>& pattern) {
  const support::Symbol default_hint = default_binder_hint();
  PrintEnv copy = env;
  auto frame = std::make_shared<std::vector<BoundName>>();
  const std::vector<NameHint> hints = pattern_bound_names(pattern);
  frame->reserve(hints.size());
  for (const NameHint& hint : hints) {
    const support::Symbol h = hint ? hint->inner.name : default_hint;
    const std::uint64_t* in_use = copy.names_in_use.find(h);
    std::uint64_t suffix = in_use ? *in_use : 0;
    support::Symbol shown = frame_entry_name(h, suffix);
    while (name_taken(copy, shown)) shown = frame_entry_name(h, ++suffix);
    frame->push_back(BoundName{h, suffix});
    // Stores one past the chosen suffix, not a plain count: after x2 the next x starts at 3 and
    // does not retry the skipped x1.
    copy.names_in_use = copy.names_in_use.insert(h, suffix + 1);
    // Recorded inside the loop so that later positions of the same pattern avoid this name too.
    copy.shown_bound_names = copy.shown_bound_names.insert(shown, true);
  }
  copy.frames = copy.frames.push_back(std::move(frame));
  return copy;
}

// Frames are stored innermost last while binder_index counts from the innermost. With three
// frames, index 0 reads frames[2], index 2 reads frames[0], and 3 gives none. The range test must
// come before the subtraction, which is unsigned and would wrap.
std::optional<BoundName> print_env_bound_var_entry(const PrintEnv& env, BoundVar var) {
  const std::size_t count = env.frames.size();
  if (var.binder_index >= count) return std::nullopt;
  const auto& frame = *env.frames[count - 1 - var.binder_index];
  if (var.var_offset >= frame.size()) return std::nullopt;
  return frame[var.var_offset];
}

std::optional<support::Symbol> print_env_bound_var_name(const PrintEnv& env, BoundVar var) {
  const std::optional<BoundName> entry = print_env_bound_var_entry(env, var);
  if (!entry) return std::nullopt;
  return frame_entry_name(entry->hint, entry->suffix);
}

std::optional<std::vector<BoundName>> print_env_innermost_frame(const PrintEnv& env) {
  if (env.frames.empty()) return std::nullopt;
  return *env.frames.back();
}

// The names list is flat over the whole pattern, so nested tuples pass it on unchanged: in ((i,
// j), k) the variable k has offset 2, not 1.
template <class P>
void print_pattern_with_names(const Pattern<P>& pattern, const PrintEnv& env,
                              const std::vector<BoundName>& names, std::string& out) {
  using Pat = Pattern<P>;
  if (const auto* bvar = pattern.template get_if<typename Pat::BVar>()) {
    support::check_invariant(bvar->var_offset < names.size(),
                             "a pattern variable lies outside the names of its own binder");
    const BoundName& name = names[bvar->var_offset];
    out += frame_entry_name(name.hint, name.suffix).text();
  } else if (const auto* fvar = pattern.template get_if<typename Pat::FVar>()) {
    out += fvar->var.text();
  } else if (const auto* tuple = pattern.template get_if<typename Pat::Tuple>()) {
    const PrintEnv member_env = print_env_with_precedence(env, 0);
    out += '(';
    bool first = true;
    for (const PatternRef<P>& member : tuple->patterns) {
      if (!first) out += ", ";
      first = false;
      print_pattern_with_names(member->inner, member_env, names, out);
    }
    out += ')';
  }
}

// The pushed environment is dropped on return. A caller that prints a term under this binder has
// to push the same pattern onto the same env to get matching names.
template <class P>
void print_binder_pattern(const Pattern<P>& pattern, const PrintEnv& env, std::string& out) {
  const PrintEnv pushed = print_env_push_binder(env, pattern);
  const std::optional<std::vector<BoundName>> names = print_env_innermost_frame(pushed);
  support::check_invariant(names.has_value(), "no innermost frame right after a binder push");
  print_pattern_with_names(pattern, pushed, *names, out);
}

#define BQ_INSTANTIATE(Phase)                                                                \
  template PrintedFreeNames::PrintedFreeNames(const AstExpr<Phase>&, const AstExpr<Phase>*); \
  template PrintEnv print_env_push_binder(const PrintEnv&, const Pattern<Phase>&);           \
  template void print_pattern_with_names(const Pattern<Phase>&, const PrintEnv&,             \
                                         const std::vector<BoundName>&, std::string&);       \
  template void print_binder_pattern(const Pattern<Phase>&, const PrintEnv&, std::string&);
BQ_INSTANTIATE(LatexPhase)
BQ_INSTANTIATE(TypedPhase)
BQ_INSTANTIATE(PlainPhase)
#undef BQ_INSTANTIATE

}  // namespace bq::ast
