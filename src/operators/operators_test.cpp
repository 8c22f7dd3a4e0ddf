/*
 * Pins the operators' results against literal expected values: value, result kind or array dtype,
 * and for most errors the exact message. Operands are built through the value and array factories,
 * passed to the public functions and read back from the returned value, so a test sees storage
 * only where identity or in-place writing is its subject. The tests are independent of each other,
 * except that the interrupt test replaces a shared check and has to put the old one back before it
 * ends.
 */
#include "operators/operators.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/array.hpp"
#include "core/bigint.hpp"
#include "core/errors.hpp"
#include "core/interrupt.hpp"

namespace expr::ops {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Takes decimal digits because integers beyond 64 bits have no C++ literal. Some callers also pass
// numbers that would fit in int64.
Value big(const char* digits) { return Value::integer(BigInt(digits)); }

// Passes only when `f` throws a PyError with this kind and this exact text, trailing spaces
// included. An exception of another type is not caught here and fails the calling test.
template <class F>
void expect_error(F f, ErrorKind kind, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no error, expected: " << message;
  } catch (const PyError& e) {
    EXPECT_EQ(e.kind(), kind) << e.what();
    EXPECT_EQ(std::string(e.what()), message);
  }
}

// The last case shows why operands must not be turned into floats first. It divides 2**65 - 1 by
// 2**54 + 1; as doubles these become 2**65 and 2**54, giving 2048.0. The exact quotient lies just
// below the midpoint between 2048 and the double under it, so rounding once gives
// 2047.9999999999998.
TEST(HostDivision, IntegerQuotientsAreCorrectlyRounded) {
  struct Case {
    Value a, b;
    double expected;
  };
  // Values from the host: exact quotients rounded once, beyond 2**53 too.
  const Case cases[] = {
      {big("1152921504606846977"), Value::integer(3), 3.843071682022823e+17},
      {big("1000000000000000000000000000000"), Value::integer(7), 1.4285714285714285e+29},
      {big("-1180591620717411303424"), Value::integer(3), -3.935305402391371e+20},
      {big("36893488147419103231"), big("18014398509481985"), 2047.9999999999998},
  };
  for (const Case& c : cases) {
    // Huge integers take numpy's object loop, i.e. the host's division.
    const Value r = op_div(c.a, c.b);
    ASSERT_TRUE(r.is(Kind::Float));
    // Exact equality is needed: EXPECT_DOUBLE_EQ tolerates 4 units in the last place, and the
    // wrong answer 2048.0 is only one away.
    EXPECT_EQ(r.as_float(), c.expected);
  }
}

TEST(DivisionRepair, ScalarsBecomePlainFloatsAndNonFiniteZero) {
  EXPECT_EQ(fix_div_by_zero(Value::np_float(kNaN)).as_float(), 0.0);
  EXPECT_EQ(fix_div_by_zero(Value::np_float(-kInf)).as_float(), 0.0);
  // A finite integer needs no repair and still changes kind, from numpy int to plain float.
  const Value i = fix_div_by_zero(Value::np_int(7));
  EXPECT_TRUE(i.is(Kind::Float));
  EXPECT_EQ(i.as_float(), 7.0);
  // A huge exact quotient is converted rather than refused; beyond the float
  // range it is no division by zero to repair but a value float() refuses, in
  // a scalar and in an object array alike.
  EXPECT_EQ(op_floor_div(big("1180591620717411303424"), Value::integer(1)).as_float(), 1.1805916207174113e+21);
  // 400 nines, about 1e400, while the largest finite double is about 1.8e308.
  const Value huge = Value::integer(BigInt(std::string(400, '9')));
  // Only the second element is out of range, so one such element must refuse the whole array.
  const Value huge_array = Value::array(Array::from_objects({Value::integer(2), huge}));
  for (const Value& operand : {huge, huge_array}) {
    expect_error([&] { op_floor_div(operand, Value::integer(1)); }, ErrorKind::OverflowError,
                 "int too large to convert to float");
    // The divisor 10**401 exceeds the dividend, so the remainder is the dividend itself and is
    // still too large for a float.
    expect_error([&] { op_mod(operand, Value::integer(BigInt("1" + std::string(401, '0')))); },
                 ErrorKind::OverflowError, "int too large to convert to float");
  }
}

TEST(DivisionRepair, ArraysAreRepairedInPlaceKeepingTheirKind) {
  // The shared pointer is kept so that the test can look at the same array after the repair.
  auto objects = Array::from_objects({Value::real(kInf), Value::integer(3), Value::none(), Value::real(1.5)});
  const Value r = fix_div_by_zero(Value::array(objects));
  EXPECT_EQ(r.identity(), objects.get());
  EXPECT_TRUE(objects->objects[0].is(Kind::Float));
  EXPECT_EQ(objects->objects[0].as_float(), 0.0);
  // Unlike a lone scalar, an integer inside an object array is not turned into a float, and None
  // passes through untouched.
  EXPECT_TRUE(objects->objects[1].is(Kind::Int));
  EXPECT_TRUE(objects->objects[2].is_none());
  // 7 // 2 is 3, and 8 // 0 gives 0 without leaving int64, so the column does not become floats.
  const Value ints = op_floor_div(Value::array(Array::from_ints({7, 8})), Value::array(Array::from_ints({2, 0})));
  EXPECT_EQ(ints.as_array().dtype(), DType::Int64);
  EXPECT_EQ(ints.as_array().ints, (std::vector<int64_t>{3, 0}));
}

TEST(IntegerArrays, WrapAroundWithoutTrapping) {
  const int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  const Value a = Value::array(Array::from_ints({lo, hi, lo}));
  // lo - 1 wraps to hi, while hi - 1 stays in range.
  EXPECT_EQ(op_add(a, Value::integer(-1)).as_array().ints, (std::vector<int64_t>{hi, hi - 1, hi}));
  // lo * 2 is -2**64, which wraps to 0; hi * 2 is 2**64 - 2, which wraps to -2.
  EXPECT_EQ(op_mul(a, Value::integer(2)).as_array().ints, (std::vector<int64_t>{0, -2, 0}));
  // The negation of lo would be 2**63, one more than int64 holds, so lo maps to itself.
  EXPECT_EQ(op_neg(a).as_array().ints, (std::vector<int64_t>{lo, lo + 1, lo}));
  // lo / -1 overflows: it is undefined in C++ and raises a hardware trap on x86, so the division
  // loop must treat a divisor of -1 apart.
  EXPECT_EQ(op_floor_div(a, Value::integer(-1)).as_array().ints, (std::vector<int64_t>{lo, lo + 1, lo}));
  // The remainder needs the same care, since x86 computes it with the same trapping instruction
  // even though the answer is 0.
  EXPECT_EQ(op_mod(a, Value::integer(-1)).as_array().ints, (std::vector<int64_t>{0, 0, 0}));
  EXPECT_EQ(op_mod(a, Value::integer(0)).as_array().ints, (std::vector<int64_t>{0, 0, 0}));
  // A numpy scalar wraps as an array element does; the host integers below widen instead.
  EXPECT_EQ(op_sub(Value::np_int(lo), Value::np_int(1)).as_int(), hi);
  // Host integers never wrap.
  EXPECT_TRUE(op_sub(Value::integer(lo), Value::integer(1)).is(Kind::BigInt));
  EXPECT_TRUE(op_neg(Value::integer(lo)).is(Kind::BigInt));
}

TEST(TwoDimensional, BroadcastsRowsAgainstRows) {
  // Storage is flat and row by row, so the six numbers form the rows (1, 2, 3) and (4, 5, 6).
  auto m = Array::make(DType::Int64, {2, 3});
  m->ints = {1, 2, 3, 4, 5, 6};
  // The one-dimensional operand is reused for each row: 1 + 10 starts the first and 4 + 10 the
  // second.
  const Value r = op_add(Value::array(m), Value::array(Array::from_ints({10, 20, 30})));
  EXPECT_EQ(r.as_array().shape(), (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(r.as_array().ints, (std::vector<int64_t>{11, 22, 33, 14, 25, 36}));
  // Three columns cannot be matched with two. The expected message ends in a space, which is part
  // of the comparison.
  expect_error(
      [&] {
        op_lt(Value::array(m), Value::array(Array::from_ints({1, 2})));
      },
      ErrorKind::ValueError, "operands could not be broadcast together with shapes (2,3) (2,) ");
  // Rows are arrays: they cannot be members of a set.
  expect_error([&] { op_in(Value::integer(1), Value::array(m)); }, ErrorKind::TypeError,
               "unhashable type: 'numpy.ndarray'");
}

TEST(Comparison, NumbersCompareExactlyAcrossKinds) {
  // 2**53 + 1 has no double and would round to 2**53, so comparing after a conversion to float
  // would wrongly report equality.
  EXPECT_FALSE(op_eq(Value::integer((int64_t{1} << 53) + 1), Value::real(9007199254740992.0)).as_bool());
  EXPECT_TRUE(op_gt(Value::integer((int64_t{1} << 53) + 1), Value::real(9007199254740992.0)).as_bool());
  // 10**400 is beyond every finite double, so ordering it against a float must not depend on
  // converting it. It is still less than infinity.
  const Value googol4 = Value::integer(BigInt("1" + std::string(400, '0')));
  EXPECT_TRUE(op_lt(googol4, Value::real(kInf)).as_bool());
  EXPECT_TRUE(op_gt(googol4, Value::real(1e308)).as_bool());
  EXPECT_TRUE(op_eq(big("100000000000000000000"), Value::real(1e20)).as_bool());
  EXPECT_FALSE(op_le(Value::real(kNaN), Value::real(kNaN)).as_bool());
  // numpy compares its int64 with a float as float64, as numpy does.
  const Value np = op_eq(Value::np_int((int64_t{1} << 53) + 1), Value::real(9007199254740992.0));
  EXPECT_TRUE(np.is(Kind::NpBool));
  EXPECT_TRUE(np.as_bool());
}

TEST(Comparison, DatesCompareAsInstants) {
  // Ordinal 1 begins at instant 0, so midnight of ordinal 738000 is (738000 - 1) days in
  // microseconds.
  const Value d = Value::date(dt::Date{738000});
  const Value midnight = Value::datetime(dt::DateTime{(int64_t{738000} - 1) * dt::kMicrosPerDay});
  const Value later = Value::datetime(dt::DateTime{(int64_t{738000} - 1) * dt::kMicrosPerDay + 1});
  EXPECT_TRUE(op_eq(d, midnight).as_bool());
  EXPECT_TRUE(op_lt(d, later).as_bool());
  // A date never equals its bare ordinal. Equality across unrelated kinds answers false, while
  // ordering them raises.
  EXPECT_FALSE(op_eq(d, Value::integer(738000)).as_bool());
  expect_error([&] { op_lt(d, Value::integer(1)); }, ErrorKind::TypeError,
               "'<' not supported between instances of 'Date' and 'int'");
  // The date is found through a date-time at the same instant, past a None that must neither match
  // nor raise.
  EXPECT_TRUE(op_in(midnight, Value::array(Array::from_objects({Value::none(), d}))).as_bool());
}

TEST(Membership, EachKindOfValueIsItsOwnEqualityClass) {
  const Value when = Value::date(dt::Date{738000});
  const Value at_midnight = Value::datetime(dt::DateTime{(int64_t{738000} - 1) * dt::kMicrosPerDay});
  const Value noon = Value::time(dt::TimeOfDay{12 * 3600 * dt::kMicrosPerSecond});
  const Value opaque = Value::opaque(std::make_shared<OpaqueScalar>());
  const Value googol = Value::integer(BigInt("1" + std::string(100, '0')));
  // The column mixes kinds on purpose, so each probe below passes over elements of other classes.
  // It holds no zero, which is why False, equal to 0, is not a member.
  const Value right = Value::array(Array::from_objects({Value::none(), when, noon, opaque, googol, Value::real(2.5),
                                                        Value::str(U"x"), Value::integer(-7), Value::real(kNaN)}));
  struct Case {
    Value x;
    bool member;
  };
  const Case cases[] = {
      {Value::none(), true},
      {at_midnight, true},
      {Value::datetime(dt::DateTime{(int64_t{738000} - 1) * dt::kMicrosPerDay + 1}), false},
      {Value::integer(738000), false},
      {Value::time(dt::TimeOfDay{12 * 3600 * dt::kMicrosPerSecond}), true},
      {Value::time(dt::TimeOfDay{0}), false},
      {opaque, true},
      {Value::opaque(std::make_shared<OpaqueScalar>()), false},  // equal only to itself
      {Value::real(1e100), false},                               // not exactly 10**100
      {Value::integer(BigInt("1" + std::string(100, '0'))), true},
      {Value::np_float(2.5), true},
      {Value::np_str(U"x"), true},
      {Value::str(U"y"), false},
      {Value::real(-7.0), true},
      {Value::np_int(-7), true},
      {Value::real(kNaN), false},
      {Value::boolean(false), false},
  };
  // Each left-hand value is a scalar, so these questions are answered by the single pass in `scan`
  // and not by the prebuilt set. The kind is printed as a number to tell which case failed.
  for (const Case& c : cases) {
    EXPECT_EQ(op_in(c.x, right).as_bool(), c.member) << static_cast<int>(c.x.kind());
    EXPECT_EQ(op_not_in(c.x, right).as_bool(), !c.member) << static_cast<int>(c.x.kind());
  }
}

// A host's interrupt check that asks to stop at its third call.
struct StopAtThirdPoll {
  // Static because the check is installed as a plain function pointer and has no object to keep a
  // count in. It must be reset before each piece of work.
  static inline int polls = 0;
  static void check() {
    // Throws at the third call only. Work that swallowed the exception and went on would push the
    // count past 3.
    if (++polls == 3) throw std::runtime_error("stop");
  }
};

TEST(Interrupt, LongElementWiseWorkStopsBetweenBlocks) {
  // One block alone polls nothing, so the operands span eight to leave room for a third poll.
  const int64_t n = static_cast<int64_t>(interrupt::kBlock) * 8;
  const Value column = Value::array(Array::from_floats(std::vector<double>(static_cast<size_t>(n), 1.0)));
  const Value ints = Value::array(Array::from_ints(std::vector<int64_t>(static_cast<size_t>(n), 3)));
  // Each of the 8 rows is exactly one block long, so the polls have to come between rows and not
  // only inside a long one.
  auto grid = Array::make(DType::Float64, {8, n / 8});
  std::fill(grid->floats.begin(), grid->floats.end(), 1.0);
  const Value row = Value::array(Array::from_floats(std::vector<double>(static_cast<size_t>(n / 8), 2.0)));
  const Value small = Value::array(Array::from_floats(std::vector<double>(interrupt::kBlock, 1.0)));
  // `column` stays held here while the operators receive copies of the handle, so no result is
  // written into it and every entry reads the same elements.
  const std::function<Value()> long_work[] = {
      [&] { return op_add(column, column); },
      [&] { return op_mul(column, Value::real(2.0)); },
      [&] { return op_sub(Value::integer(1), column); },
      [&] { return op_neg(column); },
      [&] { return op_lt(Value::array(grid), row); },  // broadcast rows
      [&] { return op_in(column, column); },
      [&] { return op_in(ints, column); },
  };
  // `set_check` hands back the check it replaces. The assertions that follow are EXPECT, not
  // ASSERT, because an early return would skip the restoring call and leave the throwing check
  // installed for later tests.
  const interrupt::Check previous = interrupt::set_check(&StopAtThirdPoll::check);
  for (const auto& work : long_work) {
    StopAtThirdPoll::polls = 0;
    EXPECT_THROW(work(), std::runtime_error);
    // Exactly three shows that the exception ended the work at once, with no further poll.
    EXPECT_EQ(StopAtThirdPoll::polls, 3);
  }
  // One block is never interrupted: it asks nothing.
  StopAtThirdPoll::polls = 0;
  // `small` holds exactly one full block, the longest length that must not poll.
  op_add(small, small);
  op_in(small, small);
  EXPECT_EQ(StopAtThirdPoll::polls, 0);
  interrupt::set_check(previous);
}

TEST(Membership, ZeroDimensionalArraysAreNotIterable) {
  // An empty shape makes a 0-d array, which holds one element but has no axis to walk.
  auto zero = Array::make(DType::Int64, {});
  expect_error([&] { op_in(Value::integer(1), Value::array(zero)); }, ErrorKind::TypeError,
               "iteration over a 0-d array");
  // On the left side the dimension has to be checked before the length is used to size the
  // answers.
  expect_error([&] { op_in(Value::array(zero), Value::array(Array::from_ints({1}))); }, ErrorKind::TypeError,
               "iteration over a 0-d array");
}

TEST(Membership, EmptyLeftArrayAsksNothing) {
  // None is not iterable and would raise if a single element were looked up in it; an empty left
  // side returns before that question is put.
  const Value r = op_not_in(Value::array(Array::from_floats({})), Value::none());
  EXPECT_EQ(r.as_array().dtype(), DType::Float64);
  EXPECT_EQ(r.as_array().size(), 0u);
}

TEST(Conditional, ChoosesByTruth) {
  // NaN is not zero, so it counts as true.
  EXPECT_TRUE(condition_holds(Value::real(kNaN)));
  EXPECT_FALSE(condition_holds(Value::str(Text())));
  EXPECT_TRUE(condition_holds(Value::array(Array::from_bools({1}))));
  // Two elements are refused even though both are true: the length decides, not the contents.
  EXPECT_THROW(condition_holds(Value::array(Array::from_bools({1, 1}))), PyError);
}

}  // namespace
}  // namespace expr::ops

namespace expr::ops {
namespace {

TEST(HostIntegersBeyondInt64, FollowNumpysUnsignedAndObjectRoutes) {
  // 2**63 is one more than the largest int64.
  const Value two63 = big("9223372036854775808");
  const Value ints = Value::array(Array::from_ints({1}));
  const Value r = op_add(ints, two63);  // uint64 meets int64 in float64
  EXPECT_EQ(r.as_array().dtype(), DType::Float64);
  // The exact sum 2**63 + 1 has no double, since neighbours there are 2048 apart, so it rounds
  // back to 2**63.
  EXPECT_EQ(r.as_array().floats[0], 9223372036854775808.0);
  // Beyond uint64 numpy takes the object loop: exact host integers.
  const Value o = op_add(ints, big("18446744073709551617"));
  EXPECT_EQ(o.as_array().dtype(), DType::Object);
  EXPECT_EQ(o.as_array().objects[0].as_big(), BigInt("18446744073709551618"));
  // Against int64 the unsigned value is a float64 (so the remainder of an odd
  // number beyond 2**53 is lost, as in numpy); two of them stay exact.
  EXPECT_EQ(op_mod(big("9223372036854775809"), Value::integer(2)).as_float(), 0.0);
  // Had both operands gone through float64 they would each be 2**63 and the remainder 0. Kept as
  // integers, the smaller dividend is its own remainder and is rounded to a float only at the end.
  EXPECT_EQ(op_mod(big("9223372036854775809"), big("9223372036854775810")).as_float(), 9223372036854775809.0);
  // Against booleans (numpy: uint64) a zero divisor is repaired, never raised.
  EXPECT_EQ(op_floor_div(two63, Value::boolean(false)).as_float(), 0.0);
  EXPECT_EQ(op_add(Value::array(Array::from_bools({1})), two63).as_array().dtype(), DType::Float64);
}

}  // namespace
}  // namespace expr::ops

namespace expr::ops {
namespace {

// An array handed over by value that nothing else holds takes the result in
// place; an array anyone still holds, a caller's lent block, or a view keeps
// its elements.
TEST(ArithmeticTemporaries, OnlyAnArrayNobodyElseHoldsTakesTheResult) {
  // Each call returns a fresh array with no other holder, so passing the result straight to an
  // operator qualifies it for reuse.
  const auto floats = [](std::initializer_list<double> v) { return Value::array(Array::from_floats(FloatVector(v))); };
  Value temporary = floats({1.0, 2.0, 3.0});
  // The address is taken before the move, so that the result's array can be compared with it.
  const Array* block = &temporary.as_array();
  // The move matters: passing `temporary` as a copy would leave a second holder and force a new
  // array.
  const Value sum = op_add(std::move(temporary), floats({10.0, 20.0, 30.0}));
  EXPECT_EQ(&sum.as_array(), block);
  EXPECT_EQ(std::as_const(sum.as_array()).floats, (std::vector<double>{11.0, 22.0, 33.0}));
  // The right operand and a scalar on either side.
  const Value quotient = op_div(Value::real(1.0), floats({2.0, 4.0}));
  EXPECT_EQ(std::as_const(quotient.as_array()).floats, (std::vector<double>{0.5, 0.25}));

  const Value kept = floats({1.0, 2.0});
  // `kept` still holds the array during the call, so the product must go elsewhere.
  const Value product = op_mul(kept, Value::real(3.0));
  EXPECT_NE(&product.as_array(), &kept.as_array());
  EXPECT_EQ(std::as_const(kept.as_array()).floats, (std::vector<double>{1.0, 2.0}));

  std::vector<double> lender = {4.0, 5.0};
  Value lent = Value::array(Array::from_lent_floats(lender.data(), {2}, std::make_shared<int>(0)));
  // After the move no other value holds this array, yet its elements belong to `lender`. Being the
  // only holder is therefore not enough to allow writing.
  const Value difference = op_sub(std::move(lent), Value::real(1.0));
  EXPECT_EQ(std::as_const(difference.as_array()).floats, (std::vector<double>{3.0, 4.0}));
  EXPECT_EQ(lender, (std::vector<double>{4.0, 5.0}));

  const ArrayRef base = Array::from_floats(FloatVector{1.0, 2.0, 3.0, 4.0});
  // The view covers elements 0 and 2 of `base`, the values 1.0 and 3.0.
  Value view = Value::array(Array::view(base, 0, 2, 2));
  const Value doubled = op_mul(std::move(view), Value::real(2.0));
  EXPECT_EQ(std::as_const(doubled.as_array()).floats, (std::vector<double>{2.0, 6.0}));
  // Writing through the view would have left {2.0, 2.0, 6.0, 4.0} here.
  EXPECT_EQ(std::as_const(*base).floats, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

}  // namespace
}  // namespace expr::ops
