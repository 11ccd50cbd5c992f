// Whether a key given with dictionary-shaped instance data belongs to the declared key set.
// The first mismatch is reported as the key and what was expected; the bound of a natural
// range is not compared here.
#pragma once

#include <expected>

#include "ast/conversion_error.h"
#include "model/instance_data/dict_key.h"
#include "model/instance_data/resolved_dtype.h"
#include "model/parameters/dict_keys.h"
#include "support/lookup_hint.h"

namespace bq::model {

using KeyCheck = std::expected<void, ast::ConversionError>;

// Category-label kinds look their values up in `labels`; a plain key (no tuple) is looked up
// near `hint` first, so that keys given in the label's order are found by a comparison.
KeyCheck check_dict_key_against_type(const DictKeysSpec& spec, const CategoryLabelTable& labels,
                                     const DictKey& key, support::LookupHint* hint = nullptr);
KeyCheck check_dict_key_against_type(const TotalDictKeysSpec& spec,
                                     const CategoryLabelTable& labels, const DictKey& key,
                                     support::LookupHint* hint = nullptr);

// A key component against one kind.
KeyCheck check_primitive_key(const DictKeyKind& kind, const CategoryLabelTable& labels,
                             const DictKeyElement& key, support::LookupHint* hint = nullptr);
KeyCheck check_primitive_key(const TotalDictKeyKind& kind, const CategoryLabelTable& labels,
                             const DictKeyElement& key, support::LookupHint* hint = nullptr);

}  // namespace bq::model
