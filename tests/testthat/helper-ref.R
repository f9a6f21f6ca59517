# Reference tables written by tools/make_reference.py (mpmath). Every number
# is stored as a hexadecimal float as well as in decimal; the hex columns are
# read, since R parses them exactly.
read_ref <- function(name) {
  raw <- utils::read.csv(test_path("ref", name), colClasses = "character")
  hex <- grep("_hex$", names(raw), value = TRUE)
  out <- lapply(raw[hex], as.numeric)
  names(out) <- sub("_hex$", "", hex)
  as.data.frame(out)
}

# Relative error, taken as the absolute error where the reference is 0.
rel_err <- function(x, ref) {
  ifelse(ref == 0, abs(x), abs(x - ref) / abs(ref))
}

# Expects `err` (an error measure per case) to be at most `tol` everywhere,
# and names the worst case otherwise. `cases` is a data frame describing
# the cases, one row each.
expect_err_below <- function(err, tol, cases, what = "error") {
  bad <- is.na(err) | err > tol
  worst <- if (all(is.na(err))) 1L else which.max(replace(err, is.na(err), Inf))
  desc <- paste(names(cases), signif(unlist(cases[worst, , drop = TRUE]), 17),
                sep = " = ", collapse = ", ")
  expect(!any(bad), sprintf(
    "%d of %d cases have %s above %g; worst %s at %s",
    sum(bad), length(err), what, tol, format(err[worst], digits = 3), desc))
  invisible(err)
}

# Neighbouring doubles of a positive finite x.
ulp_above <- function(x) 2^(floor(log2(x)) - 52)
nextafter_up <- function(x) x + ulp_above(x)
nextafter_down <- function(x) {
  x - ifelse(x == 2^floor(log2(x)), ulp_above(x) / 2, ulp_above(x))
}
