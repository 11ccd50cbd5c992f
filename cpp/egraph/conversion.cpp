/*
 * Turns engine failures and refused terms into conversion errors, and supplies the engine's stop
 * check and leftover release. A stop request crosses the engine as a value: engine_stop_requested
 * turns the interrupt exception into true, and egglog_error_from_engine_error throws the engine's
 * Interrupted error as an exception again.
 */
#include "egraph/conversion.h"

#include <utility>

#include "eqsat/printer.h"
#include "support/background_release.h"
#include "support/interrupt.h"

namespace bq::egraph {

bool engine_stop_requested() {
  try {
    // Only Interrupted becomes an answer; another exception from the poll would pass through to
    // the caller.
    support::poll_interrupt();
    return false;
  } catch (const support::Interrupted&) {
    return true;
  }
}

void release_engine_leftover(std::unique_ptr<eqsat::EGraph::Leftover> leftover) noexcept {
  support::release_in_background(leftover);
}

ConversionError egglog_error_from_engine_error(eqsat::Error error) {
  // A run stopped by the user's request is no error of the engine: it unwinds as the
  // interrupt it is.
  if (error.kind == eqsat::Error::Kind::Interrupted) throw support::Interrupted{};
  return ConversionError{ConversionError::EgglogError{std::string(error.display())}};
}

ConversionError egglog_error_from_engine_type_error(eqsat::Error error) {
  return egglog_error_from_engine_error(std::move(error));
}

Declared declared(EngineResult result) {
  // For an interrupted run the conversion throws, so callers can meet an exception here as well as
  // an error value.
  if (!result) return std::unexpected(egglog_error_from_engine_error(std::move(result.error())));
  return {};
}

std::string printed_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  return eqsat::to_string(dag.to_expr(id));
}

ConversionError unexpected_type(std::string type) {
  return ConversionError{ConversionError::UnexpectedType{std::move(type)}};
}

ConversionError unexpected_term(std::string expected, const eqsat::TermDag& dag, eqsat::TermId id) {
  // Printing the term now leaves the error holding plain text, independent of the dag's lifetime.
  return unexpected_term_text(std::move(expected), printed_term(dag, id));
}

ConversionError unexpected_term_text(std::string expected, std::string actual) {
  return ConversionError{ConversionError::UnexpectedTerm{std::move(expected), std::move(actual)}};
}

ConversionError arity_mismatch(std::string node, std::uint64_t expected, std::uint64_t actual) {
  return ConversionError{ConversionError::ArityMismatch{std::move(node), expected, actual}};
}

}  // namespace bq::egraph
