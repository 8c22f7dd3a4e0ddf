// Element memory of arrays and their numeric columns, which may read a
// caller's block without copying it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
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

using IntVector = ElementVector<int64_t>;
using FloatVector = ElementVector<double>;

// The narrower number kinds a caller's block may hold.
enum class Narrow : uint8_t { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32 };

// A caller's block of narrower numbers (int8 .. uint32, float32), read in
// place while `keep` lives. Its numbers are reachable only as what they are,
// a span of their own type (`read`), or widened into 64-bit elements
// (`widened`): there is no int64 or double pointer into it to misread.
class NarrowBlock {
 public:
  NarrowBlock(const void* p, Narrow kind, size_t n, std::shared_ptr<const void> keep) noexcept
      : p_(p), kind_(kind), count_(n), keep_(std::move(keep)) {}
  Narrow kind() const noexcept { return kind_; }
  bool floats() const noexcept { return kind_ == Narrow::Float32; }
  size_t size() const noexcept { return count_; }
  // What keeps the lender's block alive.
  const std::shared_ptr<const void>& keep() const noexcept { return keep_; }
  // `f` of the numbers as the span of their own type.
  template <class F>
  decltype(auto) read(F&& f) const {
    switch (kind_) {
      case Narrow::Int8: return f(span<int8_t>());
      case Narrow::UInt8: return f(span<uint8_t>());
      case Narrow::Int16: return f(span<int16_t>());
      case Narrow::UInt16: return f(span<uint16_t>());
      case Narrow::Int32: return f(span<int32_t>());
      case Narrow::UInt32: return f(span<uint32_t>());
      case Narrow::Float32: break;
    }
    return f(span<float>());
  }
  // The numbers widened, each exactly, into the engine's own memory (int64
  // for the integer kinds, double for float32).
  template <class T>
  ElementVector<T> widened() const {
    ElementVector<T> out(count_);
    read([&](auto v) { widen_into(v.data(), out.data(), v.size()); });
    return out;
  }

 private:
  template <class From>
  std::span<const From> span() const noexcept {
    return {static_cast<const From*>(p_), count_};
  }
  // Restrict pointers and the count in a local, so that the loop runs in vector registers.
  template <class From, class T>
  static void widen_into(const From* __restrict p, T* __restrict o, size_t n) {
    for (size_t k = 0; k < n; ++k) o[k] = static_cast<T>(p[k]);
  }
  const void* p_;
  Narrow kind_;
  size_t count_;
  std::shared_ptr<const void> keep_;
};

// The bool (bytes 0 or 1), int64 or float64 elements of an array. A column may read a block it
// does not own (a caller's numpy array, kept alive by the column), so that an
// array handed to solve costs no copy. Reading through a const column reads that
// block; any access through a non-const one (a write, or a reader that did
// not ask for const) first gives the column its own copy, so the lender's
// block is never written. Hot readers of caller input read through const.
// A column's elements are always of its own type: a caller's narrower
// numbers are a NarrowBlock beside it (Array::narrow_block), never lent here.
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
        keep_(std::move(o.keep_)) {}
  ElementColumn& operator=(const ElementColumn&) = default;
  ElementColumn& operator=(ElementColumn&& o) noexcept {
    own_ = std::move(o.own_);
    lent_ = std::exchange(o.lent_, nullptr);
    count_ = std::exchange(o.count_, 0);
    keep_ = std::move(o.keep_);
    return *this;
  }
  ElementColumn& operator=(ElementVector<T> v) noexcept {
    own_ = std::move(v);
    lent_ = nullptr;
    keep_.reset();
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
  // The elements `v`, owned, with `keep` held until the column is replaced
  // or destroyed (a lender's block, which letting go of could mean taking
  // the host's lock in the middle of an evaluation).
  static ElementColumn owned_keeping(ElementVector<T> v, std::shared_ptr<const void> keep) noexcept {
    ElementColumn c(std::move(v));
    c.keep_ = std::move(keep);
    return c;
  }
  bool is_lent() const noexcept { return lent_ != nullptr; }

  size_t size() const noexcept { return lent_ ? count_ : own_.size(); }
  bool empty() const noexcept { return size() == 0; }
  const T* data() const noexcept { return lent_ ? lent_ : own_.data(); }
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
    own_.assign(lent_, lent_ + count_);
    lent_ = nullptr;
    keep_.reset();
  }
  ElementVector<T> own_;
  const T* lent_ = nullptr;
  size_t count_ = 0;
  std::shared_ptr<const void> keep_;
};
using BoolColumn = ElementColumn<uint8_t>;
using IntColumn = ElementColumn<int64_t>;
using FloatColumn = ElementColumn<double>;

}  // namespace expr
