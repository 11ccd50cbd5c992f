// Forward declarations of every error record and call-stack item, and the names of the error
// families that travel with a call stack. A header that only names a record (a carrier, a
// function's signature, a result type) includes this instead of the record's own header, so
// that a new alternative or field recompiles only the files that build or read the record.
#pragma once

#include <cstdint>

#include "diagnostics/records/with_call_stack.h"

namespace bq::ast {
struct ConversionError;
}

namespace bq::diagnostics {

// Front end (records/argument_error.h, syntax_error.h, eval_input_error.h,
// generation_hint_error.h, frontend_internal_error.h).
struct ArgumentErrorMessage;
struct SyntaxErrorMessage;
struct LocatedSyntaxError;
struct EvalInputErrorMessage;
struct GenerationHintErrorMessage;
struct FrontendInternalErrorMessage;

// Typing (records/type_error.h, typing_frame.h).
struct TypeErrorMessage;
struct MismatchedTerm;
struct TypingFrame;

// Model building (records/namespace_error.h, model_error.h, egglog_conversion_error.h).
struct NamespaceErrorMessage;
enum class NamespaceCallStackItem : std::uint8_t;
enum class NamespaceItemKind : std::uint8_t;
struct ModelErrorMessage;
struct ModelCallStackItem;
struct EgglogConversionError;

// The instance compiler (records/compiler_error.h, compiler_call_stack.h and the errors it
// carries).
struct CompilerErrorMessage;
struct CompilerCallStackItem;
struct DelayedArrayError;
struct JaggedArrayError;
struct DVarNamespaceError;
struct ConstraintNamespaceErrorMessage;
struct ConstraintDetectionErrorMessage;
struct ConstraintDetectionCallStackItem;
struct InstanceGenerationErrorMessage;
struct GenerationCallStackItem;

// Serialization (records/decode_error.h, encode_error.h).
struct DecodeError;
struct EncodeError;

// The families with a call stack, innermost step first (records/with_call_stack.h).
using TypingError = WithCallStack<TypeErrorMessage, TypingFrame>;
using NamespaceError = WithCallStack<NamespaceErrorMessage, NamespaceCallStackItem>;
using ModelError = WithCallStack<ModelErrorMessage, ModelCallStackItem>;
using CompilerError = WithCallStack<CompilerErrorMessage, CompilerCallStackItem>;
using ConstraintLookupError =
    WithCallStack<ConstraintNamespaceErrorMessage, NamespaceCallStackItem>;
using DVarLookupError = WithCallStack<DVarNamespaceError, CompilerCallStackItem>;

}  // namespace bq::diagnostics
