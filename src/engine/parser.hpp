// The parser of the expression language.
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
// Each open bracket (and each prefix operator before its operand) takes a
// place on the parser's stack, though, kept until its end is read: the stack
// holds at most `kMaxStackDepth` of them, and a text nested deeper raises the
// same RecursionError once it passes that depth, its rest unread (a run of
// 10**7 open brackets would otherwise take a gigabyte before its refusal).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/node.hpp"
#include "engine/parse_error.hpp"

namespace expr::engine {

inline constexpr std::uint32_t kMaxTreeDepth = 1000;
inline constexpr std::size_t kMaxStackDepth = std::size_t{1} << 18;

// A fresh tree for `text`, bypassing the cache. Throws ParseError for a text
// the grammar refuses, PyError(RecursionError) for one nested too deeply.
NodeRef parse(TextView text);

}  // namespace expr::engine
