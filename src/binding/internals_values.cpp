#include "binding/internals.hpp"

namespace expr::binding {

void bind_internals_values(pybind11::module_& /*m*/) {}

}  // namespace expr::binding
