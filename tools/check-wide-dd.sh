#!/usr/bin/env bash
# Builds the package with double-double running values (the precision used
# where long double is no wider than double, e.g. on arm64 macOS) and runs
# the Bessel-ratio and solver tests against that build.
#   bash tools/check-wide-dd.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
git archive HEAD | tar -x -C "$tmp"
mkdir -p "$tmp/lib"
PKG_CPPFLAGS=-DONDREL_WIDE_DD R CMD INSTALL --no-test-load -l "$tmp/lib" "$tmp" >/dev/null
Rscript -e ".libPaths(c('$tmp/lib', .libPaths()))" \
  -e 'testthat::test_dir("tests/testthat", package = "ondrel", load_package = "installed", filter = "bessel|kappa")'
