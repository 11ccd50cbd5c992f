// Debug forms of the instance compiler's records, by the common debug convention
// (support/debug_writer.h): its error with every carried error, its call-stack items, and the
// errors and items of random generation and constraint detection that travel inside them.
// A variant with named fields prints `Name { field: .. }`, one with a single unnamed field
// `Name(..)`; records of other layers print their own forms (held_record.h).
#pragma once

#include "diagnostics/debug/error_debug_forms.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "support/debug_writer.h"

namespace bq::diagnostics {

void debug_fmt(support::DebugWriter& w, const CompilerErrorMessage& error);
void debug_fmt(support::DebugWriter& w, const CompilerCallStackItem& item);
void debug_fmt(support::DebugWriter& w, const GenerationCallStackItem& item);
void debug_fmt(support::DebugWriter& w, const InstanceGenerationErrorMessage& error);
void debug_fmt(support::DebugWriter& w, const DVarNamespaceError& error);
void debug_fmt(support::DebugWriter& w, const ConstraintDetectionErrorMessage& error);
void debug_fmt(support::DebugWriter& w, const ConstraintDetectionCallStackItem& item);

}  // namespace bq::diagnostics
