"""Runs the engine on a few example formulas (the README's run command)."""
import expression

print("expression module loaded:", expression.__doc__)
