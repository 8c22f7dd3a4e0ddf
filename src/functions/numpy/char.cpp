// numpy's char module: Python's str methods over every element of a text array.
#include <memory>

#include "core/pystr.hpp"
#include "core/ufunc.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::np {

namespace {

using ufunc::Operand;

DType text_loop(const Operand& a) {
  if (a.dtype != DType::Str) type_error("string operation on non-string array");
  return DType::Str;
}

// A kernel applying one str method to each text.
struct StrMethod {
  Text (*method)(const Text&);
  const char* name = "char";
  DType loop(const Operand& a) const { return text_loop(a); }
  TextRef operator()(const Text& s) const { return std::make_shared<const Text>(method(s)); }
};

}  // namespace

Value char_upper(const Value& x) { return ufunc::unary(x, StrMethod{pystr::upper}); }

}  // namespace expr::fn::np
