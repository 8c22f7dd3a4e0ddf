// numpy's floating-point conditions (division by zero, overflow, underflow,
// invalid operation) as the hardware reports them for one element-wise call.
//
// The core computes IEEE results and keeps no error state of its own: after an
// element-wise call whose kernel watches conditions (`fp_checked`), the ones
// that arose are handed to a hook, which the Python binding sets to follow the
// caller's numpy error state (`numpy.seterr`) as numpy's own functions do: it
// issues the warnings of the conditions set to warn, and those it answers as
// raising end the call with numpy's FloatingPointError. Nothing is asked when
// no condition arose, so the ordinary path costs two reads of the status flags.
#pragma once

#include <atomic>
#include <cfenv>

namespace expr::fp {

enum Condition : unsigned {
  kDivide = 1,
  kOverflow = 2,
  kUnderflow = 4,
  kInvalid = 8,
  kAll = kDivide | kOverflow | kUnderflow | kInvalid,
};

// Given the conditions that arose (a mask of Condition) in the element-wise
// function `ufunc`, handles those not to raise (a warning "<condition>
// encountered in <ufunc>" where the caller wants one, which may itself raise)
// and answers those that are to raise. May be called without the GIL.
using Hook = unsigned (*)(unsigned conditions, const char* ufunc);
void set_hook(Hook hook);
namespace detail {
inline std::atomic<Hook> installed_hook{nullptr};
}
inline Hook hook() { return detail::installed_hook.load(std::memory_order_relaxed); }

// The text numpy names the first of `conditions` by (in numpy's order):
// "divide by zero", "overflow", "underflow", "invalid value".
const char* condition_name(unsigned conditions) noexcept;

// Raises FloatingPointError for the first of `raising` in numpy's order
// (divide, overflow, underflow, invalid): "divide by zero encountered in log".
[[noreturn]] void raise_condition(unsigned raising, const char* ufunc);

// Conditions a kernel found by itself (not from the status flags): asks the
// hook, and raises as raise_condition does for those it answers.
void report(unsigned conditions, const char* ufunc);

// Watches one element-wise call: clears the flags when made; `check` hands
// the watched conditions that arose since to the hook. Only the four flags
// numpy reports are cleared, and only when one is set: reading the flags is
// cheap, while clearing them makes the C library store and reload the whole
// x87 environment, which cost a small array's arithmetic a tenth of its time;
// and after arithmetic the inexact flag, which nobody reads, is nearly always
// set.
class Watch {
 public:
  static constexpr int kFlags = FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID;

  explicit Watch(unsigned watched) : watched_(watched && hook() ? watched : 0) {
    if (watched_ && raised_flags()) std::feclearexcept(kFlags);
  }
  void check(const char* ufunc) const {
    if (!watched_) return;
    const int raised = raised_flags();
    if (raised) arose(raised, ufunc);
  }

 private:
  // fetestexcept(kFlags), read inline where the flags' places are known: on
  // x86-64 they are the same bits of the x87 status word and of MXCSR (the C
  // library reads both, as a library function may compute with either unit).
  static int raised_flags() noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
    unsigned short x87;
    unsigned sse;
    __asm__ volatile("fnstsw %0" : "=m"(x87)::"memory");
    __asm__ volatile("stmxcsr %0" : "=m"(sse)::"memory");
    return static_cast<int>(x87 | sse) & kFlags;
#else
    return std::fetestexcept(kFlags);
#endif
  }

  void arose(int raised, const char* ufunc) const;
  unsigned watched_;
};

// The conditions a kernel watches: its `fp_checked` member, none without one.
template <class K>
unsigned watched_by(const K& k) {
  if constexpr (requires { k.fp_checked; })
    return k.fp_checked;
  else
    return 0;
}

}  // namespace expr::fp
