// The private submodule `expression._functions`: the built-ins and their
// modules, from which the package builds its function modules and registry.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "functions/framework/base.hpp"

namespace expr::binding {

void bind_functions(pybind11::module_& m);

// Reads again the members built-ins read of every function module whose
// globals took a write the engine did not follow as it happened (every write
// before Python 3.12, which has no dict watchers), and starts a new call for
// the holiday lookup a caller bound. A binding read does the same for its own
// module; this reads every module's, before a call's built-ins run.
void sync_namespaces();

// The engine's own function behind a function of the package's modules (the
// math module's `func_abs`), or null for any other object.
fn::FunctionRef own_function(pybind11::handle obj);

// `obj` as the engine calls a registry entry: the engine's own function where
// it is one, else a call of the Python object with the arguments as internal
// values (numpy arrays and scalars), whose result the engine takes back as it
// takes a built-in's. `name` names it in the engine.
fn::FunctionRef function_of(pybind11::handle obj, std::string name);

// The engine's empty report cell as one Python mapping for the life of the
// process: the miscellaneous module's ENGINES_EMPTY_CELL, which the built-ins
// answering the cell hand out itself.
pybind11::object empty_cell_object();

}  // namespace expr::binding
