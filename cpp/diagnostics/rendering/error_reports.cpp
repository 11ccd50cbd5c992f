/*
 * Turns an error that carries a call stack into its report text, code and Python exception class.
 * Each public function picks the text, span, code, message and kind functions of its family;
 * traceback_items then converts the stack, and report() renders it all through traceback_report.
 * Each error must own a value: `error.error` is dereferenced without a check, and a
 * default-constructed or moved-from WithCallStack holds null there.
 */
#include "diagnostics/rendering/error_reports.h"

#include "diagnostics/catalogue/catalogue.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/constraint_namespace_error.h"
#include "diagnostics/records/dvar_namespace_error.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/namespace_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"

#include "diagnostics/messages/message_helpers.h"

namespace bq::diagnostics {
namespace {

// The steps a report lists, innermost first; of a long stack only its two ends are written
// (kTracebackEndSteps), so the report costs the same whatever the stack's depth.
template <class Item, class TextOf, class SpanOf>
std::vector<TracebackItem> traceback_items(const std::vector<Item>& items, TextOf text_of,
                                           SpanOf span_of) {
  std::vector<TracebackItem> out;
  const std::size_t n = items.size();
  // Strictly greater, so the marker stands for at least one step. If the end size were 2, a stack
  // of 4 would be listed whole, while one of 7 would give 2 steps, a marker for 3 and 2 more
  // steps: 5 entries, the size reserved below.
  const bool long_stack = n > 2 * kTracebackEndSteps;
  out.reserve(long_stack ? 2 * kTracebackEndSteps + 1 : n);
  for (std::size_t k = 0; k < n; ++k) {
    if (long_stack && k == kTracebackEndSteps) {
      const std::size_t end = n - kTracebackEndSteps;
      // The count is taken before the inner loop advances `k`; here `k` equals the end size, so it
      // is n minus both ends.
      TracebackItem left_out{{}, ast::SrcSpan::none(), end - k};
      // The marker takes the span of the innermost left-out step that has one. traceback_report
      // looks for the first located item, so if the inner end has no location it still finds the
      // one the full stack would give.
      for (; k < end; ++k) {
        ast::SrcSpan span = span_of(items[k]);
        if (span.get_if() != nullptr) {
          left_out.span = std::move(span);
          break;
        }
      }
      out.push_back(std::move(left_out));
      // The loop's own increment moves on to `end`, the first step of the outer end. The search
      // may have stopped earlier or run to `end`, so `k` is set again in both cases.
      k = end - 1;
      continue;
    }
    out.push_back({text_of(items[k]), span_of(items[k])});
  }
  return out;
}

// The namespace and constraint-lookup families have no items.
std::string no_item_text(const NamespaceCallStackItem&) { namespace_item_unreachable(); }
// Needed so that traceback_items can be instantiated for these families; with an empty stack its
// loop never calls it.
ast::SrcSpan no_item_span(const NamespaceCallStackItem&) { namespace_item_unreachable(); }

ErrorReport report(std::vector<TracebackItem> items, DiagnosticCode code,
                   const std::string& message, PyExceptionKind kind, const ReportEnvironment& env) {
  // Whether the error is internal follows from the code alone, and it decides if the bug-report
  // footer is written.
  return {traceback_report(items, code, message, is_internal(code), env), code, kind};
}

}  // namespace

ErrorReport typing_error_report(const TypingError& error, const ReportEnvironment& env) {
  // The frames are passed in stored order, innermost first; traceback_report does the reversing.
  return report(traceback_items(error.call_stack.items, typing_frame_text, typing_frame_location),
                typing_error_code(*error.error), type_error_message(*error.error),
                declared_class_of(*error.error), env);
}

ErrorReport compiler_error_report(const CompilerError& error, const ReportEnvironment& env) {
  return report(traceback_items(error.call_stack.items, compiler_item_text, compiler_item_span),
                compiler_error_code(*error.error), compiler_error_message(*error.error),
                compiler_error_category(*error.error), env);
}

ErrorReport model_error_report(const ModelError& error, const ReportEnvironment& env) {
  return report(traceback_items(error.call_stack.items, model_item_text, model_item_location),
                model_error_code(*error.error), model_error_message(*error.error),
                model_error_kind(*error.error), env);
}

ErrorReport namespace_error_report(const NamespaceError& error, const ReportEnvironment& env) {
  return report(traceback_items(error.call_stack.items, no_item_text, no_item_span),
                namespace_error_code(*error.error), namespace_error_message(*error.error),
                declared_class_of(*error.error), env);
}

ErrorReport constraint_lookup_error_report(const ConstraintLookupError& error,
                                           const ReportEnvironment& env) {
  return report(traceback_items(error.call_stack.items, no_item_text, no_item_span),
                constraint_namespace_error_code(*error.error),
                constraint_namespace_error_message(*error.error), declared_class_of(*error.error),
                env);
}

ErrorReport dvar_lookup_error_report(const DVarLookupError& error, const ReportEnvironment& env) {
  // This lookup's stack holds compiler steps, so it shares the item functions of compiler errors,
  // but code, message and kind come from its own family.
  return report(traceback_items(error.call_stack.items, compiler_item_text, compiler_item_span),
                dvar_namespace_error_code(*error.error), dvar_namespace_error_message(*error.error),
                dvar_namespace_error_kind(*error.error), env);
}

}  // namespace bq::diagnostics
