# Keeps the compiled routines' registered symbols in the namespace.
NULL
