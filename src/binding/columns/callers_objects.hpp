// The caller's own objects during a direct call of a built-in or an
// evaluation over the caller's variables (`evaluate_expression`, `Eval`).
//
// Built-ins take the caller's objects as they are: a list stays a list, and an
// object of a kind the engine has none for is carried along as itself. What
// comes back unchanged (`global` of a list, `conditional` choosing an array, a
// variable's value) leaves as the very object that came in, and an array of
// the caller's that a built-in wrote into (map, conditional_display) holds the
// new elements afterwards, as numpy's own writes would leave it. `solve`
// converts its values as copies and never meets this.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <pybind11/pybind11.h>

#include "core/value.hpp"

namespace expr::binding {

namespace py = pybind11;

// Lets a built-in that writes into an array hand the write of a caller's own
// array to numpy (`CallersObjects::assign`); called once when the module loads.
void install_host_item_assignment();

class CallersObjects {
 public:
  // Made and dropped on the thread of the call, with the GIL held; the
  // innermost one of a thread is the one the conversions consult.
  CallersObjects();
  ~CallersObjects();
  CallersObjects(const CallersObjects&) = delete;
  CallersObjects& operator=(const CallersObjects&) = delete;

  // The one of this thread, or null outside of such a call.
  static CallersObjects* current() noexcept;

  // A caller's object as the value a built-in takes (lists and tuples stay
  // sequences), remembered as an argument: the value, and an equal scalar
  // that comes back as the call's result, leave as this object.
  Value argument(py::handle obj);
  // `obj` was converted into `v`, a value that lives on the heap (an array, a
  // list, a tuple, a mapping, a big int, a numpy text): that value leaves as
  // `obj`.
  void remember(py::handle obj, const Value& v);
  // The caller's object that `v` is, written back first should it be an array
  // a built-in changed; null when `v` is none of them.
  PyObject* object_of(const Value& v);
  // The value of the call as it leaves: the caller's object where it is one.
  // Arrays of the caller that a built-in changed are written back first.
  py::object result(const Value& v);
  // After a failure: the writes made before it reach the caller's arrays all
  // the same (a failure to write back leaves the first error standing).
  void after_failure() noexcept;
  // numpy's own arr[index] = value when `arr` is a caller's array, which then
  // reads as its new elements for the rest of the call; false for any other.
  bool assign(const Value& arr, const Value& index, const Value& value);

 private:
  struct Kept {
    py::object object;
    Value value;
    uint64_t writes_seen;  // the built-ins' writes counted when the object was last looked at
  };
  // The caller's own object where `v` is one of the arguments, else `v` made anew.
  py::object as_given(const Value& v) const;
  void write_back(Kept& kept);
  void write_back_all();

  CallersObjects* outer_;
  uint64_t writes_at_start_;
  std::unordered_map<const void*, Kept> kept_;  // by the value's heap identity
  std::vector<Kept> scalars_;                   // the arguments held inline
};

}  // namespace expr::binding
