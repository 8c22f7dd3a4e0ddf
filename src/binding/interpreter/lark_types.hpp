// Python-facing parse trees and parse errors: lark's own classes, derived, when
// lark can be imported, else the package's stand-ins shaped like them.
#pragma once

#include <pybind11/pybind11.h>

#include "engine/node.hpp"

namespace expr::binding {

namespace py = pybind11;

struct LarkTypes {
  py::handle tree;       // the class the engine builds its trees of
  py::handle tree_type;  // the class of every tree it reads: lark's `Tree` when lark is there
  py::handle token;
  py::handle lark_error;
  py::handle unexpected_input;
  py::handle parse_error;
  py::handle lex_error;
  py::handle unexpected_token;
  py::handle unexpected_characters;
  py::handle unexpected_eof;
  py::handle engine_error;  // makes a parse error of the engine's refusal
};

// The classes of tolvara.sdk.engines.expression._lark (valid for the life of the process).
const LarkTypes& lark_types();

// A parser token as a Python `Token`, with its position.
py::object token_object(const engine::Token& t);

// A parse tree as Python `Tree`s and `Token`s, every Tree appended to
// `preorder`, root first, when it is given.
py::object tree_object(const engine::Node& node, py::list* preorder = nullptr);

}  // namespace expr::binding
