// The extension module `expression`. It only translates between Python objects
// and engine values; every rule of the engine lives in the C++ core.
#include <pybind11/pybind11.h>

namespace py = pybind11;

PYBIND11_MODULE(expression, m) {
  m.doc() = "Formula engine for financial data: evaluates formulas over named columns.";
}
