// The value semantics of the expression language's operators.
//
// Host scalars follow the host language (exact integers of any size, bool as
// int, text concatenation and repetition, the host's TypeError texts); arrays and
// numpy scalars follow numpy 1.26 (promotion, broadcasting, int64 wrap-around,
// object arrays applying the host operator to each pair of elements). The
// division family always goes through numpy's functions and then repairs
// division by zero: a single result is a plain float, non-finite results 0.0.
//
// The evaluator owns operand order, the absence of short-circuit and the lazy
// conditional; these functions only combine values that are already evaluated.
#pragma once

#include <memory>

#include "core/value.hpp"

namespace expr::ops {

// The arithmetic operators take their operands by value: an array handed
// over (moved in) that nothing else holds may receive the result in place,
// as numpy reuses its temporaries.
Value op_add(Value a, Value b);
Value op_sub(Value a, Value b);
Value op_mul(Value a, Value b);
// numpy.true_divide / floor_divide / mod, each followed by the division-by-zero
// repair (`fix_div_by_zero`).
Value op_div(Value a, Value b);
Value op_floor_div(const Value& a, const Value& b);
Value op_mod(const Value& a, const Value& b);
Value op_neg(const Value& a);
Value op_pos(const Value& a);

Value op_eq(const Value& a, const Value& b);
Value op_ne(const Value& a, const Value& b);
Value op_le(const Value& a, const Value& b);
Value op_lt(const Value& a, const Value& b);
Value op_ge(const Value& a, const Value& b);
Value op_gt(const Value& a, const Value& b);

// `or` / `and`: numpy's element-wise logic when either side is an array,
// otherwise the host's, returning one of the operands itself.
Value op_or(const Value& left, const Value& right);
Value op_and(const Value& left, const Value& right);
// `not`: numpy's logical_not for an array, else the host boolean of !truth.
Value op_not(const Value& value);

// `in` / `not in` (see within.cpp for the rules).
Value op_in(const Value& left, const Value& right);
Value op_not_in(const Value& left, const Value& right);

// The right-hand side of `in` made ready once for many left-hand values (a
// built-in asking for each element of a column): `within(left)` answers what
// `op_in(left, right)` answers, without building the right's set again.
class InTarget {
 public:
  explicit InTarget(const Value& right);
  Value within(const Value& left, bool negate = false) const;

 private:
  struct Set;
  Value right_;
  std::shared_ptr<const Set> set_;  // null for a right-hand side that is no array
};

// The repair applied after every division: arrays get their non-finite
// elements set to 0.0 in place; anything else becomes a plain float, 0.0 when
// not finite.
Value fix_div_by_zero(Value result);

// The branch the conditional form takes: the host truth of the condition (an
// array of more than one element raises numpy's ValueError).
bool condition_holds(const Value& condition);

}  // namespace expr::ops
