// numpy.array(list) for the values formulas produce, with numpy's inference of
// the element kind and of the shape.
#include "core/array_build.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/array_cast.hpp"
#include "core/bigint.hpp"
#include "core/interrupt.hpp"
#include "core/python_semantics.hpp"
#include "core/ufunc.hpp"

namespace expr {
namespace {

[[noreturn]] void inhomogeneous(const std::vector<int64_t>& detected) {
  value_error("setting an array element with a sequence. The requested array has an inhomogeneous shape after " +
              std::to_string(detected.size()) + " dimensions. The detected shape was " + ufunc::shape_repr(detected) +
              " + inhomogeneous part.");
}

const BigInt& uint64_limit() {
  static const BigInt limit = BigInt(1) << 64;
  return limit;
}

// Arrays of equal shape stacked along a new first axis; element kind by
// numpy's promotion of their kinds.
ArrayRef stack_rows(const std::vector<Value>& values) {
  const size_t n = values.size();
  const Shape& first = values[0].as_array().shape();
  for (const Value& v : values) {
    if (v.as_array().shape() != first) {
      // The detected shape: the outer length, then the leading axes all rows share.
      std::vector<int64_t> detected{static_cast<int64_t>(n)};
      for (size_t k = 0;; ++k) {
        bool same = true;
        for (const Value& w : values) {
          const auto& s = w.as_array().shape();
          if (first.size() <= k || s.size() <= k || s[k] != first[k]) same = false;
        }
        if (!same) break;
        detected.push_back(first[k]);
      }
      inhomogeneous(detected);
    }
  }
  if (first.size() >= Shape::kMaxDims)
    value_error(
        "setting an array element with a sequence. The requested array would exceed the maximum number of dimension "
        "of " +
        std::to_string(Shape::kMaxDims) + ".");
  bool any_object = false, any_str = false, any_float = false, any_int = false;
  for (const Value& v : values) {
    switch (v.as_array().dtype()) {
      case DType::Object: any_object = true; break;
      case DType::Str: any_str = true; break;
      case DType::Float64: any_float = true; break;
      case DType::Int64: any_int = true; break;
      case DType::Bool: break;
    }
  }
  const DType dt = any_object  ? DType::Object
                   : any_str   ? DType::Str
                   : any_float ? DType::Float64
                   : any_int   ? DType::Int64
                               : DType::Bool;
  // Each value is one item along the new first axis, `cols` elements of it.
  const size_t cols = first.count();
  Shape shape{static_cast<int64_t>(n)};
  for (int64_t d : first) shape.push_back(d);
  auto out = Array::make(dt, shape);
  interrupt::Meter meter;
  for (size_t r = 0; r < n; ++r) {
    meter.add(cols + 1);
    // Typed rows going into an object array give host scalars, as numpy's cast to object does.
    ArrayRef boxed = dt == DType::Object && values[r].as_array().dtype() != DType::Object
                         ? astype(values[r].as_array(), DType::Object)
                         : nullptr;
    const Array& src = boxed ? *boxed : values[r].as_array();
    for (size_t c = 0; c < cols; ++c) {
      const size_t at = r * cols + c;
      if (dt == DType::Str && src.dtype() != DType::Str) {
        out->texts.set(at, py_str_text(src.item(c)));
      } else {
        out->set_item(at, src.item(c));
      }
    }
  }
  return out;
}

}  // namespace

ArrayRef array_from_values(std::vector<Value> values) {
  if (values.empty()) return Array::make(DType::Float64, {0});
  // A zero-dimensional array is one scalar to numpy.
  size_t arrays = 0;
  for (Value& v : values) {
    if (v.is_array() && v.as_array().ndim() == 0) {
      v = v.as_array().item(0);
    } else if (v.is_sequence()) {
      // A host list or tuple inside the list is a row, as numpy reads it.
      ++arrays;
      v = Value::array(array_from_values(v.as_items()));
    } else if (v.is_array()) {
      ++arrays;
    }
  }
  const size_t n = values.size();
  if (arrays > 0) {
    if (arrays != n) inhomogeneous({static_cast<int64_t>(n)});
    return stack_rows(values);
  }

  bool any_object = false, any_huge = false, any_ubig = false, any_str = false, any_float = false, any_int = false;
  for (const Value& v : values) {
    switch (v.kind()) {
      case Kind::Bool:
      case Kind::NpBool: break;
      case Kind::Int:
      case Kind::NpInt: any_int = true; break;
      case Kind::BigInt:
        if (v.as_big() < 0 || v.as_big() >= uint64_limit()) {
          any_huge = true;
        } else {
          any_ubig = true;
        }
        break;
      case Kind::Float:
      case Kind::NpFloat: any_float = true; break;
      case Kind::Str:
      case Kind::NpStr: any_str = true; break;
      default: any_object = true; break;
    }
  }
  // numpy keeps the given objects when no fixed kind holds them all: a value of
  // no numeric or text kind, an int beyond uint64, or (as we have no uint64
  // kind) ints between int64 and uint64 without a float, text or plain int.
  const bool object = any_object || any_huge || (any_ubig && !any_str && !any_float && !any_int);
  if (object) return Array::from_objects(std::move(values));
  DType dt = any_str ? DType::Str : (any_float || any_ubig) ? DType::Float64 : any_int ? DType::Int64 : DType::Bool;
  if (dt == DType::Str) {
    TextColumnBuilder<char32_t> texts(n, text_form_room(values));
    for (size_t i = 0; i < n; ++i) {
      interrupt::at(i);
      const Value& v = values[i];
      texts.add(v.is_text() ? TextView(v.as_text()) : TextView(py_str_text(v)));
    }
    return Array::from_texts(texts.finish());
  }
  auto out = Array::make(dt, {static_cast<int64_t>(n)});
  for (size_t i = 0; i < n; ++i) {
    interrupt::at(i);
    out->set_item(i, values[i]);
  }
  return out;
}

}  // namespace expr

namespace expr {

void ArrayCollector::add_general(const Value& v) {
  if (values_.empty()) {
    values_.reserve(std::max(expected_, count_ + 1));
    const TextColumn texts = texts_.finish();
    for (size_t i = 0; i < count_; ++i) {
      switch (first_) {
        case Kind::Bool: values_.push_back(Value::boolean(bools_[i] != 0)); break;
        case Kind::NpBool: values_.push_back(Value::np_bool(bools_[i] != 0)); break;
        case Kind::Int: values_.push_back(Value::integer(ints_[i])); break;
        case Kind::NpInt: values_.push_back(Value::np_int(ints_[i])); break;
        case Kind::Float: values_.push_back(Value::real(floats_[i])); break;
        case Kind::NpFloat: values_.push_back(Value::np_float(floats_[i])); break;
        case Kind::Str: values_.push_back(Value::str(texts.ref(i))); break;
        case Kind::NpStr: values_.push_back(Value::np_str(texts.ref(i))); break;
        default: break;
      }
    }
    count_ = 0;
    bools_ = {};
    ints_ = {};
    floats_ = {};
  }
  values_.push_back(v);
}

ArrayRef ArrayCollector::finish() {
  if (!values_.empty() || count_ == 0) return array_from_values(std::move(values_));
  switch (first_) {
    case Kind::Bool:
    case Kind::NpBool: return Array::from_bools(std::move(bools_));
    case Kind::Int:
    case Kind::NpInt: return Array::from_ints(std::move(ints_));
    case Kind::Float:
    case Kind::NpFloat: return Array::from_floats(std::move(floats_));
    default: return Array::from_texts(texts_.finish());
  }
}

}  // namespace expr
