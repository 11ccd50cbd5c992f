/*
 * Writes the debug text of a domain by walking its variants, each overload handing nested values
 * back to the writer, which formats them by their own overloads. The output nests as domain, keys,
 * key positions, and the last function renders the whole tree twice, plain and alternate, for
 * error records.
 */
#include "compiler/dvar/domain_debug.h"

#include "model/instance_data/resolved_dtype.h"

namespace bq::compiler {

void debug_fmt(support::DebugWriter& w, const DictKeyKind& kind) {
  if (std::holds_alternative<DictKeyKind::Int>(kind.node)) return w.unit("Int");
  if (std::holds_alternative<DictKeyKind::String>(kind.node)) return w.unit("String");
  w.tuple("CategoryLabel").field(std::get<DictKeyKind::CategoryLabel>(kind.node).name);
}

void debug_fmt(support::DebugWriter& w, const KeySet& set) {
  if (const auto* range = std::get_if<KeySet::Range>(&set.node)) {
    w.tuple("RangeNat").field(range->n);
  } else if (const auto* labels = std::get_if<KeySet::Labels>(&set.node)) {
    // The literal's names wrapped as the literal type prints them.
    w.tuple("Literal").field_with([&](support::DebugWriter& literal) {
      literal.tuple("Variants").field_with([&](support::DebugWriter& names) {
        names.set().entries(labels->strings);
      });
    });
  } else {
    const auto& values = std::get<KeySet::Values>(set.node);
    // The set holds only the shared labels and the name, so a definition is put together here to
    // print in the form of the model's own type.
    w.tuple("CategoryLabel").field(model::CategoryLabelDef{values.name, values.labels});
  }
}

void debug_fmt(support::DebugWriter& w, const DictKeyDomain& domain) {
  if (const auto* product = std::get_if<DictKeyDomain::Product>(&domain.node)) {
    w.tuple("Product").field(product->positions);
    return;
  }
  const auto& concrete = std::get<DictKeyDomain::Explicit>(domain.node);
  w.record("Concrete")
      .field_with("entries",
                  [&](support::DebugWriter& e) {
                    auto set = e.set();
                    // Read through size() and tuple_at() because `tuples` is empty when the keys
                    // are kept as components alone; iterating it would print no entries for such a
                    // domain.
                    for (std::size_t i = 0; i < concrete.size(); ++i)
                      set.entry(concrete.tuple_at(i));
                  })
      .field_with("component_mappings", [&](support::DebugWriter& m) {
        auto list = m.list();
        for (const auto& values : concrete.value_sets) {
          list.entry_with([&](support::DebugWriter& v) {
            // A null set marks a position of integers, which keep their values and need no
            // mapping.
            if (!values) return v.unit("None");
            v.tuple("Some").field_with([&](support::DebugWriter& s) { s.set().entries(*values); });
          });
        }
      });
}

void debug_fmt(support::DebugWriter& w, const DictKeys& keys) {
  w.record("DictKeys").field("entries", keys.domain).field("elem_type", keys.kinds);
}

void debug_fmt(support::DebugWriter& w, const DecisionVarDomain& domain) {
  if (domain.is_shape()) {
    // write() puts the shape's message text in as it is, so a 2 by 3 shape gives Tensor((2,3))
    // without quotes.
    w.tuple("Tensor").field_with([&](support::DebugWriter& s) { s.write(domain_text(domain)); });
    return;
  }
  w.tuple("Dict").field(domain.keys());
}

diagnostics::DomainText domain_error_text(const DecisionVarDomain& domain, std::string message) {
  return {std::move(message),
          {support::debug_string(domain), support::debug_string_alternate(domain)}};
}

}  // namespace bq::compiler
