// Debug forms of decision-variable domains, by the common debug convention
// (support/debug_writer.h), and the domain as error records below the compiler hold it.
//
//   Tensor((2,3))
//   Dict(DictKeys { entries: Product([RangeNat(2), Literal(Variants({"a", "b"}))]),
//                   elem_type: [Int, String] })
//   Dict(DictKeys { entries: Concrete { entries: {[Integer(1), String("x")]},
//                                       component_mappings: [None, Some({String("x")})] },
//                   elem_type: [Int, String] })
#pragma once

#include <string>

#include "compiler/dvar/domain.h"
#include "diagnostics/records/domain_text.h"
#include "support/debug_writer.h"

namespace bq::compiler {

// Int, String, CategoryLabel("K").
void debug_fmt(support::DebugWriter& w, const DictKeyKind& kind);
// RangeNat(3), Literal(Variants({"a"})), CategoryLabel(CategoryLabelDef { .. }).
void debug_fmt(support::DebugWriter& w, const KeySet& set);
// Product([..]) or Concrete { entries: {..}, component_mappings: [..] }.
void debug_fmt(support::DebugWriter& w, const DictKeyDomain& domain);
void debug_fmt(support::DebugWriter& w, const DictKeys& keys);
// Tensor holding the shape in its message form (2,3), or Dict holding the keys.
void debug_fmt(support::DebugWriter& w, const DecisionVarDomain& domain);

// The domain for an error record: `message` as the message shows it, and its debug form.
diagnostics::DomainText domain_error_text(const DecisionVarDomain& domain, std::string message);

}  // namespace bq::compiler
