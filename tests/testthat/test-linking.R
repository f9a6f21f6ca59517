# Another package's native code reaches the kernels through the installed
# header, which looks them up by name through R and loads ondrel's namespace
# first where it is not loaded: small packages with `LinkingTo: ondrel` and
# `Imports: ondrel` are built into a temporary library and call the kernels,
# one importing from ondrel's namespace, one importing nothing.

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

void R_init_@PKG@(DllInfo *dll) {
    R_registerRoutines(dll, NULL, entries, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
    if (@LOAD_IN_INIT@) ondrel_load_kernels();
}
'

# Builds package `pkg` into `lib`. With `import`, its NAMESPACE imports from
# ondrel and its R_init_ function fetches the kernels; without, it imports
# nothing, and fetches them in R_init_ only if the environment variable
# ONDREL_LINK_LOAD_IN_INIT is set, otherwise on the first call.
build_linking_pkg <- function(dir, lib, pkg, import) {
  src <- file.path(dir, pkg)
  dir.create(file.path(src, "src"), recursive = TRUE)
  dir.create(file.path(src, "R"))
  writeLines(c(paste("Package:", pkg), "Version: 0.0.1",
               "Title: Calls the Kernels of ondrel from C",
               "Description: Test package.", "License: GPL (>= 2)",
               "Author: ondrel developers", "Maintainer: ondrel developers <maintainer@ondrel.org>",
               "LinkingTo: ondrel", "Imports: ondrel", "NeedsCompilation: yes"),
             file.path(src, "DESCRIPTION"))
  writeLines(c(sprintf("useDynLib(%s, .registration = TRUE)", pkg),
               if (import) "importFrom(ondrel, bessel_ratio)", "export(kernel)"),
             file.path(src, "NAMESPACE"))
  writeLines("kernel <- function(name, ...) .Call(call_kernel, name, as.double(c(...)))",
             file.path(src, "R", "kernel.R"))
  code <- gsub("@PKG@", pkg, linking_pkg_c, fixed = TRUE)
  code <- gsub("@LOAD_IN_INIT@",
               if (import) "1" else "getenv(\"ONDREL_LINK_LOAD_IN_INIT\") != NULL",
               code, fixed = TRUE)
  writeLines(c("#include <stdlib.h>", code), file.path(src, "src", "call.c"))
  # The child R CMD INSTALL must find ondrel where this session found it.
  libs <- paste(c(lib, .libPaths()), collapse = .Platform$path.sep)
  out <- suppressWarnings(system2(
    file.path(R.home("bin"), "R"),
    c("CMD", "INSTALL", "--no-test-load", "-l", shQuote(lib), shQuote(src)),
    stdout = TRUE, stderr = TRUE, env = paste0("R_LIBS=", shQuote(libs))))
  if (!is.null(attr(out, "status"))) {
    return(structure(FALSE, log = paste(out, collapse = "\n")))
  }
  TRUE
}

# A temporary library holding package `pkg` (build_linking_pkg()), removed
# when the calling test ends; skips the test where no package can be built.
linking_pkg_lib <- function(pkg, import, env = parent.frame()) {
  dir <- tempfile("linking")
  lib <- file.path(dir, "lib")
  dir.create(lib, recursive = TRUE)
  do.call(on.exit, list(call("unlink", dir, recursive = TRUE), add = TRUE), envir = env)
  ok <- build_linking_pkg(dir, lib, pkg, import)
  skip_if(!isTRUE(ok), paste("cannot build a package here:", attr(ok, "log")))
  lib
}

test_that("a package linking to ondrel calls every kernel through the header", {
  skip_on_cran()
  lib <- linking_pkg_lib("ondrellink", import = TRUE)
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

test_that("a package importing nothing from ondrel has the header load ondrel", {
  skip_on_cran()
  lib <- linking_pkg_lib("ondrelbare", import = FALSE)
  # In a fresh process, where nothing has loaded ondrel: whether ondrel's
  # namespace is loaded after loading the package and after calling the
  # kernels, then the kernels' values as hex floats.
  calls <- list(c("_A_PCF", 3, 2, 1e-6), c("_Aprime_PCF", 0.7, 4.68, NaN, 1e-6),
                c("_mycfP", 12, 1, 0, 1e-6), c("_Ginv", 0.4, 0.5, 1.5),
                c("_Rinv_lower_Amos_bound", 0.95, 0), c("_Rinv_upper_Amos_bound", 0.95, 0))
  script <- function(libs) c(
    sprintf(".libPaths(%s)", paste(deparse(libs), collapse = "")),
    "ns <- loadNamespace('ondrelbare')",
    "loaded <- isNamespaceLoaded('ondrel')",
    sprintf("calls <- %s", paste(deparse(calls), collapse = "")),
    "v <- vapply(calls, function(a) tryCatch(sprintf('%a', ns$kernel(a[1], as.double(a[-1]))),",
    "            error = function(e) conditionMessage(e)), '')",
    "cat(loaded, isNamespaceLoaded('ondrel'), v, sep = '\\n')")
  expected <- sprintf("%a", c(.Call(A_PCF, 3, 2), .Call(Aprime_PCF, 0.7, 4.68, NaN),
                              .Call(A_PCF, 12, 2), .Call(Ginv, 0.4, 0.5, 1.5),
                              .Call(Rinv_lower_Amos_bound, 0.95, 0),
                              .Call(Rinv_upper_Amos_bound, 0.95, 0)))
  run <- function(libs, env = character()) {
    run_in_subprocess(script(libs), timeout = 60, attach = FALSE, env = env)
  }
  # Fetched on the first call: the call loads ondrel.
  expect_identical(run(c(lib, .libPaths())), c("FALSE", "TRUE", expected))
  # Fetched in R_init_, while the package's namespace is being loaded.
  expect_identical(run(c(lib, .libPaths()), env = "ONDREL_LINK_LOAD_IN_INIT=1"),
                   c("TRUE", "TRUE", expected))
  # Where ondrel cannot be loaded (no site libraries, only R's own), each
  # call is an R error, not a crash (R's own messages about the failed
  # loadNamespace() come first).
  skip_if(nzchar(system.file(package = "ondrel", lib.loc = .Library)),
          "ondrel is installed in R's own library")
  out <- tail(run(lib, env = "R_LIBS_SITE=/nonexistent"), 2 + length(calls))
  expect_identical(out[1:2], c("FALSE", "FALSE"))
  expect_true(all(grepl("ondrel's kernel _.* was not found: the namespace of ondrel could not be loaded",
                        out[-(1:2)])))
})
