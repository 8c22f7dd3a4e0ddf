// The parser of the expression language, the parse cache and the node listing.
//
// `parse` runs one LALR(1) pass (tables from lalr.hpp, tokens from the
// contextual lexer of lexer.hpp) and gives, for every text, the tree the lark
// toolkit's LALR parser built from `EXPRESSION_GRAMMAR` would give, or refuses
// it with the same error class, token and position (`ParseError`).
//
// Depth. Parsing itself uses explicit stacks, and any text is read in time
// linear in its length. The trees, though, are walked by code that may recurse
// (the evaluator), so the parser admits trees of at most `kMaxTreeDepth` nested
// nodes (`Node::height`), about what the host's own recursion limit lets a
// tree walker reach, and raises RecursionError ("maximum recursion depth
// exceeded while parsing") as soon as a deeper node would be built. Code that
// walks a parsed tree recursively therefore never goes deeper than that.
// Parentheses build no node: a thousand nested pairs around a number are fine.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/node.hpp"
#include "engine/parse_error.hpp"

namespace expr::engine {

inline constexpr std::uint32_t kMaxTreeDepth = 1000;

// A fresh tree for `text`, bypassing the cache. Throws ParseError for a text
// the grammar refuses, PyError(RecursionError) for one nested too deeply.
NodeRef parse(TextView text);

// The tree for `text` through the cache of the 32 most recently used texts:
// while a text stays cached, every call returns the very same tree object.
// Refused texts are never stored. Safe to call from several threads at once
// (two threads missing on the same text may both parse it).
NodeRef parse_expression(TextView text);

// Every node of the tree of `text` (through the cache), root first, in
// pre-order; tokens are not listed. A new vector on each call, holding the
// cached tree's own nodes.
std::vector<NodeRef> tokenize_expression(TextView text);

inline constexpr std::size_t kParseCacheSize = 32;
// Number of texts held by the cache (for tests and diagnostics).
std::size_t parse_cache_size();

}  // namespace expr::engine
