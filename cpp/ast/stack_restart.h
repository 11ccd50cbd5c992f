// Whether this thread unwinds a traversal that ran out of the ordinary stack, to run it again
// from its start on the large one (ast/deep_recursion.h): from the moment it gives up until the
// large stack takes it. What such a traversal built dies on this thread (ast/drop.cpp), since
// the thread goes on at once.
#pragma once

namespace bq::ast::detail {

bool restarting_on_large_stack();

}  // namespace bq::ast::detail
