// An allocator whose vectors grow without writing the room they grow into: `resize(n)` of a
// vector of plain records leaves the new elements' bytes as they are, for lists whose new
// elements are all written right after (the terms a record difference writes, the room parts
// copy their terms into at once from several threads). Only for types every byte pattern is a
// value of, with nothing to destroy.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace bq::support {

template <class T>
class GrownUnwritten : public std::allocator<T> {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  template <class U>
  struct rebind {
    using other = GrownUnwritten<U>;
  };

  using std::allocator<T>::allocator;

  // The default construction a resize asks for: nothing written.
  template <class U>
  void construct(U* /*at*/) noexcept {}
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

}  // namespace bq::support
