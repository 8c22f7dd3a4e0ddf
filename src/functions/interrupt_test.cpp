// Long built-ins stop at the host's interrupt check, whatever loop they run:
// a check that asks to stop on its third call ends each of them.
#include "core/interrupt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/text/host_text.hpp"
#include "core/text/text_answers.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/test_support.hpp"

namespace expr::fn::testing {
namespace {

// A type of its own lets the tests tell the requested stop from an error raised by a built-in.
struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("stop") {}
};

// The count is static because the check is installed as a plain function pointer and can carry no
// state. Only the third poll throws. Later ones just go on counting, so a loop that swallowed the
// stop and carried on would show a count above 3.
struct StopAtThirdPoll {
  static inline int polls = 0;
  static void check() {
    if (++polls == 3) throw Stopped();
  }
};

// Installs StopAtThirdPoll for one test.
class Interrupting : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static count outlives a test, so each one has to start it again.
    StopAtThirdPoll::polls = 0;
    previous_ = interrupt::set_check(&StopAtThirdPoll::check);
  }
  // The check and the note both live outside the fixture. Left in place, either would reach into
  // whichever test runs next.
  void TearDown() override {
    interrupt::set_check(previous_);
    interrupt::clear_note();
  }

 private:
  interrupt::Check previous_ = nullptr;
};

constexpr size_t kBlock = interrupt::kBlock;

Value distinct_floats(size_t n) {
  std::vector<double> v(n);
  // 7919 is prime, so unless n is a multiple of it the remainders take each value below n once,
  // out of order: n = 10 gives 0.5, 9.5, 8.5 and so on.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<double>((i * 7919) % n) + 0.5;
  return floats(std::move(v));
}

Value distinct_texts(size_t n) {
  std::vector<std::string> v(n);
  for (size_t i = 0; i < n; ++i) v[i].append("k").append(std::to_string((i * 7919) % n));
  return texts(v);
}

// One text of `n` times `c` kept at one byte a character, as a built-in writes it.
Value latin1_text(size_t n, char c) {
  // The second argument tells whether the text is pure ASCII. Without the cast, '\xe9' would be
  // negative where char is signed and would pass as below 0x80.
  const Latin1Room room = latin1_room(n, static_cast<unsigned char>(c) < 0x80);
  std::fill_n(room.data, n, c);
  return room_value(room, n);
}

TEST_F(Interrupting, EveryKindOfLoopStops) {
  // Sixty-four blocks leave ample room for three polls, even for the cases that use only an eighth
  // of them.
  const size_t n = kBlock * 64;
  const std::pair<const char*, std::function<Value()>> long_calls[] = {
      {"is_in of a long target",
       [&] {
         return call_builtin("is_in", {floats({1.5}), distinct_floats(n)});
       }},
      {"is_in of a long source",
       [&] {
         return call_builtin("is_in", {distinct_floats(n), floats({1.5})});
       }},
      {"contains of a text",
       [&] {
         return call_builtin("contains", {S(std::string(kBlock, 'x')), distinct_texts(n)});
       }},
      {"ma of a wide window",
       [&] {
         return call_builtin("ma", {distinct_floats(n), I(static_cast<int64_t>(n / 2))});
       }},
      {"correlate in full",
       [&] {
         return call_builtin("correlate", {distinct_floats(n / 8), distinct_floats(n / 8), S("full")});
       }},
      {"str_random", [&] { return call_builtin("str_random", {I(static_cast<int64_t>(n * 8))}); }},
      {"repeat",
       [&] {
         return call_builtin("repeat", {ints({1, 2}), I(static_cast<int64_t>(n))});
       }},
      {"sort of floats", [&] { return call_builtin("sort", {distinct_floats(n)}); }},
      {"sort of texts", [&] { return call_builtin("sort", {distinct_texts(n)}); }},
      {"unique", [&] { return call_builtin("unique", {distinct_floats(n)}); }},
      {"str_normalize", [&] { return call_builtin("str_normalize", {Value::str(Text(n, U'\u00e9'))}); }},
      {"upper", [&] { return call_builtin("upper", {Value::str(Text(n, U'\u00e9'))}); }},
      {"upper of one Latin-1 text", [&] { return call_builtin("upper", {latin1_text(n * 8, 'a')}); }},
      {"title of one Latin-1 text", [&] { return call_builtin("title", {latin1_text(n, '\xe9')}); }},
      {"percentile",
       [&] {
         return call_builtin("percentile", {distinct_floats(n), I(90)});
       }},
      {"median", [&] { return call_builtin("median", {distinct_floats(n)}); }},
      {"tile of a long row",
       [&] {
         return call_builtin("tile", {distinct_floats(n), I(2)});
       }},
      {"date_delta",
       [&] {
         return call_builtin("date_delta", {objects(std::vector<Value>(n / 8, S("20240105"))), I(1), S("D")});
       }},
      // Reading a long pattern, then a match that works through a group of
      // many alternatives after each step it backtracks.
      {"match of a long pattern",
       [&] {
         return call_builtin("match", {S("b"), S(std::string(kBlock * 4, 'a'))});
       }},
      {"match backtracking over many alternatives",
       [&] {
         std::string pattern = "(?:a";
         for (size_t i = 1; i < 1000; ++i) pattern.append("|").append(i % 7 + 1, 'a');
         return call_builtin("match", {S(std::string(30, 'a') + "!"), S(pattern + ")+$")});
       }},
  };
  for (const auto& [name, work] : long_calls) {
    // The count starts afresh for each call, or only the first would ever meet the throwing third
    // poll.
    StopAtThirdPoll::polls = 0;
    EXPECT_THROW(work(), Stopped) << name;
    EXPECT_EQ(StopAtThirdPoll::polls, 3) << name;
  }
}

// Work adds up across calls: kBlock - 1 units are one short of a poll, and a single unit more
// brings it.
TEST_F(Interrupting, AMeterPollsAfterEachBlockOfWork) {
  interrupt::Meter meter;
  meter.add(kBlock - 1);
  EXPECT_EQ(StopAtThirdPoll::polls, 0);
  meter.add(1);
  EXPECT_EQ(StopAtThirdPoll::polls, 1);
  meter.add(kBlock * 5);  // one long step: one poll
  EXPECT_EQ(StopAtThirdPoll::polls, 2);
}

// Below kCalls the call number alone triggers nothing. Once a signal is noted, even call number 1
// polls.
TEST_F(Interrupting, ANotedSignalIsAskedAboutBeforeTheNextCall) {
  for (size_t i = 1; i < interrupt::kCalls; ++i) interrupt::at_call(i);
  EXPECT_EQ(StopAtThirdPoll::polls, 0);
  interrupt::at_call(interrupt::kCalls);
  EXPECT_EQ(StopAtThirdPoll::polls, 1);
  interrupt::note();
  interrupt::at_call(1);
  EXPECT_EQ(StopAtThirdPoll::polls, 2);
}

TEST_F(Interrupting, ALoopOfCallsPollsBetweenBlocksAndBeforeEachStepOnceNoted) {
  size_t last = 0;
  // Two full blocks and one step more give two polls, one short of the throwing third, so the loop
  // reaches its last index.
  interrupt::each_call(interrupt::kCalls * 2 + 1, [&](size_t i) { last = i; });
  EXPECT_EQ(StopAtThirdPoll::polls, 2);
  EXPECT_EQ(last, interrupt::kCalls * 2);
  // This check leaves the note, so each step after it asks again: the next ends the loop.
  const auto noting = [&](size_t i) {
    last = i;
    if (i == 5) interrupt::note();
  };
  // The count stands at 2 here. Step 5 leaves the note, the poll before step 6 is the third and
  // throws, and `last` therefore stays at 5.
  EXPECT_THROW(interrupt::each_call(interrupt::kCalls, noting), Stopped);
  EXPECT_EQ(last, 5u);
}

// A text body writing its answers stops between blocks of texts as a body
// answering values does.
TEST_F(Interrupting, ATextBodyWritingItsAnswersStops) {
  // The second body handles one-byte texts: it asks `out` for room, copies the characters there
  // and then reports how many it wrote.
  const Member copied = vectorized(
      "func_copied", {positional("value")}, "copied.", [](const Value& value) { return value; },
      [](Latin1View value, TextAnswers& out) {
        std::copy(value.begin(), value.end(), out.room(value.size()));
        out.wrote(value.size());
      });
  TextColumnBuilder<char> texts;
  for (size_t i = 0; i < interrupt::kCalls * 4; ++i) {
    std::fill_n(texts.extend(2), 2, 'a');
    texts.end_text();
  }
  const Value column = Value::array(Array::from_texts(texts.finish()));
  // The column must be kept at one byte a character, or the test would not exercise the writing
  // body.
  ASSERT_TRUE(column.as_array().texts.latin1());
  EXPECT_THROW(call(*copied.function, {column}), Stopped);
  EXPECT_EQ(StopAtThirdPoll::polls, 3);
}

// Unlike StopAtThirdPoll this check never throws, so the sort can run to its end.
struct CountPolls {
  static inline size_t polls = 0;
  static void check() { ++polls; }
};

TEST(Interrupt, SortsPollWithoutChangingTheirOrder) {
  const interrupt::Check previous = interrupt::set_check(&CountPolls::check);
  std::vector<int64_t> v(kBlock * 64);
  // Filling through reverse iterators puts 0 last and the largest value first, so the sort starts
  // from descending order.
  std::iota(v.rbegin(), v.rend(), int64_t{0});
  size_t compared = 0;
  // std::sort may copy its comparator freely, so the number of comparisons is kept in a variable
  // outside it, which the test reads afterwards.
  std::sort(v.begin(), v.end(), interrupt::PollingLess(std::less<>(), compared));
  interrupt::set_check(previous);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  // One poll falls on every kComparisons comparisons, and a last incomplete group adds none, hence
  // the division rounding down.
  EXPECT_EQ(CountPolls::polls, compared / interrupt::kComparisons);
  EXPECT_GT(CountPolls::polls, 0u);
}

}  // namespace
}  // namespace expr::fn::testing
