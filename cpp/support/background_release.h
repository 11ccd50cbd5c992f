// Dropping what abandoned work built, off the caller's thread. A detection run stopped by
// Ctrl-C holds an engine instance and tables of millions of small allocations; freeing them
// takes a second and more, which the user would wait for before the interrupt arrives. The
// values move (cheaply) to a heap bundle that a detached thread of its own drops.
//
// Only for values that touch nothing shared without a lock when they die: no Python objects,
// no reference counts other than atomic ones (std::shared_ptr), no state of this thread.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <tuple>
#include <utility>

namespace bq::support {

namespace detail {
struct Garbage {
  virtual ~Garbage() = default;
};
template <class... T>
struct GarbageOf final : Garbage {
  explicit GarbageOf(T&&... v) : values(std::move(v)...) {}
  std::tuple<T...> values;
};
// Drops `garbage` on a detached thread; on this one when no thread can be started.
void drop_detached(std::unique_ptr<Garbage> garbage) noexcept;
}  // namespace detail

// Whether this thread is one that drops values handed to it: what it drops is handed on no
// further.
bool on_release_thread() noexcept;

// Moves the values away and drops them on another thread. Never throws: when the bundle cannot
// be allocated, the values stay where they are and die there as usual.
template <class... T>
void release_in_background(T&... values) noexcept {
  std::unique_ptr<detail::Garbage> garbage;
  try {
    garbage = std::make_unique<detail::GarbageOf<T...>>(std::move(values)...);
  } catch (...) {  // an allocation only: no thread is ended here (support/forced_unwind.h)
    return;
  }
  detail::drop_detached(std::move(garbage));
}

// Hands the values it watches to release_in_background when an exception unwinds past it (the
// work was interrupted or failed); on a normal exit they die where they live. Declare it after
// the values, so that it acts before they die.
template <class... T>
class ReleaseInBackgroundOnUnwind {
 public:
  explicit ReleaseInBackgroundOnUnwind(T&... values)
      : values_(values...), exceptions_(std::uncaught_exceptions()) {}
  ReleaseInBackgroundOnUnwind(const ReleaseInBackgroundOnUnwind&) = delete;
  ReleaseInBackgroundOnUnwind& operator=(const ReleaseInBackgroundOnUnwind&) = delete;
  ~ReleaseInBackgroundOnUnwind() {
    if (std::uncaught_exceptions() > exceptions_)
      std::apply([](T&... v) { release_in_background(v...); }, values_);
  }

 private:
  std::tuple<T&...> values_;
  int exceptions_;
};

// The same, and on a normal exit too once the work since `since` took long: what took long
// to build takes about as long to free (a side over a million labels, a tenth of a second
// and more), a stretch in which nothing answers Ctrl-C. Short work frees its values where
// they live, without the cost of a thread.
template <class... T>
class ReleaseInBackgroundWhenLong {
 public:
  static constexpr std::chrono::milliseconds kLong{10};

  explicit ReleaseInBackgroundWhenLong(std::chrono::steady_clock::time_point since, T&... values)
      : values_(values...), since_(since), exceptions_(std::uncaught_exceptions()) {}
  ReleaseInBackgroundWhenLong(const ReleaseInBackgroundWhenLong&) = delete;
  ReleaseInBackgroundWhenLong& operator=(const ReleaseInBackgroundWhenLong&) = delete;
  ~ReleaseInBackgroundWhenLong() {
    if (std::uncaught_exceptions() > exceptions_ ||
        std::chrono::steady_clock::now() - since_ >= kLong)
      std::apply([](T&... v) { release_in_background(v...); }, values_);
  }

 private:
  std::tuple<T&...> values_;
  std::chrono::steady_clock::time_point since_;
  int exceptions_;
};

}  // namespace bq::support
