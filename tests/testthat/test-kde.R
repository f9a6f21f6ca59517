# circ_kde(): the series estimate against the direct sum of kernels, the
# bandwidth rules against independent evaluations of their criteria.

# The direct sum of von Mises kernels, in the half-angle form
# exp(-2 bw sin^2(d / 2)) / (2 pi e^-bw I_0(bw)).
kde_direct <- function(t, y, bw, w = rep(1 / length(y), length(y))) {
  vapply(t, function(u) sum(w * exp(-2 * bw * sin((u - y) / 2)^2)), 0) /
    (2 * pi * besselI(bw, 0, expon.scaled = TRUE))
}

test_that("the grid estimate equals the direct sum of kernels", {
  set.seed(5)
  y <- c(rvm(70, 1, 4), rvm(30, 3.5, 1))
  w <- runif(100)
  for (bw in c(0.05, 1, 20, 500, 5000)) {
    k <- circ_kde(y, bw = bw, n = 256)
    d <- kde_direct(k$x, y, bw)
    expect_lt(max(abs(k$y - d)) / max(d), 1e-12)
    kw <- circ_kde(y, bw = bw, weights = w, n = 100)
    dw <- kde_direct(kw$x, y, bw, w / sum(w))
    expect_lt(max(abs(kw$y - dw)) / max(dw), 1e-12)
    expect_equal(predict(kw, c(-1, 0.3, 7)), kde_direct(c(-1, 0.3, 7), y, bw, w / sum(w)),
                 tolerance = 1e-12)
  }
  # the binned moments of a large sample (with their Taylor correction)
  x <- rvm(3e5, 2, 2)
  k <- circ_kde(x, bw = 60, n = 64)
  i <- c(1, 20, 33, 50)
  expect_lt(max(abs(k$y[i] - kde_direct(k$x[i], x, 60))) / max(k$y), 1e-12)
})

test_that("cross-validated bandwidths maximise their criteria", {
  set.seed(8)
  y <- c(rvm(40, 0, 6), rvm(20, 2.5, 3))
  n <- length(y)
  lcv <- function(bw) {
    K <- exp(-2 * bw * sin(outer(y, y, "-") / 2)^2) /
      (2 * pi * besselI(bw, 0, TRUE))
    diag(K) <- 0
    sum(log(rowSums(K) / (n - 1)))
  }
  k <- circ_kde(y, bw = "lcv")
  # a brute-force search of the same criterion
  g <- exp(seq(log(0.5), log(200), length.out = 4000))
  v <- vapply(g, lcv, 0)
  b <- g[which.max(v)]
  expect_equal(k$bw, b, tolerance = 2e-3)
  expect_gte(lcv(k$bw), max(v) - 1e-9)
  lscv <- function(bw) {
    int2 <- stats::integrate(function(t) kde_direct(t, y, bw)^2, 0, 2 * pi,
                             rel.tol = 1e-12, subdivisions = 1000L)$value
    K <- exp(-2 * bw * sin(outer(y, y, "-") / 2)^2) /
      (2 * pi * besselI(bw, 0, TRUE))
    diag(K) <- 0
    int2 - 2 * mean(rowSums(K) / (n - 1))
  }
  k2 <- circ_kde(y, bw = "lscv")
  o <- stats::optimize(lscv, k2$bw * c(0.7, 1.4), tol = 1e-6)
  expect_equal(k2$bw, o$minimum, tolerance = 1e-4)
  # beyond 500 angles the leave-one-out sums come from the series
  z <- c(rvm(400, 0, 6), rvm(200, 2.5, 3))
  lcv_z <- function(bw) {
    K <- exp(-2 * bw * sin(outer(z, z, "-") / 2)^2) /
      (2 * pi * besselI(bw, 0, TRUE))
    diag(K) <- 0
    sum(log(rowSums(K) / (length(z) - 1)))
  }
  kz <- circ_kde(z, bw = "lcv")
  oz <- stats::optimize(lcv_z, kz$bw * c(0.8, 1.25), maximum = TRUE, tol = 1e-6)
  expect_equal(kz$bw, oz$maximum, tolerance = 1e-4)
  skip_if_not_installed("circular")
  cy <- suppressWarnings(circular::circular(y))
  expect_equal(k$bw, circular::bw.cv.ml.circular(cy), tolerance = 1e-4)
  expect_equal(k2$bw, circular::bw.cv.mse.circular(cy), tolerance = 1e-4)
})

test_that("the plug-in rule is Taylor's", {
  set.seed(9)
  y <- rvm(80, 1, 3)
  kap <- kappa_mle(Mod(mean(exp(1i * y))))
  bw <- (3 * 80 * kap^2 * besselI(2 * kap, 2) / (4 * sqrt(pi) * besselI(kap, 0)^2))^(2 / 5)
  expect_equal(circ_kde(y, bw = "plugin")$bw, bw, tolerance = 1e-12)
})

test_that("the estimate reads frames, simulates and checks its arguments", {
  set.seed(10)
  y <- rvm(50, 1, 3)
  kd <- circ_kde(y * 180 / pi, bw = 5, units = "degrees", n = 8)
  kr <- circ_kde(y, bw = 5, n = 8)
  expect_equal(kd$x, kr$x * 180 / pi)
  expect_equal(kd$y, kr$y)
  expect_equal(predict(kd, 57), predict(kr, 57 * pi / 180))
  s <- simulate(kr, nsim = 2, seed = 1)
  expect_equal(dim(s), c(50L, 2L))
  expect_error(circ_kde(y, bw = -1), "`bw`")
  expect_error(circ_kde(y, bw = "nrd"), "`bw`")
  expect_error(circ_kde(1, bw = 2), "at least 2")
  expect_output(print(kr), "bandwidth")
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(kr))
  expect_silent(plot(kr, which = "linear"))
})
