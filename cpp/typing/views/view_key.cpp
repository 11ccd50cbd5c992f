/*
 * Default-constructs the key, which ViewKey's private constructor allows only to this friend.
 */
#include "typing/views/view_key.h"

namespace bq::typing {

ViewKey make_view_key() { return ViewKey(); }

}  // namespace bq::typing
