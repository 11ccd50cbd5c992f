/*
 * Builds the error for a reached limit, such as "run stopped: the match limit of 100 was reached".
 */
#include "eqsat/internal/commands.h"

namespace eqsat {

Error Runner::reached(const char* name, uint64_t limit, bool bytes) const {
  return make_error(Error::Kind::LimitReached,
                    std::string(activity_) + " stopped: the " + name + " limit of " +
                        std::to_string(limit) + (bytes ? " bytes" : "") + " was reached",
                    name);
}

}  // namespace eqsat
