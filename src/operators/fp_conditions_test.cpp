// The floating-point conditions of the arithmetic operators reach the hook
// (numpy's error state, in the module) and nothing else does.
#include "core/fp_conditions.hpp"
#include "core/array.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "operators/operators.hpp"

namespace expr::ops {
namespace {

// Checks which floating-point conditions the arithmetic operators pass to the installed hook, and
// how they act on its answer. The fixture lends its own vector to the hook through g_asked;
// recording_hook appends each mask it receives and returns the part of it that g_raising selects.
// Tests then compare the recorded list, or the thrown PyError, with what the operands should
// cause. The last test stands outside the fixture and runs with no hook.
std::vector<unsigned>* g_asked = nullptr;
unsigned g_raising = 0;

// The answer names the conditions to raise: with g_raising at 0 the hook only records and the
// operator carries on.
unsigned recording_hook(unsigned conditions, const char*) {
  g_asked->push_back(conditions);
  return conditions & g_raising;
}

// Installs the recording hook for one test and removes it after.
class FpConditions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the hook goes in, since recording_hook dereferences the pointer unchecked;
    // TearDown undoes the two in reverse order.
    g_asked = &asked;
    g_raising = 0;
    fp::set_hook(&recording_hook);
  }
  void TearDown() override {
    fp::set_hook(nullptr);
    g_asked = nullptr;
  }
  std::vector<unsigned> asked;
};

Value floats(std::vector<double> v) { return Value::array(Array::from_floats(v)); }

TEST_F(FpConditions, OrdinaryArithmeticAsksNothing) {
  op_add(floats({1.0, 2.0}), floats({3.0, 4.0}));
  op_mul(floats({1e300}), Value::real(10.0));
  op_div(Value::real(1.0), Value::real(4.0));
  op_mul(Value::real(1e308), Value::real(10.0));  // host floats: Python's rules, no condition of numpy's
  EXPECT_EQ(asked, std::vector<unsigned>{});
}

TEST_F(FpConditions, ConditionsOfNumpyKernelsAreReported) {
  op_mul(floats({1e308}), floats({10.0}));
  // Integers divide in the float loop, so 0/0 is a NaN there and is reported before the repair
  // turns it into 0.0.
  op_div(Value::integer(0), Value::integer(0));
  op_div(floats({1.0, 0.0}), Value::real(0.0));  // 1/0 is silenced; 0/0 is not
  op_sub(floats({std::numeric_limits<double>::infinity()}), floats({std::numeric_limits<double>::infinity()}));
  // One entry for each of the four calls, in call order.
  EXPECT_EQ(asked, (std::vector<unsigned>{fp::kOverflow, fp::kInvalid, fp::kInvalid, fp::kInvalid}));
}

TEST_F(FpConditions, DivisionByZeroAloneIsSilencedByTheOperators) {
  op_div(floats({1.0, -2.0}), Value::real(0.0));
  op_floor_div(floats({1.0}), Value::real(0.0));
  EXPECT_EQ(asked, std::vector<unsigned>{});
}

TEST_F(FpConditions, ARaisingConditionEndsTheCallWithNumpysMessage) {
  g_raising = fp::kAll;
  const struct {
    Value (*op)(const Value&, const Value&);
    Value a, b;
    const char* message;
  } cases[] = {
      {[](const Value& a, const Value& b) { return op_div(a, b); }, Value::integer(0), Value::integer(0),
       "invalid value encountered in divide"},
      {[](const Value& a, const Value& b) { return op_mul(a, b); }, floats({1e308}), floats({10.0}),
       "overflow encountered in multiply"},
      {[](const Value& a, const Value& b) { return op_mul(a, b); }, floats({1e-300}), floats({1e-300}),
       "underflow encountered in multiply"},
      {[](const Value& a, const Value& b) { return op_mod(a, b); }, floats({1.0}), Value::real(0.0),
       "invalid value encountered in remainder"},
  };
  for (const auto& c : cases) {
    try {
      c.op(c.a, c.b);
      // Reached only when the operator returned; the failure is non-fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "no error, expected: " << c.message;
    } catch (const PyError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::FloatingPointError);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(FpConditionsWithoutHook, ConditionsTakeTheirIeeeResults) {
  const Value r = op_mul(floats({1e308}), floats({10.0}));
  EXPECT_TRUE(std::isinf(r.as_array().floats[0]));
}

}  // namespace
}  // namespace expr::ops
