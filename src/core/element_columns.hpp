// Element memory of arrays and their numeric columns, which may read a
// caller's block without copying it.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/memory.hpp"

namespace expr {

template <class T>
struct ElementAllocator {
  using value_type = T;
  ElementAllocator() noexcept = default;
  template <class U>
  ElementAllocator(const ElementAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(allocate_elements(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { free_elements(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const ElementAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using ElementVector = std::vector<T, ElementAllocator<T>>;

// The same, its block freed straight back to the system (free_elements_now).
template <class T>
struct PassingAllocator : ElementAllocator<T> {
  PassingAllocator() noexcept = default;
  template <class U>
  PassingAllocator(const PassingAllocator<U>&) noexcept {}
  template <class U>
  struct rebind {
    using other = PassingAllocator<U>;
  };
  void deallocate(T* p, size_t n) noexcept { free_elements_now(p, n * sizeof(T)); }
};
template <class T>
using PassingVector = std::vector<T, PassingAllocator<T>>;
// Element vectors compare with plain vectors of the same elements (tests write those).
template <class T>
bool operator==(const ElementVector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

using BoolVector = ElementVector<uint8_t>;

// The narrower number kinds a caller's block may hold, which an int64 or
// float64 column may read as its own elements (ElementColumn::narrow).
enum class Narrow : uint8_t { None, Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32 };
using IntVector = ElementVector<int64_t>;
using FloatVector = ElementVector<double>;

// The bool (bytes 0 or 1), int64 or float64 elements of an array. A column may read a block it
// does not own (a caller's numpy array, kept alive by the column), so that an
// array handed to solve costs no copy. Reading through a const column reads that
// block; any access through a non-const one (a write, or a reader that did
// not ask for const) first gives the column its own copy, so the lender's
// block is never written. Hot readers of caller input read through const.
//
// A lent block may also hold narrower numbers (uint8 for an int64 column,
// float32 for a float64 one): a reader that reads them as they are (a sum)
// asks `narrow()`; every other reader reaches the column through an accessor
// that widens them first, once, into the column's own copy (`widen_narrow`,
// which Value::as_array and array_ref call: such an array is held only by a
// Value made by Array::from_narrow), so that a const read is a plain pointer
// with no test in a hot loop. A column is read by one thread at a time (the
// call that made it from its caller's block), so that the widening may happen
// behind a const access.
template <class T>
class ElementColumn {
 public:
  using value_type = T;
  using size_type = size_t;
  using iterator = T*;
  using const_iterator = const T*;

  ElementColumn() = default;
  ElementColumn(ElementVector<T> v) noexcept : own_(std::move(v)) {}  // NOLINT: a vector is a column
  ElementColumn(std::initializer_list<T> v) : own_(v) {}
  ElementColumn(const ElementColumn&) = default;
  ElementColumn(ElementColumn&& o) noexcept
      : own_(std::move(o.own_)),
        lent_(std::exchange(o.lent_, nullptr)),
        count_(std::exchange(o.count_, 0)),
        keep_(std::move(o.keep_)),
        narrow_(std::exchange(o.narrow_, Narrow::None)) {}
  ElementColumn& operator=(const ElementColumn&) = default;
  ElementColumn& operator=(ElementColumn&& o) noexcept {
    own_ = std::move(o.own_);
    lent_ = std::exchange(o.lent_, nullptr);
    count_ = std::exchange(o.count_, 0);
    keep_ = std::move(o.keep_);
    narrow_ = std::exchange(o.narrow_, Narrow::None);
    return *this;
  }
  ElementColumn& operator=(ElementVector<T> v) noexcept {
    own_ = std::move(v);
    lent_ = nullptr;
    keep_.reset();
    narrow_ = Narrow::None;
    return *this;
  }
  ElementColumn& operator=(std::initializer_list<T> v) { return *this = ElementVector<T>(v); }
  // The `n` elements at `p`, read in place while `keep` lives.
  static ElementColumn lent(const T* p, size_t n, std::shared_ptr<const void> keep) {
    ElementColumn c;
    c.lent_ = p;
    c.count_ = n;
    c.keep_ = std::move(keep);
    return c;
  }
  // The `n` numbers of kind `kind` at `p` (aligned for T), read as T, the
  // block read in place while `keep` lives.
  static ElementColumn narrow(const void* p, Narrow kind, size_t n, std::shared_ptr<const void> keep) {
    ElementColumn c = lent(static_cast<const T*>(p), n, std::move(keep));
    c.narrow_ = kind;
    return c;
  }
  bool is_lent() const noexcept { return lent_ != nullptr; }
  // The kind of the lent narrower numbers the column still reads, else
  // Narrow::None; `narrow_data()` is their block.
  Narrow narrow() const noexcept { return narrow_; }
  const void* narrow_data() const noexcept { return lent_; }

  size_t size() const noexcept { return lent_ ? count_ : own_.size(); }
  bool empty() const noexcept { return size() == 0; }
  const T* data() const {
    assert(narrow_ == Narrow::None && "narrower numbers read before widen_narrow");
    return lent_ ? lent_ : own_.data();
  }
  // Widens lent narrower numbers, if any, into the column's own elements.
  void widen_narrow() const {
    if (narrow_ != Narrow::None) [[unlikely]]
      widen();
  }
  const T& operator[](size_t i) const { return data()[i]; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  const T& front() const { return data()[0]; }
  const T& back() const { return data()[size() - 1]; }

  // The column's own elements, copied from the lender's block first.
  ElementVector<T>& own() {
    if (lent_) [[unlikely]]
      take_own();
    return own_;
  }
  T* data() { return own().data(); }
  T& operator[](size_t i) { return own()[i]; }
  T* begin() { return own().data(); }
  T* end() { return own().data() + own_.size(); }
  T& front() { return own().front(); }
  T& back() { return own().back(); }
  void resize(size_t n) { own().resize(n); }
  void reserve(size_t n) { own().reserve(n); }
  void push_back(T x) { own().push_back(x); }
  void clear() noexcept { *this = ElementVector<T>(); }
  template <class It>
  void assign(It first, It last) {
    ElementVector<T> v(first, last);
    *this = std::move(v);
  }

  operator ElementVector<T>() const& { return ElementVector<T>(begin(), end()); }  // NOLINT: a copy of the elements
  operator ElementVector<T>() && { return std::move(own()); }                      // NOLINT

  template <class V>
  requires requires(const V& v) {
    v.size();
    v.begin();
  }
  friend bool operator==(const ElementColumn& a, const V& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  // Out of line, so that writing an element inlines to a test and a store.
  [[gnu::noinline]] void take_own() {
    if (narrow_ != Narrow::None) return widen();
    own_.assign(lent_, lent_ + count_);
    lent_ = nullptr;
    keep_.reset();
  }
  // The narrower numbers widened into the column's own elements, each exactly.
  [[gnu::noinline]] void widen() const {
    own_.resize(count_);
    switch (narrow_) {
      case Narrow::Int8: widen_from<int8_t>(); break;
      case Narrow::UInt8: widen_from<uint8_t>(); break;
      case Narrow::Int16: widen_from<int16_t>(); break;
      case Narrow::UInt16: widen_from<uint16_t>(); break;
      case Narrow::Int32: widen_from<int32_t>(); break;
      case Narrow::UInt32: widen_from<uint32_t>(); break;
      case Narrow::Float32: widen_from<float>(); break;
      case Narrow::None: break;
    }
    // The lender's block stays held: letting it go here could mean taking
    // the host's lock in the middle of an evaluation.
    lent_ = nullptr;
    narrow_ = Narrow::None;
  }
  // With the count and both blocks in locals, so that the loop runs in vector registers.
  template <class From>
  void widen_from() const {
    const auto* __restrict p = static_cast<const From*>(narrow_data());
    T* __restrict o = own_.data();
    const size_t n = count_;
    for (size_t k = 0; k < n; ++k) o[k] = static_cast<T>(p[k]);
  }

  // Mutable for the widening of narrower numbers on their first read.
  mutable ElementVector<T> own_;
  mutable const T* lent_ = nullptr;
  size_t count_ = 0;
  mutable std::shared_ptr<const void> keep_;
  mutable Narrow narrow_ = Narrow::None;
};
using BoolColumn = ElementColumn<uint8_t>;
using IntColumn = ElementColumn<int64_t>;
using FloatColumn = ElementColumn<double>;

}  // namespace expr
