#include "functions/framework/module_names.hpp"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <thread>
#include <vector>

#include "functions/framework/test_support.hpp"

namespace expr::fn {
namespace {

using namespace testing;

// A function that answers `answer` and counts its calls.
FunctionRef answering(Value answer, std::atomic<int>& calls) {
  return std::make_shared<const Function>(Function{"replacement",
                                                   {},
                                                   [answer, &calls](const Args&, const Kwargs&) {
                                                     ++calls;
                                                     return answer;
                                                   },
                                                   {},
                                                   {}});
}

// Binds `f` for the scope's life, and the engine's own function after it.
struct Bound {
  FollowedName& binding;
  Bound(FollowedName& b, FunctionRef f) : binding(b) { binding.replace(std::move(f)); }
  ~Bound() { binding.replace(nullptr); }
};

// The function a followed member holds; null for a name none reads or one of another kind.
FollowedName* function_of(std::string_view module, std::string_view member) {
  const FollowedMember* followed = find_followed(module, member);
  return followed ? followed->function : nullptr;
}

TEST(FollowedNames, EveryNameABuiltinReachesIsFollowedOnce) {
  EXPECT_EQ(function_of("math", "func_cast_float"), &followed::math_cast_float);
  EXPECT_EQ(function_of("math", "func_shift_"), &followed::math_shift);
  EXPECT_EQ(function_of("list", "func_len"), &followed::list_len);
  EXPECT_EQ(function_of("logic", "func_is_in"), &followed::logic_is_in);
  EXPECT_EQ(function_of("date", "func_date_delta"), &followed::date_delta);
  EXPECT_EQ(function_of("date", "func_dates_diff"), &followed::dates_diff);
  // The list module's shift is not what `return` reads, nor is any other name.
  EXPECT_EQ(find_followed("list", "func_shift"), nullptr);
  EXPECT_EQ(find_followed("math", "func_len"), nullptr);
}

// The host's lookups and the date cast's lengths are followed members of their
// own kinds, listed with their modules' functions.
TEST(FollowedNames, HostLookupsAndLengthsAreFollowedMembersOfTheirOwnKinds) {
  const FollowedMember* holidays = find_followed("calendar", "get_holidays");
  ASSERT_NE(holidays, nullptr);
  EXPECT_EQ(holidays->host, &followed::calendar_get_holidays);
  EXPECT_EQ(holidays->function, nullptr);
  const FollowedMember* registry = find_followed("interpreter", "get_functions");
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->host, &followed::interpreter_get_functions);
  const FollowedMember* length = find_followed("base", "DEFAULT_DATE_TIME_FORMAT_LEN");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length->length, &followed::date_time_format_len);
  EXPECT_EQ(followed_members("calendar"), std::vector<std::string_view>{"get_holidays"});
  EXPECT_EQ(followed_members("base"),
            (std::vector<std::string_view>{"DEFAULT_DATE_FORMAT_LEN", "DEFAULT_DATE_TIME_FORMAT_LEN"}));
  const std::vector<std::string_view> interpreter = followed_members("interpreter");
  EXPECT_NE(std::find(interpreter.begin(), interpreter.end(), "get_functions"), interpreter.end());
  EXPECT_NE(std::find(interpreter.begin(), interpreter.end(), "within_in"), interpreter.end());
}

TEST(FollowedNames, ABuiltinCallsTheReplacementUntilTheOwnFunctionIsBoundAgain) {
  std::atomic<int> calls = 0;
  {
    Bound bound(followed::list_len, answering(I(99), calls));
    EXPECT_EQ(call_builtin("count", {ints({1, 2})}).as_int(), 99);
    // `len` itself is the registry's, not the binding's.
    EXPECT_EQ(call_builtin("len", {ints({1, 2})}).as_int(), 2);
  }
  EXPECT_EQ(call_builtin("count", {ints({1, 2})}).as_int(), 2);
  EXPECT_EQ(calls, 1);
}

TEST(FollowedNames, TheMathBuiltinsCastThroughTheirModulesBinding) {
  std::atomic<int> calls = 0;
  Bound bound(followed::math_cast_float, answering(floats({10.0, 30.0}), calls));
  EXPECT_EQ(call_builtin("mean", {ints({1, 2, 3})}).as_float(), 20.0);
  // Two distinct values after the cast: the default, where the engine's cast gives 1.
  EXPECT_EQ(call_builtin("single_number", {ints({1, 1})}).as_float(), 0.0);
  EXPECT_EQ(call_builtin("sum", {ints({1, 2, 3})}).as_int(), 6);
  EXPECT_EQ(calls, 2);
}

// A call that read the replacement keeps it alive while another thread binds
// the engine's own function again.
TEST(FollowedNames, AReplacementOutlivesItsBindingForTheCallsUnderWay) {
  static std::atomic<int> calls = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        if (t == 0) {
          followed::list_len.replace(answering(I(7), calls));
          followed::list_len.replace(nullptr);
          continue;
        }
        const int64_t n = call_builtin("count", {ints({1, 2, 3})}).as_int();
        EXPECT_TRUE(n == 3 || n == 7);
      }
    });
  for (std::thread& t : threads) t.join();
}

// A namespace whose writes the host counts: a binding read after a write has
// the names read again first, and reads nothing while no write came.
TEST(FollowedNames, AReadAfterAWriteReadsTheModulesNamesAgainFirst) {
  static uint64_t writes = 5;
  static int reads = 0;
  static std::atomic<int> calls = 0;
  static Namespace names("counted");
  static FollowedName len(names);
  names.follow(&writes, [](Namespace& ns) -> uint64_t {
    ++reads;
    len.replace(writes % 2 ? answering(I(7), calls) : nullptr);
    EXPECT_EQ(&ns, &names);
    return writes;
  });
  EXPECT_EQ(len.replacement(), nullptr);
  EXPECT_FALSE(len.replaced());
  EXPECT_EQ(reads, 0);
  writes = 8;  // written, and the engine's own bound again
  EXPECT_FALSE(len.replaced());
  EXPECT_EQ(reads, 1);
  writes = 9;
  ASSERT_NE(len.replacement(), nullptr);
  EXPECT_TRUE(len.replaced());
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(find_namespace("string"), &followed::string_names);
  EXPECT_EQ(find_namespace("counted"), nullptr);
}

}  // namespace
}  // namespace expr::fn
