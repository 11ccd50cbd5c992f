// An error value together with the steps during which it arose. The first item is the
// innermost step; every enclosing step that lets the error pass appends its own item.
//
// The wrapper's construction, moves and destruction are compiled once per family, out of line
// (with_call_stack_members.h): a file that only passes a family's errors along, or names them
// in a result type, needs no definition of the error or of its items (declarations.h).
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace bq::diagnostics {

template <class Item>
struct CallStack {
  std::vector<Item> items;
};

template <class Error, class Item>
struct WithCallStack {
  std::unique_ptr<Error> error;
  CallStack<Item> call_stack;

  WithCallStack();
  explicit WithCallStack(std::unique_ptr<Error> e);
  WithCallStack(WithCallStack&&) noexcept;
  WithCallStack& operator=(WithCallStack&&) noexcept;
  ~WithCallStack();

  // A fresh error: empty call stack.
  static WithCallStack wrap(Error e) {
    return WithCallStack(std::make_unique<Error>(std::move(e)));
  }

  // Appends the item of an enclosing step.
  WithCallStack&& push(Item item) && {
    call_stack.items.push_back(std::move(item));
    return std::move(*this);
  }
  void push_item(Item item) { call_stack.items.push_back(std::move(item)); }
};

// Lifts an inner layer's error into an outer layer: the error is wrapped by `wrap_error`, each
// item by `wrap_item`, in the same order; the outer step then pushes its own item after them.
template <class OuterError, class OuterItem, class Error, class Item, class WrapError,
          class WrapItem>
WithCallStack<OuterError, OuterItem> lift(WithCallStack<Error, Item> inner, WrapError wrap_error,
                                          WrapItem wrap_item) {
  WithCallStack<OuterError, OuterItem> outer(
      std::make_unique<OuterError>(wrap_error(std::move(*inner.error))));
  outer.call_stack.items.reserve(inner.call_stack.items.size() + 1);
  for (Item& item : inner.call_stack.items) {
    outer.call_stack.items.push_back(wrap_item(std::move(item)));
  }
  return outer;
}

}  // namespace bq::diagnostics
