// Helpers shared by the framework's C++ tests: value shorthands, a capturing
// log sink, and numpy's array constructor as the wrapper tests hand it over.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/numbers.hpp"
#include "core/python_semantics.hpp"
#include "core/text/text.hpp"
#include "core/ufunc.hpp"
#include "functions/framework/declare.hpp"
#include "functions/numpy/numpy.hpp"
#include "platform/log.hpp"

namespace expr::fn::testing {

inline Value I(int64_t i) { return Value::integer(i); }
inline Value F(double f) { return Value::real(f); }
inline Value B(bool b) { return Value::boolean(b); }
inline Value S(const std::string& s) { return Value::str(utf8_to_text(s)); }
inline Value N() { return Value(); }
inline const double kNan = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();

inline Value ints(std::vector<int64_t> v) { return Value::array(Array::from_ints(std::move(v))); }
inline Value floats(std::vector<double> v) { return Value::array(Array::from_floats(std::move(v))); }
inline Value objects(std::vector<Value> v) { return Value::array(Array::from_objects(std::move(v))); }
inline Value texts(const std::vector<std::string>& v) {
  std::vector<TextRef> t;
  for (const auto& s : v) t.push_back(std::make_shared<const Text>(utf8_to_text(s)));
  return Value::array(Array::from_texts(std::move(t)));
}
inline Value date(int y, int m, int d) { return Value::date(*dt::make_date(y, m, d)); }
inline Value datetime(int y, int m, int d, int hh, int mm, int ss) {
  return Value::datetime(*dt::make_datetime(y, m, d, hh, mm, ss));
}

inline std::string text_of(const Value& v) { return text_to_utf8(v.as_text()); }

// Python's repr of the tuple and the dict a function's *args and **kwargs collect.
inline std::string tuple_repr(const std::vector<Value>& items) {
  std::string out = "(";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + py_repr(items[i]);
  return out + (items.size() == 1 ? ",)" : ")");
}
inline std::string dict_repr(const Kwargs& kwargs) {
  std::string out = "{";
  for (size_t i = 0; i < kwargs.size(); ++i)
    out += (i ? ", '" : "'") + kwargs[i].name + "': " + py_repr(kwargs[i].value);
  return out + "}";
}

// A registered built-in called by its formula name, as the evaluator calls it (keywords too).
inline Value call_builtin(const std::string& name, const Args& args, const Kwargs& kwargs = {}) {
  const FunctionRef* f = get_functions().find(name);
  if (!f) throw std::runtime_error("no built-in " + name);
  return call(**f, args, kwargs);
}

// Expects `f` to throw PyError of `kind` whose text is exactly `message`.
template <class F>
void expect_error(F&& f, ErrorKind kind, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no error; expected " << error_kind_name(kind) << ": " << message;
  } catch (const PyError& e) {
    EXPECT_EQ(error_kind_name(e.kind()), std::string(error_kind_name(kind)));
    EXPECT_EQ(std::string(e.what()), message);
  }
}

struct Record {
  logging::Level level;
  std::string logger;
  std::string text;
};

// Installs itself for its lifetime and records every message.
class CapturingSink : public logging::Sink {
 public:
  void write(logging::Level level, const std::string& logger, const std::string& text) override {
    records.push_back({level, logger, text});
  }
  std::vector<Record> records;
};

class ScopedCapture {
 public:
  ScopedCapture() : sink_(std::make_shared<CapturingSink>()), previous_(logging::set_sink(sink_)) {}
  ~ScopedCapture() { logging::set_sink(previous_); }
  const std::vector<Record>& records() const { return sink_->records; }

 private:
  std::shared_ptr<CapturingSink> sink_;
  std::shared_ptr<logging::Sink> previous_;
};

// ---- numpy ---------------------------------------------------------------

// np.array(x) as the wrappers' tests hand it over (a callable of the call's arguments).
inline Value np_array(const Args& args, const Kwargs& = {}) { return np::array(args.at(0)); }

}  // namespace expr::fn::testing

namespace expr::fn::testing {

// Same kind and same value (NaN matches NaN); arrays: same element kind, shape and elements.
inline ::testing::AssertionResult same(const Value& actual, const Value& expected) {
  auto fail = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << ": got " << py_repr(actual) << ", expected " << py_repr(expected);
  };
  if (actual.kind() != expected.kind()) return fail("kind differs");
  switch (actual.kind()) {
    case Kind::None: return ::testing::AssertionSuccess();
    case Kind::Bool:
    case Kind::NpBool:
      return actual.as_bool() == expected.as_bool() ? ::testing::AssertionSuccess() : fail("value differs");
    case Kind::Int:
    case Kind::NpInt:
      return actual.as_int() == expected.as_int() ? ::testing::AssertionSuccess() : fail("value differs");
    case Kind::Float:
    case Kind::NpFloat: {
      const double a = actual.as_float(), e = expected.as_float();
      return (a == e || (std::isnan(a) && std::isnan(e))) ? ::testing::AssertionSuccess() : fail("value differs");
    }
    case Kind::Str:
    case Kind::NpStr:
      return actual.as_text() == expected.as_text() ? ::testing::AssertionSuccess() : fail("text differs");
    case Kind::Array: {
      const Array& a = actual.as_array();
      const Array& e = expected.as_array();
      if (a.dtype() != e.dtype())
        return fail(std::string("dtype ") + dtype_name(a.dtype()) + " vs " + dtype_name(e.dtype()));
      if (a.shape() != e.shape()) return fail("shape differs");
      for (size_t i = 0; i < a.size(); ++i) {
        auto r = same(a.item(i), e.item(i));
        if (!r) return r << " at " << i;
      }
      return ::testing::AssertionSuccess();
    }
    default: return actual.identity() == expected.identity() ? ::testing::AssertionSuccess() : fail("differs");
  }
}

inline Value npf(double f) { return Value::np_float(f); }
inline Value npi(int64_t i) { return Value::np_int(i); }

}  // namespace expr::fn::testing
