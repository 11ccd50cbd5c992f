// The one-word shared value of spans and LaTeX records: copies share the value, it dies with the
// last holder whichever order they go in (on other threads too), moves and assignments to itself
// leave the count right.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ast/shared_payload.h"

namespace bq::ast {
namespace {

// Counts the values alive, so that a value freed twice or never shows.
struct CountedText {
  static inline int alive = 0;
  std::string text;
  explicit CountedText(std::string t) : text(std::move(t)) { ++alive; }
  CountedText(const CountedText& other) : text(other.text) { ++alive; }
  ~CountedText() { --alive; }
};

using TextPayload = SharedPayload<CountedText>;

TEST(SharedPayload, CopiesShareOneValueFreedWithTheLast) {
  CountedText::alive = 0;
  {
    const TextPayload empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), nullptr);
    TextPayload first = TextPayload::make(std::string("span"));
    TextPayload second = first;
    TextPayload third;
    third = second;
    EXPECT_EQ(CountedText::alive, 1);
    EXPECT_EQ(first.get(), third.get());
    EXPECT_EQ((*third).text, "span");
    first = TextPayload();  // the first holder goes; the value stays with the others
    EXPECT_EQ(CountedText::alive, 1);
    EXPECT_EQ(second.get()->text, "span");
  }
  EXPECT_EQ(CountedText::alive, 0);
}

TEST(SharedPayload, MovesAndSelfAssignmentKeepTheCount) {
  CountedText::alive = 0;
  {
    TextPayload held = TextPayload::make(std::string("a"));
    const CountedText* value = held.get();
    TextPayload& same = held;
    held = same;  // a copy onto itself
    EXPECT_EQ(held.get(), value);
    held = std::move(same);  // a move onto itself
    EXPECT_EQ(held.get(), value);
    TextPayload moved(std::move(held));
    EXPECT_FALSE(held);  // NOLINT(bugprone-use-after-move): a moved-from holder is empty
    EXPECT_EQ(moved.get(), value);
    TextPayload other = TextPayload::make(std::string("b"));
    other = std::move(moved);  // "b" dies, "a" moves over
    EXPECT_EQ(CountedText::alive, 1);
    EXPECT_EQ(other.get()->text, "a");
  }
  EXPECT_EQ(CountedText::alive, 0);
}

TEST(SharedPayload, HoldersReleasedOnManyThreads) {
  CountedText::alive = 0;
  {
    std::vector<TextPayload> copies(4000, TextPayload::make(std::string("shared")));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&copies, t] {
        for (std::size_t k = static_cast<std::size_t>(t); k < copies.size(); k += 4)
          copies[k] = TextPayload();
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(CountedText::alive, 0);  // the last release, whichever thread made it, freed it
  }
  EXPECT_EQ(CountedText::alive, 0);
}

}  // namespace
}  // namespace bq::ast
