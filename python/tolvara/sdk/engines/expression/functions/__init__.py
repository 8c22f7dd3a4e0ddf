"""The built-in functions: the framework (`base`) and one module per group."""
