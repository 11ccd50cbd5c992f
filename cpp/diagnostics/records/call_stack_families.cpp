// The wrapper members of every error family with a call stack, compiled once here.
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/constraint_detection_error.h"
#include "diagnostics/records/constraint_namespace_error.h"
#include "diagnostics/records/declarations.h"
#include "diagnostics/records/dvar_namespace_error.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/namespace_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "diagnostics/records/with_call_stack_members.h"

namespace bq::diagnostics {

// Explicitly instantiates the call-stack wrapper for seven pairs of error message and stack item.
// This generates the members whether or not they are used here, so the headers defining the
// records and the member bodies must come first.
template struct WithCallStack<TypeErrorMessage, TypingFrame>;
template struct WithCallStack<NamespaceErrorMessage, NamespaceCallStackItem>;
template struct WithCallStack<ModelErrorMessage, ModelCallStackItem>;
template struct WithCallStack<CompilerErrorMessage, CompilerCallStackItem>;
// Shares its item type with `NamespaceErrorMessage`, yet is a separate wrapper type because the
// message differs. Listing the same pair twice would be ill-formed.
template struct WithCallStack<ConstraintNamespaceErrorMessage, NamespaceCallStackItem>;
template struct WithCallStack<DVarNamespaceError, CompilerCallStackItem>;
template struct WithCallStack<ConstraintDetectionErrorMessage, ConstraintDetectionCallStackItem>;

}  // namespace bq::diagnostics
