// Debug forms of the call-stack wrapper and of the small enumerations of the model layer, by
// the common debug convention (support/debug_writer.h). The wrapper is a template: the forms of
// the error and items it holds are found where a debug form is asked for.
#pragma once

#include <cstdint>

#include "diagnostics/namespace_error.h"
#include "diagnostics/with_call_stack.h"
#include "support/debug_writer.h"

namespace bq::diag {

inline void debug_fmt(support::DebugWriter& w, NamespaceItemKind kind) {
  w.unit(namespace_item_kind_name(kind));
}

// No namespace item can exist.
inline void debug_fmt(support::DebugWriter&, NamespaceCallStackItem) { namespace_item_unreachable(); }

template <class Item>
void debug_fmt(support::DebugWriter& w, const CallStack<Item>& stack) {
  w.tuple("CallStack").field(stack.items);
}

// The error is written in its own form: the owning pointer is transparent.
template <class Error, class Item>
void debug_fmt(support::DebugWriter& w, const WithCallStack<Error, Item>& value) {
  w.record("WithCallStack").field("error", value.error).field("call_stack", value.call_stack);
}

// The optimisation sense of a problem: "Minimize" for 0, "Maximize" otherwise.
void debug_problem_sense(support::DebugWriter& w, std::uint8_t sense);

}  // namespace bq::diag
