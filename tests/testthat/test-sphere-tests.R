# Uniformity on the sphere and vmf_test(): statistics by direct formulas,
# likelihood-ratio statistics against optim() of the likelihood.

test_that("sphere uniformity statistics equal their definitions", {
  set.seed(31)
  x <- rvmf(25, c(0, 0, 1, 0), 1)
  n <- 25; p <- 4
  r <- uniformity_test(x)
  Tst <- p * n * sum(colMeans(x)^2)
  expect_equal(unname(r$statistic), Tst, tolerance = 1e-12)
  expect_match(r$method, "exact")
  # Jupp's modified statistic beyond 1e4 directions.
  xl <- rvmf(10001, c(0, 0, 1, 0), 0.02)
  nl <- 10001
  Tl <- p * nl * sum(colMeans(xl)^2)
  Tm <- (1 - 1 / (2 * nl)) * Tl + Tl^2 / (2 * nl * (p + 2))
  expect_equal(uniformity_test(xl)$p.value, pchisq(Tm, p, lower.tail = FALSE), tolerance = 1e-12)
  ev <- eigen(crossprod(x) / n, symmetric = TRUE)$values
  b <- uniformity_test(x, "bingham")
  expect_equal(unname(b$statistic), n * p * (p + 2) / 2 * (sum(ev^2) - 1 / p),
               tolerance = 1e-12)
  expect_equal(unname(b$parameter["df"]), 9)
  B <- unname(b$statistic)
  Bm <- B * (1 - ((2 * 16 + 12 + 4) / 48 - (64 + 12 - 4) / (24 * 22) * B +
                    4 * 12 / (24 * 22 * 26) * B^2) / n)
  expect_equal(b$p.value, pchisq(Bm, 9, lower.tail = FALSE), tolerance = 1e-12)
  psi <- acos(pmin(pmax(tcrossprod(x)[upper.tri(diag(n))], -1), 1))
  G <- n / 2 - (p - 1) / (2 * n) * (gamma(1.5) / gamma(2))^2 * sum(sin(psi))
  set.seed(1)
  gt <- uniformity_test(x, "gine", B = 99)
  expect_equal(unname(gt$statistic), G, tolerance = 1e-12)
  # In three dimensions the p-value is exact: for two vectors R^2 = 2 + 2 U
  # with U uniform on (-1, 1), so P(R >= r) = 1 - r^2 / 4.
  x2 <- rvmf(2, c(0, 0, 1), 0.5)
  r2 <- sqrt(sum(colSums(x2)^2))
  t2 <- uniformity_test(x2)
  expect_equal(t2$p.value, 1 - r2^2 / 4, tolerance = 1e-13)
  expect_match(t2$method, "exact")
  # On the circle the Rayleigh statistic is 2 n Rbar^2.
  th <- rvm(12, 1, 0.5)
  u2 <- uniformity_test(cbind(cos(th), sin(th)))
  expect_equal(unname(u2$statistic), unname(uniformity_test(th)$statistic), tolerance = 1e-12)
  expect_equal(u2$p.value, uniformity_test(th)$p.value, tolerance = 1e-12)
  # A one-column matrix holds angles, tested on the circle.
  expect_identical(uniformity_test(matrix(th))$statistic, uniformity_test(th)$statistic)
  expect_error(uniformity_test(x, "kuiper"), "`test`")
  expect_error(uniformity_test(x * 2), "unit vectors")
  skip_if_not_installed("Matrix")
  expect_equal(uniformity_test(Matrix::Matrix(x))$statistic, r$statistic)
})

test_that("exact Rayleigh p-values on the sphere in any dimension", {
  # Three vectors: one step on from the Beta law of two, R_2^2 / 4 ~
  # Beta(a, a), a = (p - 1) / 2, and the cosine U of the third with the
  # resultant, (1 + U) / 2 ~ Beta(a, a): P(R_3 >= r) = E P(R_2^2 + 1 + 2 R_2 U
  # >= r^2), by integrate().
  three <- function(r, p) {
    a <- (p - 1) / 2
    integrate(function(s) {
      q <- pmin(pmax((1 + (r^2 - s^2 - 1) / (2 * s)) / 2, 0), 1)
      stats::dbeta(s^2 / 4, a, a) * s / 2 * stats::pbeta(q, a, a, lower.tail = FALSE)
    }, 0, 2, rel.tol = 1e-12)$value
  }
  for (p in c(4, 5, 7)) for (r in c(0.8, 1.9, 2.7)) {
    expect_equal(ondrel:::resultant_upper(3, r, p), three(r, p), tolerance = 1e-8)
  }
  # p = 3 by the integral against the closed form through the Irwin-Hall
  # law of the projection on an axis, 2 r f_Z(r) + 2 P(Z >= r).
  ih <- function(n, r) {
    x <- (n - r) / 2
    k <- 0:floor(x)
    r * sum((-1)^k * choose(n, k) * (x - k)^(n - 1)) / factorial(n - 1) +
      2 * sum((-1)^k * choose(n, k) * (x - k)^n) / factorial(n)
  }
  for (n in c(6, 10)) for (r in c(0.3, 0.55, 0.75) * n) {
    expect_equal(ondrel:::resultant_hankel_upper(n, r, 3), ih(n, r), tolerance = 1e-9)
  }
  set.seed(33)
  x <- rvmf(8, c(1, 0, 0, 0, 0), 1)
  u <- uniformity_test(x)
  expect_match(u$method, "in 5 dimensions \\(exact")
  # The statistic is p n Rbar^2, so R = sqrt(T n / p).
  expect_equal(u$p.value, ondrel:::resultant_upper(8, sqrt(u$statistic[[1]] * 8 / 5), 5))
})

vmf_loglik <- function(X, mu, kappa) sum(log(dvmf(X, mu, kappa)))

test_that("vmf_test() statistics are likelihood ratios (optim of the likelihood)", {
  set.seed(32)
  x <- rbind(rvmf(10, c(1, 0, 0), 5), rvmf(12, c(0.8, 0.6, 0), 3),
             rvmf(8, c(1, 0, 0), 10))
  g <- rep(1:3, c(10, 12, 8))
  unit <- function(v) v / sqrt(sum(v^2))
  fits <- lapply(1:3, function(j) vmf_fit(x[g == j, ]))
  l_free <- sum(vapply(fits, function(f) as.numeric(logLik(f)), 0))
  # Alternatives and hypotheses maximised numerically over (mu, log kappa).
  nll <- function(th, common_mu, common_kappa) {
    mus <- if (common_mu) rep(list(unit(th[1:3])), 3)
           else lapply(0:2, function(j) unit(th[3 * j + 1:3]))
    off <- if (common_mu) 3 else 9
    ks <- exp(if (common_kappa) rep(th[off + 1], 3) else th[off + 1:3])
    -sum(vapply(1:3, function(j) vmf_loglik(x[g == j, ], mus[[j]], ks[j]), 0))
  }
  fit <- function(start, ...) {
    f <- function(th) nll(th, ...)
    o <- optim(start, f, method = "BFGS", control = list(reltol = 1e-15, maxit = 2000))
    optim(o$par, f, method = "Nelder-Mead", control = list(reltol = 1e-15, maxit = 20000))$value
  }
  m0 <- unit(colSums(x))
  mj <- unlist(lapply(1:3, function(j) unit(colSums(x[g == j, ]))))
  l_both <- -fit(c(m0, 1), TRUE, TRUE)
  l_het <- -fit(c(m0, 1, 1, 1), TRUE, FALSE)
  l_ck <- -fit(c(mj, 1), FALSE, TRUE)
  cases <- list(list("mean", TRUE, l_ck - l_both, 4), list("mean", FALSE, l_free - l_het, 4),
                list("kappa", TRUE, l_free - l_ck, 2), list("both", TRUE, l_free - l_both, 6))
  for (cs in cases) {
    t <- vmf_test(x, g, cs[[1]], equal_kappa = cs[[2]])
    expect_equal(unname(t$statistic), 2 * cs[[3]], tolerance = 1e-7)
    expect_equal(unname(t$parameter), cs[[4]])
    expect_false(grepl("converge", t$method))
  }
})

test_that("vmf_test() on the circle is vm_test(), and checks its arguments", {
  set.seed(33)
  th <- c(rvm(8, 0, 2), rvm(9, 1, 1), rvm(7, 0.5, 3))
  g <- rep(c("a", "b", "c"), c(8, 9, 7))
  X <- cbind(cos(th), sin(th))
  for (what in c("mean", "kappa", "both")) for (ek in c(TRUE, FALSE)) {
    if (what != "mean" && !ek) next
    expect_equal(vmf_test(X, g, what, ek)$statistic,
                 vm_test(th, g, what, equal_kappa = ek)$statistic, tolerance = 1e-9)
  }
  expect_error(vmf_test(X, g[-1]), "`group`")
  expect_error(vmf_test(X, rep(1, 24)), "at least 2 groups")
  expect_error(vmf_test(X, g, "mu"), "`what`")
  expect_error(vmf_test(X * 2, g), "unit vectors")
  X[1:8, ] <- rep(c(1, 0), each = 8)
  expect_error(vmf_test(X, g), "identical directions")
})
