/*
 * The short overloads forward to the full ones, so a single `Eval` visit from the formula's root
 * does the work, and `solve` adds a check of what comes back.
 */
#include "engine/solve.hpp"

#include "engine/validator.hpp"

namespace expr::engine {

Value evaluate(const Formula& formula, const Variables& variables) {
  return evaluate(formula, variables, &fn::get_functions());
}

Value evaluate(const Formula& formula, const Variables& variables, const fn::Registry* functions) {
  Eval evaluator(&variables, functions);
  return evaluator.visit(*formula.root());
}

Value solve(const Formula& formula, const Variables& variables) {
  return solve(formula, variables, &fn::get_functions());
}

Value solve(const Formula& formula, const Variables& variables, const fn::Registry* functions) {
  Value result = evaluate(formula, variables, functions);
  // Throws for a refused value, so the return is reached by valid results alone.
  validate_internal_values(result);
  return result;
}

Value evaluate_expression(TextView expression, const Variables& variables) {
  return evaluate(*parse_formula(expression), variables);
}

}  // namespace expr::engine
