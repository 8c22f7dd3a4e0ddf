/*
 * Feeds hand-built values to `validate_internal_values`. Scalars and flat arrays must come through
 * without an exception, while lists, tuples, rows, nested arrays and 0-d arrays must raise. Where
 * a message is compared it is compared whole, including Python's way of writing the value and its
 * type.
 */
#include "engine/validator.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "core/array.hpp"

namespace expr::engine {
namespace {

TEST(ValidateInternalValues, ScalarsOfEveryKindPass) {
  const Value ok[] = {Value::none(), Value::boolean(true), Value::integer(3), Value::real(1.5), Value::str(U"a"),
                      Value::np_float(2.0), Value::date(*dt::make_date(2025, 7, 4)),
                      Value::datetime(*dt::make_datetime(2025, 7, 4, 12, 30)),
                      // A time of day is a valid result too (it leaves as "HH:MM:SS").
                      Value::time(dt::TimeOfDay{45'000 * dt::kMicrosPerSecond})};
  for (const Value& v : ok) EXPECT_NO_THROW(validate_internal_values(v));
}

TEST(ValidateInternalValues, ListsTuplesAndMappingsAreRefused) {
  const std::pair<Value, const char*> refused[] = {
      {Value::list({Value::integer(1), Value::integer(2)}),
       "Invalid type for scalar argument None, [1, 2], <class 'list'>"},
      {Value::tuple({Value::str(U"a")}), "Invalid type for scalar argument None, ('a',), <class 'tuple'>"},
  };
  for (const auto& [v, message] : refused) {
    try {
      validate_internal_values(v);
      ADD_FAILURE() << message << " passed";
    } catch (const PyError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::ValueError);
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST(ValidateInternalValues, ArraysOfScalarsPassAndRowsAreRefused) {
  EXPECT_NO_THROW(validate_internal_values(Value::array(Array::from_ints({1, 2}))));
  // Two dimensions pass here because the first axis has length 0, which leaves no row to refuse.
  EXPECT_NO_THROW(validate_internal_values(Value::array(Array::make(DType::Float64, {0, 3}))));

  // One row of one number is refused all the same, since the dimensions decide and not the number
  // of elements.
  auto matrix = Array::make(DType::Int64, {1, 1});
  matrix->ints[0] = 1;
  try {
    validate_internal_values(Value::array(matrix));
    FAIL() << "a two-dimensional result passed";
  } catch (const PyError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::ValueError);
    EXPECT_STREQ(e.what(), "Invalid type for vectorial argument None, [[1]], <class 'numpy.ndarray'>");
  }

  // One-dimensional, so it gets past the check of the shape; the scan of the items finds the array
  // in second place.
  const Value nested = Value::array(Array::from_objects({Value::integer(1), Value::array(Array::from_ints({2}))}));
  EXPECT_THROW(validate_internal_values(nested), PyError);

  // An empty shape makes a 0-d array, which raises TypeError before its items are looked at.
  try {
    validate_internal_values(Value::array(Array::make(DType::Float64, {})));
    FAIL() << "a 0-d result passed";
  } catch (const PyError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::TypeError);
  }
}

}  // namespace
}  // namespace expr::engine
