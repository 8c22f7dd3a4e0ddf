#include "core/text/text_answers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace expr {
namespace {

TextColumn code_points(const std::vector<Text>& texts) {
  TextColumnBuilder<char32_t> b;
  for (const Text& t : texts) b.add(t);
  return b.finish();
}

// Each kind of answer of a column of code points: a text read left whole, one
// written in the room asked for, a part of one given after a room was asked
// for (the room given back), None, a text copied; then, where a number comes
// last, all of them as values.
TEST(TextAnswers, AnswersAsCodePointsShareTheTextsRead) {
  const TextColumn in = code_points({U"ab\u20ac", U"x", U"\u0100\u0101", U"", U"q"});
  for (const bool number_last : {false, true}) {
    TextAnswers out = TextAnswers::code_points(5 + number_last, in);
    out.view(in[0]);
    const Text xy = U"XY\u20ac";
    std::copy(xy.begin(), xy.end(), out.wide_room(9));
    out.wrote_wide(xy.size());
    out.wide_room(6);
    out.view(in[2].substr(1));
    out.none();
    out.text(U"z\u20ac");
    if (number_last) {
      out.value(Value::integer(7));
      ASSERT_TRUE(out.values_mode());
      const std::vector<Value>& v = out.values();
      ASSERT_EQ(v.size(), 6U);
      EXPECT_EQ(v[0].as_text(), U"ab\u20ac");
      EXPECT_EQ(v[1].as_text(), xy);
      EXPECT_EQ(v[2].as_text(), U"\u0101");
      EXPECT_TRUE(v[3].is_none());
      EXPECT_EQ(v[4].as_text(), U"z\u20ac");
      EXPECT_EQ(v[5].as_int(), 7);
      continue;
    }
    const ArrayRef got = out.finish();
    ASSERT_EQ(got->size(), 5U);
    const TextColumn* texts = std::as_const(*got).objects.host_texts();
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ((*texts)[0].data(), in[0].data());  // shared, not copied
    EXPECT_EQ((*texts)[1], xy);
    EXPECT_EQ((*texts)[2].data(), in[2].data() + 1);
    EXPECT_TRUE(got->item(3).is_none());
    EXPECT_EQ((*texts)[4], U"z\u20ac");
  }
}

// A mixed column's wide texts are answered beside the one-byte answers: one
// left as it is shares the text read, one written stays wide even where each
// of its characters would fit in a byte.
TEST(TextAnswers, WideAnswersOfAMixedColumnKeepTheirForm) {
  auto bytes = std::make_shared<std::string>("abcd");
  auto chars = std::make_shared<std::vector<char32_t>>(std::vector<char32_t>{U'\u20ac', U'x', U'\u0101'});
  TextColumn::WideTexts wide;
  wide.places = {1, 2};
  wide.texts = {TextView(chars->data(), 2), TextView(chars->data() + 2, 1)};
  const TextColumn in =
      TextColumn::from_latin1(
          {Latin1View(bytes->data(), 2), Latin1View(), Latin1View(), Latin1View(bytes->data() + 2, 2)}, bytes)
          .with_wide(wide, chars);
  ASSERT_TRUE(in.mixed());
  TextAnswers out(4, &in);
  out.view((*in.mixed().narrow)[0]);
  out.view(in.mixed().wide->texts[0]);
  *out.wide_room(2) = U'\u00e9';
  out.wrote_wide(1);
  out.view((*in.mixed().narrow)[3].substr(1));
  const TextColumn got = out.texts();
  const TextColumn::Mixed mixed = got.mixed();
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed.wide->places, (ElementVector<size_t>{1, 2}));
  EXPECT_EQ(mixed.wide->texts[0].data(), chars->data());
  EXPECT_EQ(mixed.wide->texts[1], U"\u00e9");
  EXPECT_EQ((*mixed.narrow)[0].data(), bytes->data());
  EXPECT_EQ((*mixed.narrow)[3].data(), bytes->data() + 3);
  EXPECT_EQ(got[1], U"\u20acx");
}

}  // namespace
}  // namespace expr
