/*
 * Turns a big integer into a Value, held inline whenever it fits a long.
 */
#include "core/value.hpp"

#include <memory>

#include "core/bigint.hpp"

namespace expr {

Value Value::integer(const BigInt& i) {
  if (i.fits_slong_p()) return integer(static_cast<int64_t>(i.get_si()));
  Value v(Kind::BigInt);
  v.h_ = std::make_shared<const BigInt>(i);
  return v;
}

}  // namespace expr
