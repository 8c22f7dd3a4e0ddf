/*
 * Checks host-language behaviour of engine values, from text forms, truth, equality and hashes to
 * int and float conversion, and then how values are built into arrays and cast between element
 * types. Cases that must fail run through `error_of`, which turns a thrown PyError into its
 * message and, when asked, its kind, so both can be compared with the host's. The larger groups
 * are tables walked by a loop that resets the kind for each row, so a row can't pass on the kind
 * left by the one before. The tests share no state and can run in any order.
 */
#include "core/python_semantics.hpp"
#include "core/array_build.hpp"
#include "core/float_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/array_cast.hpp"
#include "core/bigint.hpp"
#include "core/text/text.hpp"

namespace expr {
namespace {

// Runs `f` and gives the message of the PyError it throws. Other exception types pass through and
// fail the test in gtest. When nothing is thrown `*kind` is left untouched and the text "(no
// error)" comes back, which matches no expected message.
template <typename F>
std::string error_of(F&& f, ErrorKind* kind = nullptr) {
  try {
    f();
  } catch (const PyError& e) {
    if (kind) *kind = e.kind();
    return e.what();
  }
  return "(no error)";
}

// The literal is read as UTF-8, so the two bytes "\xd9\xa3" make one character, not two.
Value text(const char* s) { return Value::str(utf8_to_text(s)); }

// Pins where the layout changes: 1e15 is still written out in full and 1e16 takes an exponent; at
// the small end 0.0001 stays plain and 1e-5 becomes "1e-05", its exponent padded to two digits.
TEST(FloatRepr, PythonLayout) {
  const struct {
    double f;
    const char* repr;
  } cases[] = {
      {2.0, "2.0"},
      {0.1, "0.1"},
      {-0.0, "-0.0"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {1e-5, "1e-05"},
      {0.0001, "0.0001"},
      {1.5e300, "1.5e+300"},
      {5e-324, "5e-324"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  // Comparing texts rather than doubles lets the table hold NaN, which equals nothing, and -0.0,
  // which would equal 0.0.
  for (const auto& c : cases) EXPECT_EQ(float_repr(c.f), c.repr) << c.repr;
}

TEST(PySemantics, CalendarValuesPrintCompactly) {
  const Value d = Value::date(*dt::make_date(2023, 7, 4));
  const Value t = Value::datetime(*dt::make_datetime(2023, 7, 4, 1, 2, 3));
  // 12 * 3600 + 30 * 60 is 45000 seconds after midnight, scaled to microseconds.
  const Value tod = Value::time(dt::TimeOfDay{(12 * 3600 + 30 * 60) * dt::kMicrosPerSecond});
  EXPECT_EQ(py_str(d), "20230704");
  EXPECT_EQ(py_str(t), "20230704 01:02:03");
  EXPECT_EQ(py_str(tod), "12:30:00");
  // The repr drops the zero seconds that str() prints as ":00".
  EXPECT_EQ(py_repr(tod), "datetime.time(12, 30)");
  EXPECT_EQ(py_type_str(d), "<class 'tolvara.core.datetime.Date'>");
  EXPECT_EQ(py_type_str(t), "<class 'tolvara.core.datetime.DateTime'>");
  EXPECT_EQ(py_type_str(tod), "<class 'datetime.time'>");
  EXPECT_TRUE(truth(d));
  // A date never equals the date-time of its midnight, as in the host.
  EXPECT_FALSE(py_equal(d, Value::datetime(dt::to_datetime(d.as_date()))));
  EXPECT_TRUE(py_equal(d, Value::date(*dt::make_date(2023, 7, 4))));
  // Two dates built separately must hash alike, or a dict or set would miss an equal key.
  EXPECT_EQ(py_hash(d), py_hash(Value::date(*dt::make_date(2023, 7, 4))));
}

TEST(PySemantics, TruthOfArrays) {
  EXPECT_FALSE(truth(Value::array(Array::from_ints({}))));
  // One element counts as itself, and NaN is true because it isn't zero.
  EXPECT_TRUE(truth(Value::array(Array::from_floats({std::nan("")}))));
  ErrorKind kind{};
  EXPECT_EQ(error_of(
                [] {
                  truth(Value::array(Array::from_ints({1, 2})));
                },
                &kind),
            "The truth value of an array with more than one element is ambiguous. Use a.any() or a.all()");
  EXPECT_EQ(kind, ErrorKind::ValueError);
}

TEST(PySemantics, BigIntegersPrintInFullUpToTheHostLimit) {
  EXPECT_EQ(py_str(Value::integer(BigInt("-123456789012345678901234567890"))), "-123456789012345678901234567890");
  // 4301 nines is one digit past the limit of 4300, the shortest number that must be refused.
  const Value huge = Value::integer(BigInt(std::string(4301, '9')));
  ErrorKind kind{};
  // Only part of the message is matched. If nothing were thrown, the search in "(no error)" would
  // give npos and fail here.
  EXPECT_NE(error_of([&] { py_str(huge); }, &kind).find("Exceeds the limit (4300 digits)"), std::string::npos);
  EXPECT_EQ(kind, ErrorKind::ValueError);
}

TEST(ArrayBuild, CalendarValuesMakeObjectArrays) {
  const Value d = Value::date(*dt::make_date(2025, 7, 4));
  auto a = array_from_values({d, Value::integer(1)});
  // A date and an integer share no numeric type, so the array holds the values themselves and the
  // first element is still a date.
  ASSERT_EQ(a->dtype(), DType::Object);
  EXPECT_EQ(a->objects[0].kind(), Kind::Date);
  EXPECT_EQ(py_str(Value::array(a)), "[20250704 1]");
}

TEST(ArrayBuild, ZeroDimensionalArraysCountAsScalars) {
  // An empty shape means no axes but still one element, hence the single 5 stored below.
  auto zero_d = Array::make(DType::Int64, {});
  zero_d->ints = {5};
  auto a = array_from_values({Value::array(zero_d), Value::integer(1)});
  // The result has one axis of two items; treating the 0-d array as a row would have made the
  // input ragged.
  EXPECT_EQ(a->shape(), (std::vector<int64_t>{2}));
  EXPECT_EQ(a->ints, (std::vector<int64_t>{5, 1}));
}

TEST(ArrayBuild, ArraysStackUpToNumpysDimensions) {
  auto m = Array::make(DType::Int64, {1, 2});
  m->ints = {1, 2};
  auto a = array_from_values({Value::array(m), Value::array(m)});
  // Two arrays of shape (1, 2) gain a leading axis for the list around them, giving (2, 1, 2),
  // with their elements laid end to end.
  EXPECT_EQ(a->shape(), (std::vector<int64_t>{2, 1, 2}));
  EXPECT_EQ(a->ints, (std::vector<int64_t>{1, 2, 1, 2}));
  // Every axis has length 1, so the array holds one element and only the number of axes can be
  // refused: the enclosing list adds one beyond the maximum.
  auto deepest = Array::make(DType::Int64, std::vector<int64_t>(Shape::kMaxDims, 1));
  ErrorKind kind{};
  EXPECT_EQ(error_of([&] { array_from_values({Value::array(deepest)}); }, &kind),
            "setting an array element with a sequence. The requested array would exceed the maximum number of "
            "dimension of 32.");
  EXPECT_EQ(kind, ErrorKind::ValueError);
}

TEST(ArrayCast, BigIntToDoubleRoundsToNearest) {
  EXPECT_EQ(bigint_to_double(BigInt("9007199254740993")), 9007199254740992.0);  // 2**53 + 1: tie to even
  // 2**53 + 3 is halfway between 2**53 + 2 and 2**53 + 4. Here the even neighbour is the upper
  // one, so simply dropping the low bits would fail.
  EXPECT_EQ(bigint_to_double(BigInt("9007199254740995")), 9007199254740996.0);
  // 2**64 + 2**11 + 1: above the halfway point only through its lowest bit.
  EXPECT_EQ(bigint_to_double(BigInt("18446744073709553665")), 18446744073709555712.0);
  // Doubles just above 2**64 lie 4096 apart, so 2**64 + 2048 is an exact tie and goes to the even
  // 2**64; the sign doesn't change the rounding.
  EXPECT_EQ(bigint_to_double(BigInt("-18446744073709553664")), -18446744073709551616.0);
  ErrorKind kind{};
  // 2**1024 is past the largest double and must raise rather than become infinity.
  EXPECT_EQ(error_of([] { bigint_to_double(BigInt(1) << 1024); }, &kind), "int too large to convert to float");
  EXPECT_EQ(kind, ErrorKind::OverflowError);
}

TEST(ArrayCast, AssignmentIntoInt64) {
  auto a = Array::from_ints({0});
  a->set_item(0, Value::real(-2.7));
  EXPECT_EQ(a->ints[0], -2);
  // Spaces around the number and an underscore between digits are accepted, as in Python's int().
  a->set_item(0, text(" 1_0 "));
  EXPECT_EQ(a->ints[0], 10);
  // 1e19 is finite but above the int64 maximum of about 9.22e18, so it reports a different error
  // from infinity. The text "1.5" is refused although the float 1.5 would be cut to 1.
  const struct {
    Value v;
    ErrorKind kind;
    const char* message;
  } errors[] = {
      {Value::real(std::nan("")), ErrorKind::ValueError, "cannot convert float NaN to integer"},
      {Value::real(INFINITY), ErrorKind::OverflowError, "cannot convert float infinity to integer"},
      {Value::real(1e19), ErrorKind::OverflowError, "Python int too large to convert to C long"},
      {Value::integer(BigInt(1) << 70), ErrorKind::OverflowError, "Python int too large to convert to C long"},
      {text("1.5"), ErrorKind::ValueError, "invalid literal for int() with base 10: '1.5'"},
      {Value::none(), ErrorKind::TypeError,
       "int() argument must be a string, a bytes-like object or a real number, not 'NoneType'"},
  };
  // The rows all write to the same element, which still holds 10 from the assignment above; the
  // check after the loop relies on that.
  for (const auto& e : errors) {
    ErrorKind kind{};
    EXPECT_EQ(error_of([&] { a->set_item(0, e.v); }, &kind), e.message);
    EXPECT_EQ(kind, e.kind) << e.message;
  }
  EXPECT_EQ(a->ints[0], 10);  // a refused value leaves the element as it was
}

TEST(ArrayCast, SequencesIntoTypedElements) {
  auto a = Array::from_floats({0.0});
  // A one-element array stands for its element, converted here from int 3 to 3.0.
  a->set_item(0, Value::array(Array::from_ints({3})));
  EXPECT_EQ(a->floats[0], 3.0);
  EXPECT_EQ(error_of([&] {
              a->set_item(0, Value::array(Array::from_ints({1, 2})));
            }),
            "setting an array element with a sequence.");
  auto o = Array::from_objects({Value()});
  const Value inner = Value::array(Array::from_ints({1, 2}));
  // An object element takes the array whole. The identity check shows that it is the same array,
  // not an equal copy.
  o->set_item(0, inner);
  EXPECT_EQ(o->objects[0].identity(), inner.identity());
}

TEST(ArrayCast, FloatToIntCastKeepsNumpysResultForNonFiniteValues) {
  // A whole-array cast doesn't raise as `set_item` does: 1.9 and -1.9 are cut toward zero, while
  // NaN, infinity and 1e300 all become the lowest int64.
  auto out = astype(*Array::from_floats({1.9, -1.9, std::nan(""), INFINITY, 1e300}), DType::Int64);
  const int64_t lowest = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(out->ints, (std::vector<int64_t>{1, -1, lowest, lowest, lowest}));
}

TEST(ArrayCast, ToObjectGivesHostScalars) {
  auto out = astype(*Array::from_floats({1.5}), DType::Object);
  // The element becomes the host's own float, not numpy's scalar kind.
  EXPECT_EQ(out->objects[0].kind(), Kind::Float);
  // Booleans turn into the words True and False, not the 1 and 0 they are built from.
  auto texts = astype(*Array::from_bools({1, 0}), DType::Str);
  EXPECT_EQ(text_to_utf8(texts->texts[0]), "True");
  EXPECT_EQ(text_to_utf8(texts->texts[1]), "False");
}

TEST(Hashing, EqualNumbersHashAlike) {
  const Value same[] = {Value::integer(1), Value::real(1.0),     Value::boolean(true),
                        Value::np_int(1),  Value::np_float(1.0), Value::np_bool(true)};
  // Each value meets every other in both orders, and itself, so a comparison that depends on which
  // kind stands on the left is caught.
  for (const Value& a : same) {
    for (const Value& b : same) {
      EXPECT_TRUE(py_equal(a, b));
      EXPECT_EQ(py_hash(a), py_hash(b));
    }
  }
  const Value big = Value::integer(BigInt(1) << 80);
  // 2**80 is a power of two, so the double holds it exactly and the two must be equal and hash
  // alike even though neither fits in int64.
  const Value big_f = Value::real(std::ldexp(1.0, 80));
  EXPECT_TRUE(py_equal(big, big_f));
  EXPECT_EQ(py_hash(big), py_hash(big_f));
  const Value nan = Value::real(std::nan(""));
  // The very same value is passed twice: equality must not take a shortcut through identity.
  EXPECT_FALSE(py_equal(nan, nan));
}

TEST(PythonSemantics, HostIntAndFloatOfOptions) {
  EXPECT_EQ(py_int(Value::real(2.7)).as_int(), 2);
  EXPECT_EQ(py_int(Value::real(-2.7)).as_int(), -2);
  EXPECT_EQ(py_int(text(" -3 ")).as_int(), -3);
  EXPECT_EQ(py_int(Value::boolean(true)).as_int(), 1);
  EXPECT_EQ(py_int(Value::array(Array::from_floats({4.9}))).as_int(), 4);
  // 1e20 doesn't fit in int64, so the result changes kind instead of overflowing. The double is
  // exactly 10**20, so the digits can be compared in full.
  EXPECT_TRUE(py_int(Value::real(1e20)).is(Kind::BigInt));
  EXPECT_EQ(py_int(Value::real(1e20)).as_big(), BigInt("100000000000000000000"));
  EXPECT_EQ(py_float(text("0.99")), 0.99);
  EXPECT_EQ(py_float(Value::integer(252)), 252.0);
  EXPECT_EQ(py_float(Value::np_bool(true)), 1.0);
  const struct {
    std::function<void()> f;
    ErrorKind kind;
    const char* message;
  } errors[] = {
      {[] { py_int(Value::real(std::nan(""))); }, ErrorKind::ValueError, "cannot convert float NaN to integer"},
      {[] { py_int(Value::real(-INFINITY)); }, ErrorKind::OverflowError, "cannot convert float infinity to integer"},
      {[] { py_int(text("invalid")); }, ErrorKind::ValueError, "invalid literal for int() with base 10: 'invalid'"},
      {[] { py_int(Value::none()); }, ErrorKind::TypeError,
       "int() argument must be a string, a bytes-like object or a real number, not 'NoneType'"},
      {[] { py_float(text("invalid")); }, ErrorKind::ValueError, "could not convert string to float: 'invalid'"},
      {[] { py_float(Value::none()); }, ErrorKind::TypeError,
       "float() argument must be a string or a real number, not 'NoneType'"},
      {[] {
         // Conversion looks at the number of elements first: two elements give a TypeError,
         // whatever they hold.
         py_float(Value::array(Array::from_floats({1.0, 2.0})));
       },
       ErrorKind::TypeError, "only length-1 arrays can be converted to Python scalars"},
  };
  for (const auto& e : errors) {
    ErrorKind kind{};
    EXPECT_EQ(error_of(e.f, &kind), e.message);
    EXPECT_EQ(kind, e.kind) << e.message;
  }
}

TEST(PyInt, ConvertsAsTheHostsIntDoes) {
  const struct {
    Value v;
    int64_t expected;
  } ok[] = {
      {Value::boolean(true), 1},
      {Value::np_bool(false), 0},
      {Value::np_int(-7), -7},
      {Value::real(2.9), 2},
      {Value::np_float(-2.9), -2},
      {text(" +3 "), 3},
      {text("1_000"), 1000},
      {text("\xd9\xa3"), 3},  // Arabic-Indic three
      {Value::array(Array::from_floats({4.5})), 4},
  };
  // A failing row names its input by its repr, which keeps the text '3' apart from the number 3.
  for (const auto& c : ok) EXPECT_EQ(py_int(c.v).as_int(), c.expected) << py_repr(c.v);
  EXPECT_EQ(py_int(Value::real(1e20)).as_big(), BigInt("100000000000000000000"));
  // The text "1.0" fails where the float 1.0 would convert, since int() reads only whole-number
  // literals from texts.
  const struct {
    Value v;
    ErrorKind kind;
    const char* message;
  } errors[] = {
      {Value::real(std::nan("")), ErrorKind::ValueError, "cannot convert float NaN to integer"},
      {Value::real(-INFINITY), ErrorKind::OverflowError, "cannot convert float infinity to integer"},
      {text("1.0"), ErrorKind::ValueError, "invalid literal for int() with base 10: '1.0'"},
      {Value::none(), ErrorKind::TypeError,
       "int() argument must be a string, a bytes-like object or a real number, not 'NoneType'"},
      {Value::list({}), ErrorKind::TypeError,
       "int() argument must be a string, a bytes-like object or a real number, not 'list'"},
      {Value::array(Array::from_ints({1, 2})), ErrorKind::TypeError,
       "only length-1 arrays can be converted to Python scalars"},
  };
  for (const auto& e : errors) {
    ErrorKind kind{};
    EXPECT_EQ(error_of([&] { py_int(e.v); }, &kind), e.message);
    EXPECT_EQ(kind, e.kind) << e.message;
  }
}

TEST(ArrayFromValues, HostListsInsideAreRows) {
  // A list and a tuple both count as rows, and the single 2.5 turns all four elements into floats.
  const ArrayRef a = array_from_values(
      {Value::list({Value::integer(1), Value::real(2.5)}), Value::tuple({Value::integer(3), Value::integer(4)})});
  EXPECT_EQ(a->dtype(), DType::Float64);
  EXPECT_EQ(a->shape(), Shape({2, 2}));
  EXPECT_EQ(a->floats, std::vector<double>({1.0, 2.5, 3.0, 4.0}));
  // A row beside a plain number has no rectangular shape. Any PyError will do here, as the message
  // isn't pinned.
  EXPECT_NE(error_of([] { array_from_values({Value::list({Value::integer(1)}), Value::integer(2)}); }), "(no error)");
}

}  // namespace
}  // namespace expr
