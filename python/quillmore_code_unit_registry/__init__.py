"""Registry of the code units of a database migration project."""
