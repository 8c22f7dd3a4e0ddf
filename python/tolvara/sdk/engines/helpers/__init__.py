"""Helper routines of the platform that the expression engine's built-ins call."""
