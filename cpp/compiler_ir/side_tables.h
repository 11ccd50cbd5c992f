// The 24 payload tables of a module, in their fixed order: the texts of string literals, the
// types of list literals, the name hints of lambdas, the typing dictionaries of the node kinds
// that carry one, the compact sums (one entry per typed sum, compared by identity) and the
// elements of long lists of literals (one entry per list lowered, compared by identity).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ast/dictionary.h"
#include "ast/located.h"
#include "ast/rc.h"
#include "ast/type.h"
#include "compiler_ir/side_table.h"
#include "support/interner.h"

namespace bq::ast {
struct TextListTexts;
}  // namespace bq::ast

namespace bq::ast {
template <class P>
struct AstExpr;
}  // namespace bq::ast

namespace bq::compiler_ir {

using TypeKey = ast::Rc<ast::Type<ast::TypedPhase>>;
// One entry per pattern position: the name hint of the variable there, if any.
using NameHints = std::vector<std::optional<support::Symbol>>;

struct StringKeyTraits {
  static std::size_t hash(const std::string& s);
  static bool equal(const std::string& a, const std::string& b) { return a == b; }
};
struct TypeKeyTraits {
  static std::size_t hash(const TypeKey& t);
  static bool equal(const TypeKey& a, const TypeKey& b);
};
struct DictionaryKeyTraits {
  static const void* identity(const ast::DictionaryRef& d) { return d.get(); }
  static std::size_t hash(const ast::DictionaryRef& d) { return d->hash(); }
  static bool equal(const ast::DictionaryRef& a, const ast::DictionaryRef& b) {
    return a->equals(*b);
  }
};
struct NameHintsTraits {
  static std::size_t hash(const NameHints& hints);
  static bool equal(const NameHints& a, const NameHints& b) { return a == b; }
};

// A compact sum's typed node (a Located TypedExpr, held without its type so that this header
// stays light); sums are told apart by their records, not by their terms.
using TermSumKey = std::shared_ptr<const void>;
const ast::Located<ast::AstExpr<ast::TypedPhase>>& term_sum_node(const TermSumKey& key);
struct TermSumKeyTraits {
  static std::size_t hash(const TermSumKey& sum);
  static bool equal(const TermSumKey& a, const TermSumKey& b);
};

// A list of literals kept whole (held without its type, as a compact sum is): its typed literal
// nodes, or the texts of a list of string literals kept as its texts. Each list lowered has an
// entry of its own, named by what `owner` holds.
struct LiteralListKey {
  std::shared_ptr<const void> owner;
  const std::vector<ast::ExprRef<ast::TypedPhase>>* elements = nullptr;
  const ast::TextListTexts* texts = nullptr;

  static LiteralListKey of(std::shared_ptr<const std::vector<ast::ExprRef<ast::TypedPhase>>> list);
  static LiteralListKey of(std::shared_ptr<const ast::TextListTexts> list);
  std::size_t size() const;
};
struct LiteralListKeyTraits {
  static std::size_t hash(const LiteralListKey& list) {
    return std::hash<const void*>{}(list.owner.get());
  }
  static bool equal(const LiteralListKey& a, const LiteralListKey& b) { return a.owner == b.owner; }
};

using StringTable = SideTable<std::string, StringKeyTraits>;
using TypeTable = SideTable<TypeKey, TypeKeyTraits>;
using DictionaryTable = SideTable<ast::DictionaryRef, DictionaryKeyTraits>;
using NameHintsTable = SideTable<NameHints, NameHintsTraits>;

struct SideTables {
  StringTable string_literals;
  TypeTable list_types;
  DictionaryTable lambda_dicts;
  NameHintsTable lambda_name_hints;
  DictionaryTable unary_numeric_dicts;
  DictionaryTable unary_logical_dicts;
  DictionaryTable shape_op_dicts;
  DictionaryTable binary_numeric_dicts;
  DictionaryTable binary_logical_dicts;
  DictionaryTable comparison_dicts;
  DictionaryTable numeric_fold_dicts;
  DictionaryTable tensor_fold_dicts;
  DictionaryTable to_stream_dicts;  // ToStream and GenDict
  DictionaryTable map_dicts;
  DictionaryTable filter_dicts;
  DictionaryTable flat_map_dicts;
  DictionaryTable rows_dicts;
  DictionaryTable indices_dicts;
  DictionaryTable enumerate_dicts;
  DictionaryTable nd_enumerate_dicts;
  DictionaryTable subscript_dicts;
  DictionaryTable unique_dicts;
  SideTable<TermSumKey, TermSumKeyTraits> term_sums;
  SideTable<LiteralListKey, LiteralListKeyTraits> literal_lists;
};

}  // namespace bq::compiler_ir
