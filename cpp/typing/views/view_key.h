// The key of the views' constructors: included only by the .cpp files of this folder.
#pragma once

#include "typing/views/typed_view.h"

namespace bq::typing {

ViewKey make_view_key();

}  // namespace bq::typing
