// numpy's element-wise math functions as kernels on the element-wise driver.
#include <cmath>

#include "core/ufunc.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::np {

namespace {

using ufunc::Operand;

// The loop of a float-only ufunc (fabs, exp, log ...): every numeric kind is
// computed in float64; texts and objects have no loop here.
DType float_loop(const char* name, const Operand& a) {
  switch (a.dtype) {
    case DType::Bool:
    case DType::Int64:
    case DType::Float64: return DType::Float64;
    default: ufunc::no_loop_unary(name, a.dtype);
  }
}

struct Fabs {
  const char* name = "fabs";
  DType loop(const Operand& a) const { return float_loop(name, a); }
  double operator()(double x) const { return std::fabs(x); }
};

}  // namespace

Value fabs(const Value& x) { return ufunc::unary(x, Fabs{}); }

}  // namespace expr::fn::np
