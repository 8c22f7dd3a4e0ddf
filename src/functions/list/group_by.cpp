// Aggregation of values by group labels.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/array_cast.hpp"
#include "core/column_reader.hpp"
#include "core/numbers.hpp"
#include "core/text/text.hpp"
#include "functions/framework/declare.hpp"
#include "functions/list/families.hpp"
#include "functions/list/support.hpp"
#include "functions/numpy/numpy.hpp"
#include "platform/helpers/numbering.hpp"

namespace expr::fn::list {

namespace {

// What an aggregation gives for each group.
enum class Gives {
  ElementKind,  // the values' own kind, booleans staying booleans
  Number,       // int64 for booleans and integers, float64 for floats
  Float,        // float64
  Count,        // the group's size
};

// The aggregations `agg` may name, each numpy's reduction of that name over
// one group's gathered values (integers and booleans gathered as int64).
struct Aggregation {
  const char32_t* name;
  Gives gives;
  double (*of_floats)(std::span<const double>);
  int64_t (*of_ints)(std::span<const int64_t>);          // ElementKind and Number
  double (*of_ints_as_float)(std::span<const int64_t>);  // Float
};
const Aggregation kAggregations[] = {
    {U"sum", Gives::Number, np::nansum, np::nansum<int64_t>, nullptr},
    {U"mean", Gives::Float, np::mean<double>, nullptr, np::mean<int64_t>},
    {U"median", Gives::Float, np::median<double>, nullptr, np::median<int64_t>},
    {U"min", Gives::ElementKind, np::nanmin, np::nanmin<int64_t>, nullptr},
    {U"max", Gives::ElementKind, np::nanmax, np::nanmax<int64_t>, nullptr},
    {U"std", Gives::Float, np::std_dev<double>, nullptr, np::std_dev<int64_t>},
    {U"var", Gives::Float, np::var<double>, nullptr, np::var<int64_t>},
    {U"size", Gives::Count, nullptr, nullptr, nullptr},
    {U"prod", Gives::Number, np::nanprod, np::nanprod<int64_t>, nullptr},
};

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

// The aggregation `agg` names, or the error numpy's names give.
const Aggregation& aggregation(const Value& agg) {
  if (!agg.is_text()) type_error("`agg` must be a string naming a NumPy function: e.g., 'mean', 'sum'");
  const Text& name = agg.as_text();
  const auto* found = std::find_if(std::begin(kAggregations), std::end(kAggregations),
                                   [&name](const Aggregation& a) { return name == a.name; });
  if (found == std::end(kAggregations))
    value_error("`agg='" + text_to_utf8(name) +
                "'` is not a valid permitted NumPy function name. Examples: 'sum', 'mean', 'max', 'min', 'median', "
                "'std'");
  return *found;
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

// The aggregation `agg` of every group.
Value aggregated(const Gathered& groups, const Aggregation& agg) {
  const size_t count = groups.count();
  const std::vector<size_t>& offsets = groups.offsets;
  // out[g] = reduce(group g's values in `column`), for every group.
  auto each_group = [&](auto& out, auto reduce, const auto& column) {
    interrupt::Meter meter;  // groups of any size
    for (size_t g = 0; g < count; ++g) {
      const size_t first = offsets[g], n = offsets[g + 1] - first;
      meter.add(n + 1);
      out[g] = reduce(std::span(column.data() + first, n));
    }
  };
  if (agg.gives == Gives::Count) {
    IntVector out(count);
    for (size_t g = 0; g < count; ++g) out[g] = static_cast<int64_t>(offsets[g + 1] - offsets[g]);
    return Value::array(Array::from_ints(std::move(out)));
  }
  if (!groups.integers) {
    FloatVector out(count);
    each_group(out, agg.of_floats, groups.floats);
    return Value::array(Array::from_floats(std::move(out)));
  }
  if (agg.gives == Gives::Float) {
    FloatVector out(count);
    each_group(out, agg.of_ints_as_float, groups.ints);
    return Value::array(Array::from_floats(std::move(out)));
  }
  IntVector out(count);
  each_group(out, agg.of_ints, groups.ints);
  if (groups.bools && agg.gives == Gives::ElementKind)
    return Value::array(Array::from_bools(BoolVector(out.begin(), out.end())));
  return Value::array(Array::from_ints(std::move(out)));
}

Value group_by(const Value& groups, const Value& values, const Value& agg) {
  std::vector<uint32_t> ids;
  const size_t count = group_ids(groups, ids);
  const ArrayRef x = numeric_column(values);
  if (ids.size() != x->size()) value_error("`groups` and `values` must have the same length");
  if (ids.empty()) return Value::array(Array::from_floats({}));
  const Aggregation& asked = aggregation(agg);
  std::vector<size_t> offsets = group_offsets(ids, count);
  const Array& column = *x;  // read in place, even a caller's
  if (agg.as_text() == U"sum" && column.dtype() == DType::Float64 && count <= kStagedGroups)
    return Value::array(Array::from_floats(staged_sums(column.floats.data(), ids, offsets)));
  return aggregated(gathered(column, ids, std::move(offsets)), asked);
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
