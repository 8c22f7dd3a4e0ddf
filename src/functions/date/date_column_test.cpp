// The date module's shared business-day helpers, and the bulk path over text
// arrays against the element-by-element path it stands in for.
#include "functions/date/date_column.hpp"
#include "functions/date/calendars.hpp"

#include <gtest/gtest.h>

#include "functions/framework/test_support.hpp"

namespace expr::fn::date {
namespace {

using namespace expr::fn::testing;

TEST(DateBusinessDays, DateColumnReadsWhatTheCastReads) {
  struct Row {
    std::string text;
    std::optional<dt::Date> expected;
  };
  // Each unreadable row fails for its own reason: 2023 has no 29 February, dashes are not the
  // compact form, hour 24 is out of range, and the empty text holds no date. The row at 23:59:59
  // expects the bare day because the column is read with `only_date`.
  const std::vector<Row> rows = {
      {"20240229", dt::make_date(2024, 2, 29)},
      {"20241231 23:59:59", dt::make_date(2024, 12, 31)},
      {"20230229", std::nullopt},
      {"2024-02-29", std::nullopt},
      {"20241231 24:00:00", std::nullopt},
      {"", std::nullopt},
  };
  std::vector<std::string> column;
  for (const Row& r : rows) column.push_back(r.text);
  const Value array = texts(column);
  const DateColumn dates(array.as_array(), true);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(dates.date(i), r.expected) << r.text;
    // The cast is compared only on whether it gives a date; the date itself is checked on the
    // column's side, against the expected value.
    const Value cast = cast_date(S(r.text), Value(), true);
    EXPECT_EQ(cast.is_none(), !r.expected.has_value()) << r.text;
  }
}

// Every form the binding gives a date column reads the same dates, and leaves
// None places and unreadable texts to the cast with the element as it is held.
TEST(DateBusinessDays, DateColumnReadsEveryForm) {
  // Position 1 means something different in each form: here "None" is an ordinary text that does
  // not read as a date, while the other forms hold a real None or a blank ordinal there.
  const std::vector<std::string> written = {"20240229", "None", "2024-13-45", "20241231 23:59:59"};
  const Value text_array = texts(written);
  TextColumnBuilder<char32_t> host(written.size());
  for (const std::string& t : written) host.add(utf8_to_text(t));
  // The mask, not the text beneath it, makes position 1 a None place. That is why `element(1)`
  // must be none further down although the builder was given the four letters.
  const ArrayRef host_texts = Array::from_host_texts(host.finish(), BoolVector{0, 1, 0, 0});
  // The expectations need ordinal 0 to read as no date, so positions 1 and 2 are both blank in
  // this form.
  const ArrayRef ordinals = Array::from_date_ordinals(
      ObjectColumn::Ordinals{dt::make_date(2024, 2, 29)->ordinal, 0, 0, dt::make_date(2024, 12, 31)->ordinal});
  // The objects reach the branches that text and ordinal storage skip: a date is passed through, a
  // date-time is cut to its day, and the integer 7 is left to the cast.
  const Value generic = objects({testing::date(2024, 2, 29), N(), I(7), datetime(2024, 12, 31, 23, 59, 59)});
  for (const Array* array : {&text_array.as_array(), host_texts.get(), ordinals.get(), &generic.as_array()}) {
    const DateColumn dates(*array, true);
    ASSERT_EQ(dates.size(), 4u);
    EXPECT_EQ(dates.date(0), dt::make_date(2024, 2, 29));
    EXPECT_EQ(dates.date(1), std::nullopt);
    EXPECT_EQ(dates.date(2), std::nullopt);
    EXPECT_EQ(dates.date(3), dt::make_date(2024, 12, 31));
    // Position 2 holds a bad text, a blank ordinal or the integer 7 depending on the form, so it
    // is compared with the array's own item and not with one fixed value.
    EXPECT_EQ(py_repr(dates.element(2)), py_repr(array->item(2)));
  }
  EXPECT_TRUE(DateColumn(*host_texts, true).element(1).is_none());
  // Without the flag a date-time stays one.
  EXPECT_TRUE(DateColumn(text_array.as_array(), false).read(3).is(Kind::DateTime));
}

TEST(DateBusinessDays, ArgumentsOfTheDateLayer) {
  // The ending stays "th" for 2 and 21 alike, and the leading space belongs to the text; both are
  // part of the expected wording.
  EXPECT_EQ(text_to_utf8(relative_day_text(true, 2)), " bizday after 2th day");
  EXPECT_EQ(text_to_utf8(relative_day_text(false, 21)), " bizday before 21th day");
  EXPECT_EQ(periodicity_of(S("B")), dt::Periodicity::BusinessDay);
  const std::string invalid = "Invalid periodicity. Please choose one of the following: D, B, W, M, Y.";
  // Codes are case-sensitive, so "b" is refused although "B" is accepted. None and an integer fail
  // with the same message.
  for (const Value& v : {S("b"), N(), I(1)}) expect_error([&] { periodicity_of(v); }, ErrorKind::ValueError, invalid);
  // None is a valid argument meaning no holidays, unlike an unknown name, which raises an error.
  EXPECT_EQ(calendar_of(N()), dt::no_calendar());
  EXPECT_EQ(calendar_of(S("BR"))->name(), "BR");
  expect_error([] { calendar_of(S("XX")); }, ErrorKind::ValueError,
               "Unknown holiday calendar: XX (known calendars: ANBIMA, BR)");
  expect_error([] { calendar_of(I(3)); }, ErrorKind::ValueError,
               "Unknown holiday calendar: 3 (known calendars: ANBIMA, BR)");
}

// A text array answers as the object array of the same elements does, with the
// same warnings in the same order.
TEST(DateBusinessDays, BulkPathMatchesElementByElement) {
  // The list mixes two unreadable texts, a Saturday (20241116), a text with a time, a leap day and
  // 20250101, a Wednesday that only a holiday calendar can turn into a non-business day. Running
  // with None and with ANBIMA therefore exercises both cases.
  const std::vector<std::string> days = {"20241119", "bad",      "20241116", "20241231 10:00:00",
                                         "20231515", "20250101", "20240229"};
  std::vector<Value> elements;
  for (const auto& t : days) elements.push_back(Value::np_str(utf8_to_text(t)));
  for (const char* name : {"next_bizday", "previous_bizday", "is_bday"}) {
    for (const Value& calendar : {N(), S("ANBIMA")}) {
      ScopedCapture bulk_log;
      const Value bulk = call_builtin(name, {texts(days), calendar});
      // The records are copied before the second capture and call begin, so nothing logged later
      // can alter what is compared.
      const auto bulk_records = bulk_log.records();
      ScopedCapture each_log;
      const Value each = call_builtin(name, {objects(elements), calendar});
      EXPECT_EQ(py_repr(bulk), py_repr(each)) << name;
      // The sizes must match before the loop indexes both lists with one counter, hence an
      // assertion that stops the test.
      ASSERT_EQ(bulk_records.size(), each_log.records().size()) << name;
      for (size_t i = 0; i < bulk_records.size(); ++i) EXPECT_EQ(bulk_records[i].text, each_log.records()[i].text);
    }
  }
}

// The pairs cover a range ending on a Sunday, a bad start, a bad end, and an end earlier than its
// start whose start also carries a time. Only results are compared here, not warnings.
TEST(DateBusinessDays, DifferencesOfTextArraysMatchElementByElement) {
  const std::vector<std::string> starts = {"20230614", "x", "20230610", "20241231 10:00:00"};
  const std::vector<std::string> ends = {"20230618", "20230618", "bad", "20230101"};
  std::vector<Value> start_elements, end_elements;
  for (const auto& t : starts) start_elements.push_back(Value::np_str(utf8_to_text(t)));
  for (const auto& t : ends) end_elements.push_back(Value::np_str(utf8_to_text(t)));
  for (const char* unit : {"D", "B", "W", "M", "Y"}) {
    const Value bulk = call_builtin("dates_diff", {texts(starts), texts(ends), S(unit), S("BR")});
    const Value each = call_builtin("dates_diff", {objects(start_elements), objects(end_elements), S(unit), S("BR")});
    EXPECT_EQ(py_repr(bulk), py_repr(each)) << unit;
  }
}

}  // namespace
}  // namespace expr::fn::date
