"""The platform packages the expression engine is reachable through."""
