// Process-wide configuration the engine reads by key.
//
// Two keys exist: ENGINES_EXPRESSION_DEFAULT_DATA_TYPES (the parse-node kinds
// whose text names a caller's variable) and SIMPLE_UNIQUE_ID_LENGTH (default
// length of random identifiers). Readers take an immutable snapshot, so a read
// is one atomic load and never sees a half-written update; writers replace the
// whole snapshot.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace expr::settings {

using DataTypes = std::set<std::string>;

struct Snapshot {
  std::shared_ptr<const DataTypes> engines_expression_default_data_types;
  int64_t simple_unique_id_length;
};

// The current values, as one consistent snapshot.
std::shared_ptr<const Snapshot> current();
// Moves with every write: while it stays, a snapshot read before holds the
// current values (a cheaper question than reading the snapshot again).
uint64_t version() noexcept;

std::shared_ptr<const DataTypes> engines_expression_default_data_types();
// Its value until a caller sets one: the kinds of the nodes that name variables.
const DataTypes& default_data_types();
int64_t simple_unique_id_length();

void set_engines_expression_default_data_types(DataTypes types);
void set_simple_unique_id_length(int64_t length);

// Back to {"cpp_var", "str_var"} and 12 (for tests that change settings).
void reset_defaults();

}  // namespace expr::settings
