// The dictionary keys of a decision variable evaluated against the instance data: per key
// position a range, literal strings or a category label's labels, or the keys an expression
// enumerates.
#pragma once

#include "compiler/dvar/domain.h"
#include "evaluation/name_resolver.h"
#include "model/parameters/dict_keys.h"
#include "values/value.h"

namespace bq::compiler {

// One declared key position; a range's size is evaluated as a natural number.
values::EvalResult<KeySet> key_set_of(const evaluation::SharedNameResolver& resolver,
                                      const model::TotalDictKeyKind& kind);

// The whole key specification; the first failing position or key ends the evaluation.
values::EvalResult<DictKeys> dict_key_domain_of(const evaluation::SharedNameResolver& resolver,
                                                const model::TotalDictKeysSpec& spec);

}  // namespace bq::compiler
