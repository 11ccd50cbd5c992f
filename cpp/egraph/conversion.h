// The error of conversions between the system's values and engine terms, and of vocabulary
// declarations: engine errors become `EgglogError`, readers describe the terms they refuse.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "diagnostics/records/egglog_conversion_error.h"
#include "eqsat/egraph.h"
#include "eqsat/term_dag.h"

namespace bq::egraph {

using ConversionError = diagnostics::EgglogConversionError;
template <class T>
using Converted = std::expected<T, ConversionError>;
// Success or the error of a declaration step.
using Declared = std::expected<void, ConversionError>;
// What the engine's program runner returns.
using EngineResult = std::expected<eqsat::Outputs, eqsat::Error>;

// `EgglogError` holding the engine error's display text.
// An engine error as a conversion error; a run stopped by the interrupt check (a user's request
// to stop, engine_stop_requested) is thrown as support::Interrupted instead.
ConversionError egglog_error_from_engine_error(eqsat::Error error);
// The engine's interrupt check for instances made here: support's poll (support/interrupt.h),
// whose handler decides whether the run stops.
bool engine_stop_requested();
// The engine's leftover release for instances made here: what a stopped command leaves goes to
// the release thread (support/background_release.h), as the rest of stopped work does.
void release_engine_leftover(std::unique_ptr<eqsat::EGraph::Leftover> leftover) noexcept;
// The same for errors of declaring sorts and primitives.
ConversionError egglog_error_from_engine_type_error(eqsat::Error error);
// Outputs dropped, an engine error converted.
Declared declared(EngineResult result);

// The printed form of a term of an extraction: the term and its descendants as an engine
// expression in the engine's syntax.
std::string printed_term(const eqsat::TermDag& dag, eqsat::TermId id);

ConversionError unexpected_type(std::string type);
ConversionError unexpected_term(std::string expected, const eqsat::TermDag& dag, eqsat::TermId id);
ConversionError unexpected_term_text(std::string expected, std::string actual);
ConversionError arity_mismatch(std::string node, std::uint64_t expected, std::uint64_t actual);

}  // namespace bq::egraph
