#!/usr/bin/env bash
# Builds a variant of the package and runs the test suite against it:
#   bash tools/check-variant.sh dd        double-double running values in the
#                                          Bessel ratio (what platforms whose
#                                          long double is no wider than double
#                                          use, e.g. arm64 macOS)
#   bash tools/check-variant.sh scalar    libm sin/cos in the summed
#                                          likelihood modes (what processors
#                                          without AVX2 and FMA use)
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  dd) flags=-DONDREL_WIDE_DD ;;
  scalar) flags=-DONDREL_NO_AVX2 ;;
  *) echo "usage: $0 dd|scalar" >&2; exit 2 ;;
esac
tmp=$(mktemp -d)
git archive HEAD | tar -x -C "$tmp"
mkdir -p "$tmp/lib"
PKG_CPPFLAGS="$flags" R CMD INSTALL --no-test-load -l "$tmp/lib" "$tmp" >/dev/null
NOT_CRAN=true Rscript -e ".libPaths(c('$tmp/lib', .libPaths()))" \
  -e 'testthat::test_dir("tests/testthat", package = "ondrel", load_package = "installed")'
