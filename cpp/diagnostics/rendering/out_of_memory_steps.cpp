/*
 * Turns a compiler step into the same traceback entry that traceback_report writes for it.
 */
#include "diagnostics/rendering/out_of_memory_steps.h"

#include "diagnostics/rendering/render.h"

namespace bq::diagnostics {

std::string compiler_step_line(const CompilerCallStackItem& item) {
  return traceback_line(TracebackItem{compiler_item_text(item), compiler_item_span(item)});
}

}  // namespace bq::diagnostics
