# A_p'(kappa) from aprime_exact() against tools/make_aprime_reference.py
# (mpmath at 40 + 2 log10(kappa) digits).

aprime <- function(kappa, p) ondrel:::aprime_exact(kappa, p)

test_that("aprime_exact() is within 1e-14 of the reference for p in [1, 1e6]", {
  tab <- read_ref("aprime.csv")
  got <- aprime(tab$kappa, tab$p)
  normal <- tab$Aprime >= 2^-1022
  expect_err_below(rel_err(got[normal], tab$Aprime[normal]), 1e-14,
                   tab[normal, c("p", "kappa")], "relative error")
  # Where the true value is subnormal, within one subnormal step (2^-1074)
  # of it, and 0 only where it rounds to 0.
  expect_err_below(abs(got[!normal] - tab$Aprime[!normal]) / 2^-1074, 1,
                   tab[!normal, c("p", "kappa")], "error in units of 2^-1074")
  expect_identical(got[!normal] > 0, tab$Aprime[!normal] > 0)
})

test_that("aprime_exact() is positive and decreasing in kappa wherever representable", {
  k <- c(0, 10^seq(-8, 300, length.out = 400))
  for (p in c(1, 1 + 2^-40, 1.5, 2, 3, 10, 79, 80, 1e3, 1e6)) {
    v <- aprime(k, rep(p, length(k)))
    # p = 1 is sech^2(kappa), 0 from kappa ~ 373; otherwise about
    # (p - 1) / (2 kappa^2), 0 once that is below 2^-1075 (kappa ~ 2^537).
    last <- if (p == 1) 372 else 0.5 * sqrt((p - 1) / 2) * 2^537
    expect_true(all(v[k <= last] > 0), info = paste("p =", p))
    expect_true(all(v >= 0), info = paste("p =", p))
    expect_true(all(diff(v) <= 0), info = paste("p =", p))
  }
})

test_that("aprime_exact() is continuous across kappa = 30 and p = 80", {
  # Consecutive doubles on either side of each switch: the two methods agree
  # to the accuracy of either.
  below <- 30 - 2^-48
  k <- c(below, 30, 30 + 2^-47)
  # (At p = 1, sech^2 itself changes by 1.4e-14 over these steps; its
  # closed form is checked below on either side of kappa = 30.)
  for (p in c(1 + 2^-40, 1.5, 2, 4.68, 10, 40, 79.5)) {
    v <- aprime(k, rep(p, 3))
    expect_lt(abs(v[2] / v[1] - 1), 1e-14)
    expect_lt(abs(v[3] / v[2] - 1), 1e-14)
  }
  p <- c(80 - 2^-46, 80, 80 + 2^-46)
  for (kk in c(0, 1e-3, 1, 10, 29)) {
    v <- aprime(rep(kk, 3), p)
    expect_lt(abs(v[2] / v[1] - 1), 1e-14)
    expect_lt(abs(v[3] / v[2] - 1), 1e-14)
  }
})

test_that("aprime_exact() has the closed forms at p = 1 and p = 3 and the limits", {
  k <- c(1e-4, 0.5, 5, 20, 29.9, 30, 31, 50, 100, 300)
  expect_equal(aprime(k, rep(1, length(k))), 1 / cosh(k)^2, tolerance = 1e-14)
  k3 <- k[k >= 0.5]  # where 1/k^2 - 1/sinh(k)^2 itself does not cancel
  expect_equal(aprime(k3, rep(3, length(k3))), 1 / k3^2 - 1 / sinh(k3)^2,
               tolerance = 1e-14)
  p <- c(1, 2, 4.68, 80, 1e6)
  expect_equal(aprime(rep(0, 5), p), 1 / p, tolerance = 1e-15)
  expect_identical(aprime(rep(Inf, 5), p), rep(0, 5))
  expect_true(all(is.na(aprime(c(NA, NaN, 1), c(2, 2, NA)))))
  expect_identical(aprime(numeric(0), numeric(0)), numeric(0))
})

test_that("aprime_exact() gives the same value alone and in a mixed vector", {
  expect_identical(aprime(c(0.5, 40), 2), aprime(c(0.5, 40), c(2, 2)))
  k <- c(0.3, 45, 1e7, 12, 3e5)
  p <- c(2, 2, 1e5, 113.578, 1e6)
  one <- vapply(seq_along(k), function(i) aprime(k[i], p[i]), 0)
  expect_equal(aprime(k, p), one, tolerance = 1e-15)
  expect_identical(aprime(k, rep(2, 5)),
                   vapply(k, function(x) aprime(x, 2), 0))
})
