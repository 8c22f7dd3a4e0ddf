// Pass-through markers, conditional choice and display formats.
#include "functions/framework/declare.hpp"
#include "functions/framework/loggers.hpp"
#include "functions/miscellaneous/families.hpp"
#include "platform/helpers/formatter.hpp"

namespace expr::fn::miscellaneous {

namespace {

// The value itself; these built-ins carry no documentation.
Member pass_through(std::string name) {
  return builtin(std::move(name), {positional("value")}, "", [](const Value& value) { return value; });
}

Member func_display() {
  return superseded(pass_through("func_display"), miscellaneous_log,
                    "Expression Engine 'display' is deprecated, just remove the function.");
}

// Pairs of condition and value, the last argument the default; with an even
// count the last condition has no pair and its value is the default.
Member func_conditional() {
  return builtin("func_conditional", {var_positional("args")},
                 "The value of the first true condition of condition, value pairs; else the last argument.",
                 [](const Args& args) -> Value {
                   if (args.empty()) index_error("pop from empty list");
                   const size_t pairs = (args.size() - 1) / 2;
                   for (size_t i = 0; i < pairs; ++i)
                     if (truth(args[2 * i])) return args[2 * i + 1];
                   return args.back();
                 });
}

Member func_to_format() {
  return vectorized("func_to_format", {positional("value"), positional("format")},
                    "The display text of a number under a format code.",
                    [](const Value& value, const Value& format) -> Value {
                      if (value.is_none()) return Value();
                      return Value::str(helpers::format_property(value, format));
                    });
}

}  // namespace

ModuleTable choice_members() {
  return {pass_through("func_global"), pass_through("func_first_day"), func_display(), func_conditional(),
          func_to_format()};
}

}  // namespace expr::fn::miscellaneous
