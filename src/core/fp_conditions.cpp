/*
 * Turns raised status flags into a Condition mask, keeps the watched ones and asks the installed
 * hook about them; whatever mask the hook answers becomes a FloatingPointError.
 */
#include "core/fp_conditions.hpp"

#include <atomic>
#include <string>

#include "core/errors.hpp"

namespace expr::fp {

void set_hook(Hook hook) { detail::installed_hook.store(hook, std::memory_order_relaxed); }

const char* condition_name(unsigned condition) noexcept {
  // Invalid is the fallthrough, so a zero mask gets its text too; kOverflow | kInvalid (10) gives
  // "overflow".
  return (condition & kDivide)      ? "divide by zero"
         : (condition & kOverflow)  ? "overflow"
         : (condition & kUnderflow) ? "underflow"
                                    : "invalid value";
}

void raise_condition(unsigned raising, const char* ufunc) {
  raise(ErrorKind::FloatingPointError, std::string(condition_name(raising)) + " encountered in " + ufunc);
}

void report(unsigned conditions, const char* ufunc) {
  // Loaded once, so the null test and the call see the same pointer even if set_hook runs between
  // them.
  const Hook h = hook();
  if (!conditions || !h) return;
  if (const unsigned raising = h(conditions, ufunc)) raise_condition(raising, ufunc);
}

void Watch::arose(int raised, const char* ufunc) const {
  const unsigned c = ((raised & FE_DIVBYZERO) ? kDivide : 0u) | ((raised & FE_OVERFLOW) ? kOverflow : 0u) |
                     ((raised & FE_UNDERFLOW) ? kUnderflow : 0u) | ((raised & FE_INVALID) ? kInvalid : 0u);
  // Flags raised but not watched drop out here; if none remain, report returns without calling the
  // hook.
  report(c & watched_, ufunc);
}

}  // namespace expr::fp
