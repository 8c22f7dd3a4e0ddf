// Evaluating a cached formula: `evaluate` gives its value as the evaluator
// computes it, `solve` the value checked as a result must be.
#pragma once

#include "core/value.hpp"
#include "engine/evaluator.hpp"
#include "engine/formula.hpp"
#include "functions/framework/registry.hpp"

namespace expr::engine {

// The value of `formula` over `variables`: calls looked up in `functions`, by
// default the process-wide registry (null: no registry, and a call raises the
// TypeError of indexing None).
Value evaluate(const Formula& formula, const Variables& variables);
Value evaluate(const Formula& formula, const Variables& variables, const fn::Registry* functions);

// The value of `formula` over `variables`, checked as a result must be
// (`validate_internal_values`).
Value solve(const Formula& formula, const Variables& variables);
Value solve(const Formula& formula, const Variables& variables, const fn::Registry* functions);

// `evaluate` of the cached formula of `expression` (C++ tests and benchmarks
// start from a text).
Value evaluate_expression(TextView expression, const Variables& variables);

}  // namespace expr::engine
