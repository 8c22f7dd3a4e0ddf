/*
 * Runs the shared casts over tables of inputs and compares each answer with an expected value.
 * Tests that depend on logging open a ScopedCapture before casting, so that a date cast falling
 * back to its default must leave one warning and a successful one none. The date tests work
 * downwards: first the cast through both forms of its date-only flag, then the flag's truth value,
 * then the reader beneath the cast, on code points and finally on Latin-1 bytes.
 */
#include "core/bigint.hpp"
#include "functions/framework/test_support.hpp"

namespace expr::fn {
namespace {

using namespace testing;

TEST(CastNpArray, Values) {
  EXPECT_TRUE(same(cast_np_array(N()), floats({})));
  // Naming the vector type selects the argument-list overload, which must give the same empty
  // float array as None does through the other one.
  EXPECT_TRUE(same(cast_np_array(std::vector<Value>{}), floats({})));
  EXPECT_TRUE(same(cast_np_array(I(1)), ints({1})));
  EXPECT_TRUE(same(cast_np_array(S("batata")), texts({"batata"})));
  EXPECT_TRUE(same(cast_np_array(std::vector<Value>{I(1), I(2), I(3)}), ints({1, 2, 3})));
}

// Equal contents would not be enough here: the write through `r` must show in `a`, which proves
// that the cast shares the array's storage and does not copy it.
TEST(CastNpArray, AnArrayComesBackAsTheSameObject) {
  Value a = ints({1, 2, 3});
  Value r = cast_np_array(a);
  EXPECT_EQ(r.identity(), a.identity());
  r.as_array().ints[0] = 9;
  EXPECT_EQ(a.as_array().ints[0], 9);
}

// The default is used for None alone, and a None default comes back as None, not as the text
// "None".
TEST(CastString, Values) {
  EXPECT_TRUE(same(cast_string(N()), N()));
  EXPECT_TRUE(same(cast_string(N(), N()), N()));
  EXPECT_TRUE(same(cast_string(N(), S("batata")), S("batata")));
  EXPECT_TRUE(same(cast_string(I(1)), S("1")));
  EXPECT_TRUE(same(cast_string(F(3.14)), S("3.14")));
  EXPECT_TRUE(same(cast_string(S("batata")), S("batata")));
  EXPECT_TRUE(same(cast_string(Value::np_str(U"x")), S("x")));  // a host str, like str() gives
}

TEST(CastInt, Values) {
  struct Case {
    Value in, default_value, out;
  };
  // Floats are cut toward zero, so -10.5 gives -10 and not -11. A text must be a whole number,
  // blanks around it allowed, so "2.9" falls back although the float 2.7 converts. NaN, infinity,
  // a date and an array of two elements have no integer and give the default, while an array of
  // one element converts.
  const std::vector<Case> cases = {
      {S("1"), N(), I(1)},
      {S("3"), N(), I(3)},
      {S(" 7 "), N(), I(7)},
      {S("2.9"), N(), N()},
      {S("abc"), I(-1), I(-1)},
      {F(1.0), N(), I(1)},
      {F(10.5), N(), I(10)},
      {F(-10.5), N(), I(-10)},
      {F(6.1), N(), I(6)},
      {F(11.1), N(), I(11)},
      {npf(2.7), N(), I(2)},
      {B(true), N(), I(1)},
      {Value::np_bool(false), N(), I(0)},
      {npi(5), N(), I(5)},
      {F(kNan), I(0), I(0)},
      {F(kInf), N(), N()},
      {N(), N(), N()},
      {N(), I(4), I(4)},
      {date(2023, 1, 1), N(), N()},
      {ints({5}), N(), I(5)},
      {ints({5, 6}), N(), N()},
  };
  for (const auto& c : cases) EXPECT_TRUE(same(cast_int(c.in, c.default_value), c.out)) << py_repr(c.in);
}

// Both values exceed 64 bits, whose signed maximum is about 9.2e18, so the answers must be BigInt.
// The double 1e20 is exactly 10 to the 20th, which is why its digits can be compared exactly.
TEST(CastInt, LargeValuesStayExact) {
  const Value big = Value::integer(BigInt("123456789012345678901234567890"));
  const Value r = cast_int(big);
  ASSERT_TRUE(r.is(Kind::BigInt));
  EXPECT_EQ(r.as_big(), big.as_big());
  const Value from_float = cast_int(F(1e20));
  ASSERT_TRUE(from_float.is(Kind::BigInt));
  EXPECT_EQ(from_float.as_big(), BigInt("100000000000000000000"));
}

// `only_date` is kept as a plain bool so that the loop can hand it to either overload, as it is or
// wrapped in a Value.
struct DateCase {
  Value in;
  Value default_value;
  bool only_date;
  Value out;
  std::string warning;  // empty: nothing logged
};

// A text is tried only when its length fits: "2023-07-04" has 10 characters and matches neither 8
// nor 17, while "20231515" has the right length but no month 15. Both end in the same warning.
TEST(CastDate, ReadsCompactTextsAndDates) {
  const std::vector<DateCase> cases = {
      {S("20230704"), N(), false, date(2023, 7, 4), ""},
      {date(2023, 7, 4), N(), false, date(2023, 7, 4), ""},
      {datetime(2023, 7, 4, 1, 2, 3), N(), false, datetime(2023, 7, 4, 1, 2, 3), ""},
      {S("20230704 01:02:03"), N(), false, datetime(2023, 7, 4, 1, 2, 3), ""},
      {S("20230704 01:02:03"), N(), true, date(2023, 7, 4), ""},
      {datetime(2023, 7, 4, 1, 2, 3), N(), true, date(2023, 7, 4), ""},
      {S("20230704"), N(), true, date(2023, 7, 4), ""},
      {date(2023, 7, 4), N(), true, date(2023, 7, 4), ""},
      {Value::np_str(U"20230704"), N(), false, date(2023, 7, 4), ""},
      {N(), N(), false, N(),
       "Datetime to_date forced to default: None, <class 'NoneType'> -> None, <class 'NoneType'>"},
      {S("invalid"), N(), false, N(),
       "Datetime to_date forced to default: invalid, <class 'str'> -> None, <class 'NoneType'>"},
      {S("2023-07-04"), N(), false, N(),
       "Datetime to_date forced to default: 2023-07-04, <class 'str'> -> None, <class 'NoneType'>"},
      {S("20231515"), N(), false, N(),
       "Datetime to_date forced to default: 20231515, <class 'str'> -> None, <class 'NoneType'>"},
      {I(141212), N(), false, N(),
       "Datetime to_date forced to default: 141212, <class 'int'> -> None, <class 'NoneType'>"},
      {I(141212), I(1), false, I(1), "Datetime to_date forced to default: 141212, <class 'int'> -> 1, <class 'int'>"},
      {S("20230704 25:00:00"), N(), true, N(),
       "Datetime to_date forced to default: 20230704 25:00:00, <class 'str'> -> None, <class 'NoneType'>"},
  };
  // The flag given as a value (as formulas give it) answers the same.
  for (const Value& flag_form : {N(), B(true)}) {
    // `flag_form` is not the flag itself; it selects the overload. None runs the table through the
    // bool form, and true runs it through the Value form with the row's own `only_date`.
    for (const auto& c : cases) {
      SCOPED_TRACE(py_repr(c.in) + " flag as " + py_repr(flag_form));
      // A fresh capture for each row keeps the warnings of earlier rows out of the count.
      ScopedCapture capture;
      const Value out = flag_form.is_none() ? cast_date(c.in, c.default_value, c.only_date)
                                            : cast_date(c.in, c.default_value, B(c.only_date));
      EXPECT_TRUE(same(out, c.out));
      if (c.warning.empty()) {
        EXPECT_TRUE(capture.records().empty());
      } else {
        // Asserted, not expected, because the lines below read the first record.
        ASSERT_EQ(capture.records().size(), 1u);
        EXPECT_EQ(capture.records()[0].level, logging::Level::Warning);
        EXPECT_EQ(capture.records()[0].logger, "tolvara.sdk.engines.expression.functions.base");
        EXPECT_EQ(capture.records()[0].text, c.warning);
      }
    }
  }
}

// The Value overload first decides whether the flag matters, and only then asks its truth. Empty
// arrays count as false and a one-element array by its element, as the 1 and the empty array in
// the table show.
TEST(CastDate, TheFlagCountsByItsTruthWhereItDecides) {
  struct Case {
    Value in, flag, out;
    size_t warnings;
  };
  // An array of two elements has no truth value, so asking for it raises. It therefore reveals
  // whether the cast asked: a date-time text falls back with a warning, while "20230704" still
  // reads as a date.
  const Value two = ints({1, 2});
  const std::vector<Case> cases = {
      {S("20230704 01:02:03"), S("yes"), date(2023, 7, 4), 0},
      {S("20230704 01:02:03"), I(0), datetime(2023, 7, 4, 1, 2, 3), 0},
      {S("20230704 01:02:03"), ints({1}), date(2023, 7, 4), 0},
      {S("20230704 01:02:03"), floats({}), datetime(2023, 7, 4, 1, 2, 3), 0},
      // A flag without a truth value fails the cast where it decides ...
      {S("20230704 01:02:03"), two, N(), 1},
      {datetime(2023, 7, 4, 1, 2, 3), two, N(), 1},
      {date(2023, 7, 4), two, N(), 1},
      // ... and is never asked of a compact date or of a value that is no date.
      {S("20230704"), two, date(2023, 7, 4), 0},
      {S("20231515 01:02:03"), two, N(), 1},
      {I(5), two, N(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(py_repr(c.in) + " " + py_repr(c.flag));
    ScopedCapture capture;
    EXPECT_TRUE(same(cast_date(c.in, N(), c.flag), c.out));
    // The count also guards against double warnings: "20231515 01:02:03" is unreadable, so its
    // flag is never asked, and the ordinary fallback must warn just once.
    EXPECT_EQ(capture.records().size(), c.warnings);
  }
}

TEST(CastDate, ReadCompactIsTheCastWithoutItsFallback) {
  EXPECT_TRUE(same(read_compact(U"20240229"), date(2024, 2, 29)));
  EXPECT_TRUE(same(read_compact(U"20240229 23:59:59"), datetime(2024, 2, 29, 23, 59, 59)));
  EXPECT_TRUE(same(read_compact(U"20240229 23:59:59", true), date(2024, 2, 29)));
  // The capture covers the failing texts, where the full cast would warn; the bare reader must
  // return None silently.
  ScopedCapture capture;
  // The texts fail for different reasons: 2023 has no 29 February, the dashed text and the empty
  // one have the wrong length, hour 24 is out of range, and the last has 8 characters that are
  // digits but not ASCII ones.
  for (const char32_t* bad : {U"20230229", U"2024-02-29", U"", U"20240229 24:00:00", U"２０２４０２２９"})
    EXPECT_TRUE(same(read_compact(bad), N())) << text_to_utf8(bad);
  EXPECT_TRUE(capture.records().empty());
}

// A column kept as Latin-1 bytes is read without widening: every text below
// U+0100 must read from its bytes as from its code points, bytes above 0x7f
// (negative as chars) included.
TEST(CastDate, ReadCompactReadsLatin1BytesAsTheirCodePoints) {
  // Several texts with a character above 0x7f still have 8 or 17 characters, such as seven digits
  // and U+00E9, so they pass the length check and put that byte before the parser itself.
  const char32_t* const texts[] = {U"20240229",          U"20230229",          U"19000101",
                                   U"99991231",          U"00000101",          U"2024022\u00e9",
                                   U"\u00b220240229",    U"2024/229",          U"20240229 23:59:59",
                                   U"20240229 24:00:00", U"20240229T23:59:59", U"20240229 23:59:5\u00ff",
                                   U"20240229 23-59:59", U"2024022",           U"",
                                   U"20240229 ",         U"\u00bd0240229"};
  for (const char32_t* t : texts) {
    const TextView text(t);
    std::string bytes(text.size(), '\0');
    // Each code point here is below U+0100, so keeping its low byte loses nothing. This is one
    // byte per character and not UTF-8, which would change the length the reader goes by.
    for (size_t k = 0; k < text.size(); ++k) bytes[k] = static_cast<char>(text[k]);
    for (const bool only_date : {false, true}) {
      SCOPED_TRACE(text_to_utf8(Text(text)) + (only_date ? " only_date" : ""));
      // The code-point overload serves as the reference, so the texts need no expected values of
      // their own, readable or not.
      EXPECT_TRUE(same(read_compact(std::string_view(bytes), only_date), read_compact(text, only_date)));
    }
  }
  // Two readers that both returned None would agree above, so one byte text is also held to a
  // fixed answer.
  EXPECT_TRUE(same(read_compact(std::string_view("20240229 23:59:59")), datetime(2024, 2, 29, 23, 59, 59)));
}

}  // namespace
}  // namespace expr::fn
