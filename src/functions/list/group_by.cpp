// Aggregation of values by group labels.
#include <algorithm>
#include <cmath>
#include <utility>
#include <string>
#include <unordered_map>

#include "core/array_cast.hpp"
#include "core/column_reader.hpp"
#include "core/numbers.hpp"
#include "core/text.hpp"
#include "functions/declare.hpp"
#include "functions/list/families.hpp"
#include "functions/list/support.hpp"
#include "functions/numpy/reduce.hpp"
#include "platform/helpers/algorithms.hpp"

namespace expr::fn::list {

namespace {

const char32_t* const kAggregations[] = {U"sum", U"mean", U"median", U"min", U"max", U"std", U"var", U"size", U"prod"};

Value same_array(const Args& args, const Kwargs&) { return args[0]; }

ArrayRef as_column(const Value& v) {
  const ArrayRef a = as_array(v);
  return a->ndim() == 1 ? a : reshaped_copy(*a, {static_cast<int64_t>(a->size())});
}

// The group of every element and the number of groups: labels are equal texts,
// or both None (a label None stays apart from the text "None").
size_t group_ids(const Value& groups, std::vector<uint32_t>& ids) {
  // A typed array's labels are the same exactly when their texts are: no need
  // to write them out.
  if (groups.is_array() && groups.as_array().dtype() != DType::Object && groups.as_array().ndim() == 1)
    return helpers::first_appearance_codes(groups.as_array(), ids);
  // The text wrapper takes a plain list as the object array numpy would make of it.
  const Value input = groups.is_sequence() ? Value::array(Array::from_objects(groups.as_items())) : groups;
  const ArrayRef labels = as_column(string_vectorize(same_array, Value(), {input}));
  const ColumnReader column(*labels);
  if (column.storage() == ColumnReader::Storage::Texts)
    return helpers::first_appearance_codes(*column.text_column(), ids);
  const size_t n = labels->size();
  std::vector<uint8_t> none(n);
  std::vector<uint32_t> text_ids;
  if (column.storage() == ColumnReader::Storage::HostTexts) {
    // Texts with None among them, numbered in their column; None apart.
    helpers::first_appearance_codes(*column.text_column(), text_ids);
    interrupt::each(n, [&](size_t i) { none[i] = column.is_none(i); });
  } else {
    // Views of the labels' own texts, which `labels` holds while they are read.
    TextColumn texts(n);
    for (size_t i = 0; i < n; ++i) {
      interrupt::at(i);
      const Value& label = labels->objects[i];
      none[i] = !label.is_text();
      if (!none[i]) texts.set_view(i, label.as_text());
    }
    helpers::first_appearance_codes(texts, text_ids);
  }
  // Renumber so that None is a group of its own, in order of first appearance.
  std::unordered_map<uint64_t, uint32_t> renumbered;
  ids.resize(n);
  for (size_t i = 0; i < n; ++i) {
    interrupt::at(i);
    const uint64_t key = none[i] ? ~uint64_t{0} : text_ids[i];
    ids[i] = renumbered.try_emplace(key, static_cast<uint32_t>(renumbered.size())).first->second;
  }
  return renumbered.size();
}

// One aggregation over one group's values, numpy's way.
template <class T>
struct Aggregate {
  const T* v;
  size_t n;

  double sum_as_double() const {
    return np::pairwise_sum([this](size_t i) { return static_cast<double>(v[i]); }, 0, n);
  }
  double mean() const { return sum_as_double() / static_cast<double>(n); }
  double var() const {
    const double m = mean();
    const double s = np::pairwise_sum(
        [this, m](size_t i) {
          const double d = static_cast<double>(v[i]) - m;
          return d * d;
        },
        0, n);
    return s / static_cast<double>(n);
  }
  double median() const {
    std::vector<double> c;
    interrupt::append(c, v, n);
    const size_t h = n / 2;
    const double upper = np::kth_smallest(c.data(), c.data() + h, c.data() + n);
    if (n % 2) return upper;
    const double lower = np::least_or_greatest<false>(c.data(), c.data() + h);
    return (lower + upper) / 2.0;
  }
};

// Groups few enough that a block of every group stays in cache: float sums
// gather each group's values block by block instead of copying the column.
constexpr size_t kStagedGroups = 512;

// numpy's sum of each group's float values (NaN and infinities as 0.0), in
// one pass: a group's values wait in a block of their own, summed pairwise
// when it holds as many as numpy's pairwise sum takes at that point of the
// group; the block sums then finish each group's sum in numpy's order.
FloatVector staged_sums(const double* x, const std::vector<uint32_t>& ids, const std::vector<size_t>& offsets) {
  const size_t count = offsets.size() - 1;
  std::vector<uint8_t> sizes;  // every group's blocks, group after group
  std::vector<size_t> first_block(count + 1);
  for (size_t g = 0; g < count; ++g) {
    first_block[g] = sizes.size();
    np::sum_blocks(offsets[g + 1] - offsets[g], sizes);
  }
  first_block[count] = sizes.size();
  struct Stage {
    uint32_t fill = 0;  // values waiting
    uint32_t need = 0;  // values that make the block
    size_t block = 0;   // the block being filled
  };
  std::vector<Stage> stages(count);
  for (size_t g = 0; g < count; ++g) stages[g] = Stage{0, sizes[first_block[g]], first_block[g]};
  std::vector<double> waiting(count * 128);
  std::vector<double> block_sums(sizes.size());
  interrupt::each(ids.size(), [&](size_t i) {
    const uint32_t g = ids[i];
    Stage& st = stages[g];
    double* w = waiting.data() + size_t{g} * 128;
    w[st.fill++] = numbers::finite_bits(x[i]) ? x[i] : 0.0;
    if (st.fill == st.need) {
      block_sums[st.block] = np::pairwise_sum([w](size_t j) { return w[j]; }, 0, st.fill);
      st.fill = 0;
      if (++st.block < first_block[g + 1]) st.need = sizes[st.block];
    }
  });
  FloatVector out(count);
  for (size_t g = 0; g < count; ++g)
    out[g] = np::sum_of_blocks(offsets[g + 1] - offsets[g], block_sums.data() + first_block[g]);
  return out;
}

// The values as one numeric column. A column already numeric passes the
// numeric wrapper unchanged but for its NaN and infinities, which become 0.0
// as the values are gathered.
ArrayRef numeric_column(const Value& values) {
  const bool numeric =
      values.is_array() && values.as_array().ndim() == 1 && numbers::is_numeric_dtype(values.as_array().dtype());
  return numeric ? values.array_ref() : as_column(float_vectorize(same_array, true, Value::real(0.0), {values}));
}

// The name of the aggregation `agg` asks for, or the error numpy's names give.
const Text& aggregation_name(const Value& agg) {
  if (!agg.is_text()) type_error("`agg` must be a string naming a NumPy function: e.g., 'mean', 'sum'");
  const Text& name = agg.as_text();
  if (std::find(std::begin(kAggregations), std::end(kAggregations), name) == std::end(kAggregations))
    value_error("`agg='" + text_to_utf8(name) +
                "'` is not a valid permitted NumPy function name. Examples: 'sum', 'mean', 'max', 'min', 'median', "
                "'std'");
  return name;
}

// Where each group's values start in the gathered column, and (last) its end.
std::vector<size_t> group_offsets(const std::vector<uint32_t>& ids, size_t count) {
  std::vector<size_t> offsets(count + 1, 0);
  interrupt::each(ids.size(), [&](size_t i) { ++offsets[ids[i] + 1]; });
  for (size_t g = 0; g < count; ++g) offsets[g + 1] += offsets[g];
  return offsets;
}

// Each group's values side by side, in input order: numpy's reductions then
// see exactly the array each group would make. Booleans and integers are
// gathered as int64, floats with NaN and infinities as 0.0.
struct Gathered {
  std::vector<size_t> offsets;
  bool integers = false;
  bool bools = false;
  IntVector ints;
  FloatVector floats;

  size_t count() const { return offsets.size() - 1; }
};

Gathered gathered(const Array& x, const std::vector<uint32_t>& ids, std::vector<size_t> offsets) {
  Gathered out;
  out.integers = x.dtype() != DType::Float64;
  out.bools = x.dtype() == DType::Bool;
  const size_t total = ids.size();
  out.ints.resize(out.integers ? total : 0);
  out.floats.resize(out.integers ? 0 : total);
  std::vector<size_t> next(offsets.begin(), offsets.end() - 1);
  interrupt::each(total, [&](size_t i) {
    const size_t to = next[ids[i]]++;
    if (!out.integers)
      out.floats[to] = std::isfinite(x.floats[i]) ? x.floats[i] : 0.0;
    else
      out.ints[to] = out.bools ? x.bools[i] : x.ints[i];
  });
  out.offsets = std::move(offsets);
  return out;
}

// The aggregation `name` of every group.
Value aggregated(const Gathered& groups, const Text& name) {
  const size_t count = groups.count();
  const std::vector<size_t>& offsets = groups.offsets;
  const bool integers = groups.integers;
  const IntVector& iv = groups.ints;
  const FloatVector& fv = groups.floats;
  auto over = [&](auto&& f) {
    // f receives one group's Aggregate and gives that group's result.
    using R = decltype(f(Aggregate<double>{nullptr, 0}));
    ElementVector<R> out(count);
    interrupt::Meter meter;  // groups of any size
    for (size_t g = 0; g < count; ++g) {
      const size_t first = offsets[g], n = offsets[g + 1] - first;
      meter.add(n + 1);
      if (integers)
        out[g] = f(Aggregate<int64_t>{iv.data() + first, n});
      else
        out[g] = f(Aggregate<double>{fv.data() + first, n});
    }
    return out;
  };
  auto floats = [&](auto&& f) { return Value::array(Array::from_floats(over(f))); };
  auto kept = [&](auto&& int_f, auto&& float_f) -> Value {
    if (integers) {
      IntVector out(count);
      for (size_t g = 0; g < count; ++g) out[g] = int_f(iv.data() + offsets[g], offsets[g + 1] - offsets[g]);
      if (groups.bools && (name == U"min" || name == U"max"))
        return Value::array(Array::from_bools(BoolVector(out.begin(), out.end())));
      return Value::array(Array::from_ints(std::move(out)));
    }
    FloatVector out(count);
    for (size_t g = 0; g < count; ++g) out[g] = float_f(fv.data() + offsets[g], offsets[g + 1] - offsets[g]);
    return Value::array(Array::from_floats(std::move(out)));
  };
  if (name == U"sum") return kept(numbers::wrap_sum, [](const double* v, size_t n) { return np::sum(v, n); });
  if (name == U"prod")
    return kept(numbers::wrap_product, [](const double* v, size_t n) {
      double p = 1.0;
      for (size_t i = 0; i < n; ++i) p *= v[i];
      return p;
    });
  if (name == U"min")
    return kept([](const int64_t* v, size_t n) { return np::least_or_greatest<true>(v, v + n); },
                [](const double* v, size_t n) { return np::least_or_greatest<true>(v, v + n); });
  if (name == U"max")
    return kept([](const int64_t* v, size_t n) { return np::least_or_greatest<false>(v, v + n); },
                [](const double* v, size_t n) { return np::least_or_greatest<false>(v, v + n); });
  if (name == U"size") {
    IntVector out(count);
    for (size_t g = 0; g < count; ++g) out[g] = static_cast<int64_t>(offsets[g + 1] - offsets[g]);
    return Value::array(Array::from_ints(std::move(out)));
  }
  if (name == U"mean") return floats([](const auto& a) { return a.mean(); });
  if (name == U"median") return floats([](const auto& a) { return a.median(); });
  if (name == U"var") return floats([](const auto& a) { return a.var(); });
  return floats([](const auto& a) { return std::sqrt(a.var()); });
}

Value group_by(const Value& groups, const Value& values, const Value& agg) {
  std::vector<uint32_t> ids;
  const size_t count = group_ids(groups, ids);
  const ArrayRef x = numeric_column(values);
  if (ids.size() != x->size()) value_error("`groups` and `values` must have the same length");
  if (ids.empty()) return Value::array(Array::from_floats({}));
  const Text& name = aggregation_name(agg);
  std::vector<size_t> offsets = group_offsets(ids, count);
  const Array& column = *x;  // read in place, even a caller's
  if (name == U"sum" && column.dtype() == DType::Float64 && count <= kStagedGroups)
    return Value::array(Array::from_floats(staged_sums(column.floats.data(), ids, offsets)));
  return aggregated(gathered(column, ids, std::move(offsets)), name);
}

Member func_group_by() {
  return builtin("func_group_by", {positional("groups"), positional("values"), positional("agg")},
                 "Groups values according to the provided group labels and applies a specified NumPy aggregation "
                 "function to each group.",
                 group_by);
}

}  // namespace

ModuleTable group_by_members() { return {func_group_by()}; }

}  // namespace expr::fn::list
