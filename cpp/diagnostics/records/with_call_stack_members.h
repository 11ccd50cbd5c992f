// The out-of-line members of WithCallStack (with_call_stack.h). Included by the one file that
// instantiates them for the system's families (call_stack_families.cpp), and by a test that
// builds a family of its own.
#pragma once

#include <memory>
#include <utility>

#include "diagnostics/records/with_call_stack.h"

namespace bq::diagnostics {

template <class Error, class Item>
WithCallStack<Error, Item>::WithCallStack() = default;
template <class Error, class Item>
WithCallStack<Error, Item>::WithCallStack(std::unique_ptr<Error> e) : error(std::move(e)) {}
template <class Error, class Item>
WithCallStack<Error, Item>::WithCallStack(WithCallStack&&) noexcept = default;
template <class Error, class Item>
WithCallStack<Error, Item>& WithCallStack<Error, Item>::operator=(WithCallStack&&) noexcept =
    default;
template <class Error, class Item>
WithCallStack<Error, Item>::~WithCallStack() = default;

}  // namespace bq::diagnostics
