# Another package's native code reaches the kernels through the installed
# header, which looks them up by name through R: a small package with
# `LinkingTo: ondrel` and `Imports: ondrel` is built into a temporary library
# and calls each kernel.

linking_pkg_c <- '
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <ondrel.h>

/* The kernel named by `name`, applied to the doubles in `args`. */
SEXP call_kernel(SEXP name, SEXP args) {
    const char *k = CHAR(STRING_ELT(name, 0));
    const double *a = REAL(args);
    double v;
    if (!strcmp(k, "_mycfP")) v = _mycfP(a[0], a[1], a[2], a[3]);
    else if (!strcmp(k, "_A_PCF")) v = _A_PCF(a[0], a[1], a[2]);
    else if (!strcmp(k, "_Aprime_PCF")) v = _Aprime_PCF(a[0], a[1], a[2], a[3]);
    else if (!strcmp(k, "_Ginv")) v = _Ginv(a[0], a[1], a[2]);
    else if (!strcmp(k, "_Rinv_lower_Amos_bound")) v = _Rinv_lower_Amos_bound(a[0], a[1]);
    else if (!strcmp(k, "_Rinv_upper_Amos_bound")) v = _Rinv_upper_Amos_bound(a[0], a[1]);
    else Rf_error("unknown kernel %s", k);
    return Rf_ScalarReal(v);
}

static const R_CallMethodDef entries[] = {
    {"call_kernel", (DL_FUNC) &call_kernel, 2}, {NULL, NULL, 0}};

void R_init_ondrellink(DllInfo *dll) {
    R_registerRoutines(dll, NULL, entries, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
    ondrel_load_kernels();
}
'

build_linking_pkg <- function(dir, lib) {
  pkg <- file.path(dir, "ondrellink")
  dir.create(file.path(pkg, "src"), recursive = TRUE)
  dir.create(file.path(pkg, "R"))
  writeLines(c("Package: ondrellink", "Version: 0.0.1",
               "Title: Calls the Kernels of ondrel from C",
               "Description: Test package.", "License: GPL (>= 2)",
               "Author: ondrel developers", "Maintainer: ondrel developers <maintainer@ondrel.org>",
               "LinkingTo: ondrel", "Imports: ondrel", "NeedsCompilation: yes"),
             file.path(pkg, "DESCRIPTION"))
  writeLines(c("useDynLib(ondrellink, .registration = TRUE)",
               "importFrom(ondrel, bessel_ratio)", "export(kernel)"),
             file.path(pkg, "NAMESPACE"))
  writeLines("kernel <- function(name, ...) .Call(call_kernel, name, as.double(c(...)))",
             file.path(pkg, "R", "kernel.R"))
  writeLines(linking_pkg_c, file.path(pkg, "src", "call.c"))
  # The child R CMD INSTALL must find ondrel where this session found it.
  libs <- paste(c(lib, .libPaths()), collapse = .Platform$path.sep)
  out <- suppressWarnings(system2(
    file.path(R.home("bin"), "R"),
    c("CMD", "INSTALL", "--no-test-load", "-l", shQuote(lib), shQuote(pkg)),
    stdout = TRUE, stderr = TRUE, env = paste0("R_LIBS=", shQuote(libs))))
  if (!is.null(attr(out, "status"))) {
    return(structure(FALSE, log = paste(out, collapse = "\n")))
  }
  TRUE
}

test_that("a package linking to ondrel calls every kernel through the header", {
  skip_on_cran()
  dir <- tempfile("linking")
  lib <- file.path(dir, "lib")
  dir.create(lib, recursive = TRUE)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  ok <- build_linking_pkg(dir, lib)
  skip_if(!isTRUE(ok), paste("cannot build a package here:", attr(ok, "log")))
  # The name is held in a variable: the package exists only in this test.
  pkg <- "ondrellink"
  ns <- loadNamespace(pkg, lib.loc = lib)
  on.exit(unloadNamespace(pkg), add = TRUE, after = FALSE)
  kernel <- ns$kernel

  for (k in c(0, 1e-6, 0.7, 12, 3e4)) {
    for (p in c(2, 3, 4.68)) {
      expect_identical(kernel("_A_PCF", k, p, 1e-6), .Call(A_PCF, k, p))
      expect_identical(kernel("_Aprime_PCF", k, p, NaN, 1e-6),
                       .Call(Aprime_PCF, k, p, NA_real_))
      expect_identical(kernel("_Aprime_PCF", k, p, 0.3, 1e-6),
                       .Call(Aprime_PCF, k, p, 0.3))
      if (k > 1e-6) {
        expect_identical(kernel("_mycfP", k, p / 2, 0, 1e-6), .Call(A_PCF, k, p))
      }
    }
  }
  for (rho in c(0, 0.4, 0.95, 0.999999)) {
    for (nu in c(0, 0.5, 10)) {
      expect_identical(kernel("_Ginv", rho, nu + 0.5, nu + 1.5),
                       .Call(Ginv, rho, nu + 0.5, nu + 1.5))
      expect_identical(kernel("_Rinv_lower_Amos_bound", rho, nu),
                       .Call(Rinv_lower_Amos_bound, rho, nu))
      expect_identical(kernel("_Rinv_upper_Amos_bound", rho, nu),
                       .Call(Rinv_upper_Amos_bound, rho, nu))
    }
  }
})
