#!/usr/bin/env bash
# Runs tools/memcheck.R under valgrind memcheck against the installed
# package and fails if valgrind reports any error in ondrel's own code.
#   bash tools/memcheck.sh
#   R_LIBS=/path/to/library bash tools/memcheck.sh   (ondrel installed there)
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
R -d "valgrind --tool=memcheck --error-exitcode=0 --track-origins=yes --num-callers=30 --log-file=$log" \
  --vanilla --no-echo -f tools/memcheck.R
# Errors whose stack passes through ondrel.so belong to the library.
if awk '/^==[0-9]+== (Invalid|Conditional jump|Use of uninitialised|Mismatched|Source and destination overlap|Syscall param|Argument .* of function)/ {e=1; blk=$0; next}
        e && /ondrel\.so|(bessel_ratio|kappa_bounds|kappa_solver|vm_likelihood|init)\.cpp/ {print blk; found=1; e=0}
        /^==[0-9]+== $/ {e=0}
        END {exit !found}' "$log"; then
  echo "memcheck: errors attributed to ondrel (full log: $log)" >&2
  exit 1
fi
grep -E "ERROR SUMMARY" "$log" | tail -1
echo "memcheck: no error attributed to ondrel (full log: $log)"
