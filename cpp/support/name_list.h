// The lists of names that messages print: every name between backquotes, the quoted texts
// sorted by their bytes (the backquotes take part, so `x1` sorts before `x`: a digit is below
// the backquote), joined with ", ". No message depends on the order of a hash map.
#pragma once

#include <span>
#include <string>

#include "support/interner.h"

namespace bq::support {

std::string sorted_join_names(std::span<const std::string> names);
std::string join_sorted_set_entries(std::span<const Symbol> names);

}  // namespace bq::support
