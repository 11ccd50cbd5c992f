// The check that a subscript of a declared array by number literals is served by the known
// outcome found last (TypingEnv::known_subscripts), for the squared difference's one step
// (infer_operands.cpp), which checks a whole term before typing any of it. Internal to the
// checker.
#pragma once

#include <cstddef>

#include "support/fast_roads.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/literals.h"

namespace bq::typing {

// Whether infer_subscript would serve `node` from the known outcome it found last, its key then
// in `key` (partly filled otherwise), read without changing anything. What infer_subscript's key
// and slot look-up decide together, each part compared with the slot as it is read, so that a
// term's check stops at the first difference. The array's cell need not be asked for a tensor:
// the slot holds the cell a tensor's key found, and no other type takes its address while it
// does. Inline, into the caller's key: out of line, its call, spills and the key handed back
// cost as much as its checks.
inline bool served_by_last_known(const InferCtx& ctx, const LatexNode::Subscript& node,
                                 LiteralSubscriptKey& key) {
  if (!ctx.env.known_subscripts) return false;
  const TypingEnv::KnownSubscript& known =
      (*ctx.env.known_subscripts)[ctx.env.last_known_subscript];
  const auto* name = node.body->inner.get_if<LatexNode::FVar>();
  const ast::SubscriptItems<ast::LatexPhase>& sources = node.subscripts.inner;
  if (!known.array || sources.size() != known.count || !ctx.args.empty() || name == nullptr ||
      support::general_road_only())
    return false;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const auto* literal = sources[k]->inner.get_if<LatexNode::Literal>();
    if (literal == nullptr ||
        literal->literal.inner.get_if<ast::LiteralValue<ast::LatexPhase>::String>() != nullptr)
      return false;
    key.indices[k] = &shared_literal_value_type(literal->literal.inner);
    if (key.indices[k]->get() != known.indices[k]) return false;
  }
  if (name->name == known.name && known.types->same_version(ctx.env.types)) {
    key.array = &*known.array;  // what the look-up finds: the cell the slot's own found
  } else {
    key.array = ctx.env.lookup(name->name);
    if (key.array == nullptr || key.array->get() != known.array->get()) return false;
  }
  key.count = known.count;
  return true;
}

}  // namespace bq::typing
