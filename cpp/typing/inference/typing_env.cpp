/*
 * Each insertion yields a new table stored back over the member, so tables copied earlier keep
 * their former entries.
 */
#include "typing/inference/typing_env.h"

#include <utility>

namespace bq::typing {

void TypingEnv::declare(support::Symbol name, Type type) {
  types = types.insert(name, SharedType(std::move(type)));
}

void TypingEnv::declare_category_label(support::Symbol name) {
  category_labels = category_labels.insert(name, true);
}

}  // namespace bq::typing
