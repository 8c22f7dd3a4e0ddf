"""Core services of the platform that the expression engine uses."""
