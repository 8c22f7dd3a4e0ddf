// The engine facade's core steps: which of a formula's nodes name variables.
#pragma once

#include <vector>

#include "core/value.hpp"
#include "engine/node.hpp"
#include "platform/settings.hpp"

namespace expr::engine {

// Node kinds whose token text keeps its two delimiting characters.
bool is_remove_quote_type(Rule r) noexcept;

// A node's text: its first child's token text, less the delimiters for the
// quoted kinds. A node whose first child is a node raises AttributeError, a
// childless one IndexError, as reading `children[0].value` would.
Text get_data(const Node& x);

// The texts of the nodes among `nodes` whose kind is in `kinds`, each once, in
// the order first met.
std::vector<Text> used_names(const std::vector<NodeRef>& nodes, const settings::DataTypes& kinds);

}  // namespace expr::engine
