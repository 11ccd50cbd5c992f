// Debug forms of the records of the diagnostics layer, by the common debug convention
// (support/debug_writer.h): typing frames and errors, the errors and call-stack items of model
// building, and the call-stack wrapper. The forms of the trees and types they hold are those of
// ast/debug/debug_forms.h. The wrapper is a template: the forms of the error and items it holds
// are found where a debug form is asked for.
#pragma once

#include <cstdint>

#include "diagnostics/records/carried.h"
#include "diagnostics/records/namespace_error.h"
#include "diagnostics/records/term_refs.h"
#include "diagnostics/records/with_call_stack.h"
#include "support/debug_writer.h"

namespace bq::diagnostics {

struct TypingFrame;
struct TypeErrorMessage;
struct MismatchedTerm;
struct ModelErrorMessage;
struct ModelCallStackItem;
struct EgglogConversionError;

inline void debug_fmt(support::DebugWriter& w, NamespaceItemKind kind) {
  w.unit(namespace_item_kind_name(kind));
}

// No namespace item can exist.
inline void debug_fmt(support::DebugWriter&, NamespaceCallStackItem) {
  namespace_item_unreachable();
}

// A carried error or item is transparent: it prints as the record it carries.
template <class Record>
void debug_fmt(support::DebugWriter& w, const Carried<Record>& carried) {
  w.value(*carried);
}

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

// Shared trees and types are transparent; an empty reference prints "null".
void debug_fmt(support::DebugWriter& w, const TypeRef& ref);
void debug_fmt(support::DebugWriter& w, const LocatedTypeRef& ref);
void debug_fmt(support::DebugWriter& w, const LocatedLatexTypeRef& ref);
void debug_fmt(support::DebugWriter& w, const TypedExprRef& ref);
void debug_fmt(support::DebugWriter& w, const LatexExprRef& ref);
void debug_fmt(support::DebugWriter& w, const PlainExprRef& ref);
void debug_fmt(support::DebugWriter& w, const PatternRef& ref);

void debug_fmt(support::DebugWriter& w, const TypingFrame& frame);
void debug_fmt(support::DebugWriter& w, const TypeErrorMessage& error);
void debug_fmt(support::DebugWriter& w, const MismatchedTerm& term);
void debug_fmt(support::DebugWriter& w, const EgglogConversionError& error);
void debug_fmt(support::DebugWriter& w, const NamespaceErrorMessage& error);
void debug_fmt(support::DebugWriter& w, const ModelErrorMessage& error);
void debug_fmt(support::DebugWriter& w, const ModelCallStackItem& item);

}  // namespace bq::diagnostics
