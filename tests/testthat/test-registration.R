routines <- c(Ginv = 3L, Rinv_lower_Amos_bound = 2L, Rinv_upper_Amos_bound = 2L,
              A_PCF = 2L, Aprime_PCF = 3L, solve_kappa_Newton_Fourier = 2L,
              circ_density = 6L, circ_score = 5L)
kernels <- c("_mycfP", "_A_PCF", "_Aprime_PCF", "_Ginv",
             "_Rinv_lower_Amos_bound", "_Rinv_upper_Amos_bound")
dll_path <- function() getLoadedDLLs()[["ondrel"]][["path"]]

test_that("exactly the eight .Call routines are registered", {
  reg <- getDLLRegisteredRoutines("ondrel")
  calls <- reg$.Call
  expect_identical(names(calls), names(routines))
  expect_identical(vapply(calls, function(r) r$numParameters, 0L), routines)
  expect_length(reg$.C, 0)
  expect_length(reg$.Fortran, 0)
  expect_length(reg$.External, 0)
})

test_that("a call by symbol object and by name give the same result", {
  k <- c(0, 5e-7, 0.3, 2, 40)
  rho <- c(0, 0.2, 0.7, 0.95, 0.999)
  nu <- c(0, 0, 0.5, 1, 3)
  same <- function(sym, name, ...) {
    expect_identical(.Call(sym, ...), .Call(name, ..., PACKAGE = "ondrel"),
                     label = name)
  }
  same(ondrel:::A_PCF, "A_PCF", k, 3)
  same(ondrel:::Aprime_PCF, "Aprime_PCF", k, 2, NA_real_)
  same(ondrel:::Ginv, "Ginv", rho, nu + 0.5, nu + 1.5)
  same(ondrel:::Rinv_lower_Amos_bound, "Rinv_lower_Amos_bound", rho, nu)
  same(ondrel:::Rinv_upper_Amos_bound, "Rinv_upper_Amos_bound", rho, nu)
  same(ondrel:::solve_kappa_Newton_Fourier, "solve_kappa_Newton_Fourier",
       rho, 100L)
})

test_that("every routine and kernel is found by its symbol name", {
  for (name in c(names(routines), kernels)) {
    info <- getNativeSymbolInfo(name, "ondrel")
    expect_s3_class(info, "NativeSymbolInfo")
    expect_identical(info$name, name)
    expect_true(is.loaded(name, PACKAGE = "ondrel"), label = name)
  }
})

test_that("the shared library exports exactly the documented symbols", {
  nm <- Sys.which("nm")
  skip_if(!nzchar(nm), "nm is not available")
  out <- suppressWarnings(system2(nm, c("-D", "--defined-only",
                                        shQuote(dll_path())),
                                  stdout = TRUE, stderr = FALSE))
  skip_if(!is.null(attr(out, "status")), "nm cannot read the library")
  syms <- vapply(strsplit(trimws(out), "[[:space:]]+"),
                 function(f) f[length(f)], "")
  expect_setequal(syms, c("R_init_ondrel", names(routines), kernels))
  expect_identical(anyDuplicated(syms), 0L)
})

# Native code elsewhere calls the kernels as plain C functions: once through
# the address R hands out for the symbol, once by looking the name up in the
# loaded library.
native_caller <- '
#include <R.h>
#include <Rinternals.h>
#include <dlfcn.h>

typedef double (*fn2)(double, double);
typedef double (*fn3)(double, double, double);
typedef double (*fn4)(double, double, double, double);

static SEXP apply_kernel(DL_FUNC f, SEXP args) {
    const double *a = REAL(args);
    switch (Rf_length(args)) {
    case 2: return Rf_ScalarReal(((fn2) f)(a[0], a[1]));
    case 3: return Rf_ScalarReal(((fn3) f)(a[0], a[1], a[2]));
    case 4: return Rf_ScalarReal(((fn4) f)(a[0], a[1], a[2], a[3]));
    }
    Rf_error("unexpected number of arguments");
    return R_NilValue;
}

SEXP kernel_by_address(SEXP ptr, SEXP args) {
    return apply_kernel(R_ExternalPtrAddrFn(ptr), args);
}

SEXP kernel_by_name(SEXP path, SEXP name, SEXP args) {
    void *h = dlopen(CHAR(STRING_ELT(path, 0)), RTLD_NOW | RTLD_NOLOAD);
    if (!h) Rf_error("the library is not loaded");
    void *f = dlsym(h, CHAR(STRING_ELT(name, 0)));
    if (!f) { dlclose(h); Rf_error("symbol not found"); }
    SEXP out = PROTECT(apply_kernel((DL_FUNC) f, args));
    dlclose(h);
    UNPROTECT(1);
    return out;
}
'

test_that("the exported kernels are callable from native code", {
  skip_on_cran()
  dir <- tempfile("native")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  src <- file.path(dir, "caller.c")
  so <- file.path(dir, paste0("caller", .Platform$dynlib.ext))
  writeLines(native_caller, src)
  log <- suppressWarnings(system2(
    file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "-o", shQuote(so),
                                     shQuote(src)),
    stdout = TRUE, stderr = TRUE, env = "PKG_LIBS=-ldl"))
  skip_if(!is.null(attr(log, "status")) || !file.exists(so),
          "cannot compile native code here")
  dll <- dyn.load(so)
  on.exit(dyn.unload(so), add = TRUE, after = FALSE)

  by_address <- function(name, ...) {
    ptr <- getNativeSymbolInfo(name, "ondrel")$address
    .Call("kernel_by_address", ptr, c(...), PACKAGE = dll[["name"]])
  }
  by_name <- function(name, ...) {
    .Call("kernel_by_name", dll_path(), name, c(...), PACKAGE = dll[["name"]])
  }
  for (call in list(by_address, by_name)) {
    for (k in c(0, 1e-6, 0.7, 12)) {
      for (p in c(2, 4.68)) {
        expect_identical(call("_A_PCF", k, p, 1e-6), bessel_ratio(k, p))
        expect_identical(call("_Aprime_PCF", k, p, NaN, 1e-6),
                         .Call(ondrel:::Aprime_PCF, k, p, NaN))
        expect_identical(call("_Aprime_PCF", k, p, 0.3, 1e-6),
                         bessel_ratio_deriv(k, p, A = 0.3))
      }
    }
    # The continued fraction by itself, at order p / 2.
    for (k in c(0.7, 12)) {
      expect_identical(call("_mycfP", k, 4.68 / 2, 0, 1e-6), bessel_ratio(k, 4.68))
    }
    for (rho in c(0, 0.4, 0.95)) {
      expect_identical(call("_Ginv", rho, 0.5, 1.5), kappa_ginv(rho, 0.5, 1.5))
      for (nu in c(0, 1.5)) {
        b <- unname(kappa_bounds(rho, nu)[1, ])
        expect_identical(call("_Rinv_lower_Amos_bound", rho, nu), b[1])
        expect_identical(call("_Rinv_upper_Amos_bound", rho, nu), b[2])
      }
    }
  }
})
