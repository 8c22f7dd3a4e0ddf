/*
 * Wraps a function so that every call is first checked and sorted out by the element-wise helpers,
 * then forwarded once as it stands or once per item.
 */
#include "functions/framework/vectorize.hpp"

#include <utility>

#include "functions/framework/element_wise.hpp"

namespace expr::fn {

FunctionRef vectorize(FunctionRef func) {
  Callable impl = [func](const Args& args, const Kwargs& kwargs) -> Value {
    const detail::WrapperCall c = detail::begin_vectorized_call(*func, args, kwargs);
    const Array* array = detail::items_to_map(c);
    if (!array) return call(*func, c.args, c.kwargs);
    const size_t n = array->length();
    // One copy serves all items: only slot 0 changes between calls.
    Args call_args = c.args;
    return Value::array(detail::map_items(*array, n, [&](const Value& item) {
      call_args[0] = item;
      return call(*func, call_args, c.kwargs);
    }));
  };
  return detail::make_wrapper(func, std::move(impl));
}

}  // namespace expr::fn
