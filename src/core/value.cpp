#include "core/value.hpp"

#include "core/memory.hpp"

#include <algorithm>
#include <unordered_set>

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <new>

namespace expr {

const char* error_kind_name(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::TypeError: return "TypeError";
    case ErrorKind::ValueError: return "ValueError";
    case ErrorKind::KeyError: return "KeyError";
    case ErrorKind::IndexError: return "IndexError";
    case ErrorKind::AttributeError: return "AttributeError";
    case ErrorKind::OverflowError: return "OverflowError";
    case ErrorKind::ZeroDivisionError: return "ZeroDivisionError";
    case ErrorKind::MemoryError: return "MemoryError";
    case ErrorKind::RecursionError: return "RecursionError";
    case ErrorKind::RuntimeError: return "RuntimeError";
    case ErrorKind::NotImplementedError: return "NotImplementedError";
    case ErrorKind::FloatingPointError: return "FloatingPointError";
  }
  return "RuntimeError";
}

Value Value::integer(const BigInt& i) {
  if (i.fits_slong_p()) return integer(static_cast<int64_t>(i.get_si()));
  Value v(Kind::BigInt);
  v.h_ = std::make_shared<const BigInt>(i);
  return v;
}

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
// From half a megabyte up (the positions and views of a column of 100 000
// texts) a block goes through the cache below instead of the system.
constexpr size_t kHugeThreshold = size_t{512} << 10;

size_t rounded_size(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// Large blocks freed recently, kept for the next column of the same size: a
// formula over whole columns frees and allocates blocks of one size over and
// over, and handing a block back to the system costs a fresh round of page
// faults (and the kernel's zeroing) on the next allocation. When full, the
// block given back longest ago makes room: the sizes in use change from one
// formula to the next, and blocks of sizes no longer asked for must not keep
// the current ones out.
class BlockCache {
 public:
  void* take(size_t rounded) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t k = count_; k-- > 0;) {
      if (blocks_[k].size == rounded) {
        void* p = blocks_[k].ptr;
        std::copy(blocks_ + k + 1, blocks_ + count_, blocks_ + k);
        --count_;
        held_ -= rounded;
        return p;
      }
    }
    return nullptr;
  }
  // False when the block is larger than the whole cache: the caller frees it.
  bool give(void* p, size_t rounded) {
    if (rounded > kMaxHeld) return false;
    Block evicted[kSlots];
    size_t n_evicted = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (count_ == kSlots || held_ + rounded > kMaxHeld) {
        evicted[n_evicted++] = blocks_[0];
        held_ -= blocks_[0].size;
        std::copy(blocks_ + 1, blocks_ + count_, blocks_);
        --count_;
      }
      blocks_[count_++] = Block{p, rounded};
      held_ += rounded;
    }
    for (size_t k = 0; k < n_evicted; ++k) std::free(evicted[k].ptr);
    return true;
  }

 private:
  struct Block {
    void* ptr;
    size_t size;
  };
  static constexpr size_t kSlots = 8;
  static constexpr size_t kMaxHeld = size_t{256} << 20;
  std::mutex mutex_;
  Block blocks_[kSlots] = {};  // oldest first
  size_t count_ = 0;
  size_t held_ = 0;
};

BlockCache& block_cache() {
  static auto* cache = new BlockCache();  // never destroyed: blocks may be freed during exit
  return *cache;
}

}  // namespace

void unable_to_allocate(size_t bytes, const std::string& what) {
  char size[64];
  std::snprintf(size, sizeof size, "%.2f GiB", static_cast<double>(bytes) / double(uint64_t{1} << 30));
  raise(ErrorKind::MemoryError,
        std::string("Unable to allocate ") + size + " (" + std::to_string(bytes) + " bytes) for " + what);
}

void* allocate_elements(size_t bytes) {
  if (bytes >= kHugeThreshold) {
    const size_t rounded = rounded_size(bytes);
    if (void* cached = block_cache().take(rounded)) return cached;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) unable_to_allocate(bytes, "the elements of an array");
    ::madvise(p, rounded, MADV_HUGEPAGE);  // a hint: failure only costs speed
    return p;
  }
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (!p) unable_to_allocate(bytes, "the elements of an array");
  return p;
}

void free_elements(void* p, size_t bytes) noexcept {
  if (p && bytes >= kHugeThreshold && block_cache().give(p, rounded_size(bytes))) return;
  std::free(p);
}

const char* dtype_name(DType t) noexcept {
  switch (t) {
    case DType::Bool: return "bool";
    case DType::Int64: return "int64";
    case DType::Float64: return "float64";
    case DType::Str: return "<U";
    case DType::Object: return "object";
  }
  return "object";
}

static size_t count_of(const Shape& shape) {
  size_t n = 1;
  for (int64_t d : shape) {
    if (d < 0) value_error("negative dimensions are not allowed");
    n *= static_cast<size_t>(d);
  }
  return n;
}

Array::Array(DType dtype, const Shape& shape) : dtype_(dtype), shape_(shape), size_(count_of(shape_)) {
  switch (dtype_) {
    case DType::Bool: bools.resize(size_); break;
    case DType::Int64: ints.resize(size_); break;
    case DType::Float64: floats.resize(size_); break;
    case DType::Str: texts.resize(size_); break;
    case DType::Object: objects.resize(size_); break;
  }
}

ArrayRef Array::from_bools(BoolVector v) {
  auto a = make(DType::Bool, {static_cast<int64_t>(v.size())});
  a->bools = std::move(v);
  return a;
}
ArrayRef Array::from_ints(IntVector v) {
  auto a = make(DType::Int64, {static_cast<int64_t>(v.size())});
  a->ints = std::move(v);
  return a;
}
ArrayRef Array::from_floats(FloatVector v) {
  auto a = make(DType::Float64, {static_cast<int64_t>(v.size())});
  a->floats = std::move(v);
  return a;
}
ArrayRef Array::from_texts(const std::vector<TextRef>& v) {
  size_t chars = 0;
  for (const TextRef& t : v) chars += t->size();
  TextColumnBuilder b(v.size(), chars);
  for (const TextRef& t : v) b.add(*t);
  return from_texts(b.finish());
}
ArrayRef Array::from_texts(TextColumn v) {
  auto a = make(DType::Str, {0});
  a->texts = std::move(v);
  a->shape_ = {static_cast<int64_t>(a->texts.size())};
  a->size_ = a->texts.size();
  return a;
}
ArrayRef Array::from_texts(TextColumn v, const Shape& shape) {
  auto a = from_texts(std::move(v));
  if (count_of(shape) != a->size_) value_error("a text column does not fill its shape");
  a->shape_ = shape;
  return a;
}
ArrayRef Array::from_objects(std::vector<Value> v) {
  // Made empty and then given the values, as texts are: a column of a million
  // values would otherwise be built twice.
  auto a = make(DType::Object, {0});
  a->objects = std::move(v);
  a->shape_ = {static_cast<int64_t>(a->objects.size())};
  a->size_ = a->objects.size();
  return a;
}

ArrayRef Array::unfilled(DType dtype, const Shape& shape) {
  auto a = make(dtype, {0});
  a->shape_ = shape;
  a->size_ = count_of(shape);
  return a;
}

ArrayRef Array::from_lent_ints(const int64_t* p, const Shape& shape, std::shared_ptr<const void> keep) {
  ArrayRef a = unfilled(DType::Int64, shape);
  a->ints = IntColumn::lent(p, a->size_, std::move(keep));
  return a;
}

ArrayRef Array::from_lent_floats(const double* p, const Shape& shape, std::shared_ptr<const void> keep) {
  ArrayRef a = unfilled(DType::Float64, shape);
  a->floats = FloatColumn::lent(p, a->size_, std::move(keep));
  return a;
}

ArrayRef Array::from_nan_floats(FloatVector f, const Shape& shape) {
  ArrayRef a = unfilled(DType::Object, shape);
  a->objects.assign_nan_floats(std::move(f));
  return a;
}

ArrayRef Array::from_date_ordinals(ObjectColumn::Ordinals ordinals) {
  ArrayRef a = unfilled(DType::Object, Shape{static_cast<int64_t>(ordinals.size())});
  a->objects.assign_dates(std::move(ordinals));
  return a;
}

ArrayRef Array::from_host_floats(FloatVector f, BoolVector none) {
  ArrayRef a = unfilled(DType::Object, Shape{static_cast<int64_t>(f.size())});
  a->objects.assign_floats(std::move(f), std::move(none));
  return a;
}

ArrayRef Array::from_host_ints(IntVector i, BoolVector none) {
  ArrayRef a = unfilled(DType::Object, Shape{static_cast<int64_t>(i.size())});
  a->objects.assign_ints(std::move(i), std::move(none));
  return a;
}

ArrayRef Array::from_host_texts(TextColumn t, BoolVector none) {
  ArrayRef a = unfilled(DType::Object, Shape{static_cast<int64_t>(t.size())});
  a->objects.assign_texts(std::move(t), std::move(none));
  return a;
}

void ObjectColumn::build() const {
  const size_t n = size();
  Values v;
  v.reserve(n);
  for (size_t i = 0; i < n; ++i) v.push_back(get(i));
  values_ = std::move(v);
  drop_packed();
}

size_t Array::length() const {
  if (shape_.empty()) type_error("len() of unsized object");
  return static_cast<size_t>(shape_[0]);
}

Value Array::item(size_t flat) const {
  switch (dtype_) {
    case DType::Bool: return Value::np_bool(bools[flat] != 0);
    case DType::Int64: return Value::np_int(ints[flat]);
    case DType::Float64: return Value::np_float(floats[flat]);
    case DType::Str: return Value::np_str(texts.ref(flat));
    case DType::Object: return objects.get(flat);
  }
  return Value();
}

Value Array::single_item() const {
  if (dtype_ == DType::Str && texts.latin1()) return texts.item(0);
  return item(0);
}

Value Array::at(size_t index) const {
  if (shape_.empty()) type_error("iteration over a 0-d array");
  if (shape_.size() == 1) return item(index);
  const size_t cols = static_cast<size_t>(shape_[1]);
  auto row = make(dtype_, {shape_[1]});
  const size_t base = index * cols;
  switch (dtype_) {
    case DType::Bool: row->bools.assign(bools.begin() + base, bools.begin() + base + cols); break;
    case DType::Int64: row->ints.assign(ints.begin() + base, ints.begin() + base + cols); break;
    case DType::Float64: row->floats.assign(floats.begin() + base, floats.begin() + base + cols); break;
    case DType::Str: row->texts.assign(texts, base, cols); break;
    case DType::Object: row->objects.assign(objects.begin() + base, objects.begin() + base + cols); break;
  }
  return Value::array(row);
}

TextColumn TextColumn::from_latin1(Latin1Views views, std::shared_ptr<const void> block) {
  TextColumn out;
  out.narrow_ = std::move(views);
  out.packed_ = true;
  if (block) out.blocks_.push_back(std::move(block));
  return out;
}

TextColumn TextColumn::with_latin1_views(Latin1Views views) const {
  TextColumn out;
  out.narrow_ = std::move(views);
  out.packed_ = true;
  out.blocks_ = blocks_;
  out.origins_ = origins_;
  out.ascii_ = ascii_;
  return out;
}

void TextColumn::unpack() const {
  size_t chars = 0;
  for (const Latin1View t : narrow_) chars += t.size();
  TextColumnBuilder b(narrow_.size(), chars);
  for (const Latin1View t : narrow_) {
    widen_latin1(t, b.extend(t.size()));
    b.end_text();
  }
  // The bytes stay, and with them the views `latin1()` gave out: a reader
  // may still be going through them.
  TextColumn wide = b.finish();
  views_ = std::move(wide.views_);
  blocks_.insert(blocks_.end(), wide.blocks_.begin(), wide.blocks_.end());
  packed_ = false;
}

TextRef TextColumn::ref(size_t i) const {
  if (packed_) {
    Text out(narrow_[i].size(), U'\0');
    widen_latin1(narrow_[i], out.data());
    return std::make_shared<const Text>(std::move(out));
  }
  return std::make_shared<const Text>(views_[i]);
}

void TextColumn::set(size_t i, TextRef t) {
  if (packed_) unpack();
  views_[i] = *t;
  blocks_.push_back(std::move(t));
  // A column written one text at a time would otherwise hold a block per
  // write, overwritten ones included: past twice its size it is rewritten into
  // one block, which keeps the cost of a write constant on average.
  if (blocks_.size() > 2 * views_.size() + 16) {
    TextColumnBuilder b(views_.size());
    for (const TextView& v : views_) b.add(v);
    *this = b.finish();
  }
}

void TextColumn::keep(std::shared_ptr<const void> block) {
  // Kept blocks are for views of code points, which this column then holds.
  if (packed_) unpack();
  if (!block || std::find(blocks_.begin(), blocks_.end(), block) != blocks_.end()) return;
  blocks_.push_back(std::move(block));
}

void TextColumn::keep(const TextColumn& other) {
  // Views are taken of code points: a Latin-1 column makes them first, into
  // a block of its own that must be among those shared.
  if (packed_) unpack();
  if (other.packed_) other.unpack();
  if (&other == this || other.blocks_.empty()) return;
  if (blocks_.empty()) {
    blocks_ = other.blocks_;
    return;
  }
  if (blocks_.size() * other.blocks_.size() <= 64) {
    for (const auto& b : other.blocks_) keep(b);
    return;
  }
  std::unordered_set<const void*> held;
  for (const auto& b : blocks_) held.insert(b.get());
  for (const auto& b : other.blocks_)
    if (held.insert(b.get()).second) blocks_.push_back(b);
}

void TextColumn::assign(const TextColumn& from, size_t first, size_t count) {
  keep(from);
  views_.assign(from.views_.begin() + static_cast<ptrdiff_t>(first),
                from.views_.begin() + static_cast<ptrdiff_t>(first + count));
}

TextColumn Latin1ColumnBuilder::finish() {
  TextColumn::Latin1Views views(ends_.size());
  const char* base = chars_->data();
  size_t start = 0;
  for (size_t i = 0; i < ends_.size(); ++i) {
    views[i] = Latin1View(base + start, ends_[i] - start);
    start = ends_[i];
  }
  TextColumn out = TextColumn::from_latin1(std::move(views), std::shared_ptr<const void>(std::move(chars_)));
  chars_ = std::make_shared<Chars>();
  ends_.clear();
  return out;
}

TextColumn TextColumnBuilder::finish() {
  TextColumn out(ends_.size());
  const char32_t* base = chars_->data();
  size_t start = 0;
  for (size_t i = 0; i < ends_.size(); ++i) {
    out.set_view(i, TextView(base + start, ends_[i] - start));
    start = ends_[i];
  }
  out.keep(std::shared_ptr<const void>(std::move(chars_)));
  chars_ = std::make_shared<Chars>();
  ends_.clear();
  return out;
}

}  // namespace expr
