// A text built-in whose whole body hands its one argument to the text wrapper
// with one numpy char operation, none standing for missing elements.
#pragma once

#include "functions/declare.hpp"

namespace expr::fn::string {

template <Value (*Op)(const Value&)>
Member text_operation(const char* name, const char* param, const char* doc) {
  return builtin(name, {positional(param)}, doc,
                 [](const Value& value) { return string_vectorize(Op, Value(), value); });
}

}  // namespace expr::fn::string
