// Gathering the answers of an element-wise built-in into its answer column.
#include "functions/framework/answer_columns.hpp"

#include <variant>

#include "functions/framework/test_support.hpp"

namespace expr::fn {
namespace {

using namespace testing;

TEST(AnswerColumns, ResultsAreGatheredAsNumpyGathersThemInEveryLane) {
  // Each lane kept to the end, and ended midway by a result of another kind.
  const Value day = date(2024, 1, 31);
  const std::vector<std::vector<Value>> cases = {
      {I(1), I(2)},
      {I(1), N(), I(3)},
      {I(1), N(), S("x")},
      {I(1), F(0.5), N()},
      {npi(1), N()},
      {F(0.5), B(true)},
      {B(true), B(false), I(2)},
      {day, N(), day},
      {day, I(1)},
      {day, N(), S("x")},
      {S("a"), N(), S("\u20ac")},
      {S("a"), N(), I(1), S("b")},
      // Leading None, then each lane, then no lane, then nothing else.
      {N(), I(1), N()},
      {N(), N(), I(1), F(0.5)},
      {N(), S("a"), N()},
      {N(), S("a"), I(1)},
      {N(), day},
      {N(), day, S("x")},
      {N(), F(0.5), I(1)},
      {N(), N()},
      {N()},
  };
  for (const auto& results : cases) {
    const ArrayRef got = gather(results.size(), [&](size_t i) { return results[i]; });
    const Value expected = Value::array(array_from_values(results));
    EXPECT_TRUE(same(Value::array(got), expected)) << py_repr(Value::list(results));
    EXPECT_EQ(py_repr(Value::array(got)), py_repr(expected));
  }
}

// One answer of a text writer: one-byte text bytes written into a room, or a
// value as a body answers it.
using Written = std::variant<std::string, Value>;

Value as_value(const Written& w) {
  if (const Value* v = std::get_if<Value>(&w)) return *v;
  const std::string& bytes = std::get<std::string>(w);
  Text t(bytes.size(), U'\0');
  widen_latin1(bytes, t.data());
  return Value::str(std::move(t));
}

TEST(AnswerColumns, WrittenTextsAreGatheredAsNumpyGathersThem) {
  const Value wide = S("\u20acx");
  const std::vector<std::vector<Written>> cases = {
      {"2020-01-31", "", "caf\xe9"},
      {"ab", S("caf\u00e9"), "cd"},
      // None first, None midway, all None.
      {N(), "ab", "cd"},
      {"ab", N(), "cd"},
      {N(), N(), N()},
      // A text beyond Latin-1 midway, without and with None places.
      {"ab", wide, "cd"},
      {"ab", N(), wide, "cd"},
      {wide, N()},
      // A value of another kind midway, first or after None: values from there on.
      {"ab", I(7), "cd"},
      {"ab", N(), F(0.5), "cd", N()},
      {I(1), "ab"},
      {N(), N(), B(true)},
      {"ab", wide, I(7), N()},
      {},
  };
  for (const auto& answers : cases) {
    const ArrayRef got = gather_texts(answers.size(), [&](size_t i, TextAnswers& texts) {
      if (const Value* v = std::get_if<Value>(&answers[i])) return texts.value(*v);
      const std::string& bytes = std::get<std::string>(answers[i]);
      // A room larger than the answer, as a writer of a bounded answer asks.
      char* room = texts.room(bytes.size() + 3);
      std::copy(bytes.begin(), bytes.end(), room);
      texts.wrote(bytes.size());
    });
    std::vector<Value> values;
    for (const Written& w : answers) values.push_back(as_value(w));
    EXPECT_TRUE(same(Value::array(got), Value::array(array_from_values(values)))) << py_repr(Value::list(values));
  }
}

}  // namespace
}  // namespace expr::fn
