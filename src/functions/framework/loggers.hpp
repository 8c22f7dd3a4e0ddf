// One logger per reporting module, named by the module's dotted name as the
// platform's logging shows it. Built-ins report through their own module's
// logger; the framework's casts through the base one.
#pragma once

#include "platform/log.hpp"

namespace expr::fn {

#define EXPR_MODULE_LOGGER(function, dotted)     \
  inline const logging::Logger& function() {     \
    static const logging::Logger logger(dotted); \
    return logger;                               \
  }

EXPR_MODULE_LOGGER(base_log, "tolvara.sdk.engines.expression.functions.base")
EXPR_MODULE_LOGGER(date_log, "tolvara.sdk.engines.expression.functions.date")
EXPR_MODULE_LOGGER(math_log, "tolvara.sdk.engines.expression.functions.math")
EXPR_MODULE_LOGGER(miscellaneous_log, "tolvara.sdk.engines.expression.functions.miscellaneous")
EXPR_MODULE_LOGGER(string_log, "tolvara.sdk.engines.expression.functions.string")

#undef EXPR_MODULE_LOGGER

}  // namespace expr::fn
