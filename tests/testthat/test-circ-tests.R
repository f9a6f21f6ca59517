# circ_test(), circ_cor(), circ_cor_test(): statistics by direct formulas
# and p-values by brute-force enumeration.

u2_direct <- function(a, b) {
  z <- c(a, b) %% (2 * pi)
  N <- length(z)
  d <- stats::ecdf(a %% (2 * pi))(z) - stats::ecdf(b %% (2 * pi))(z)
  length(a) * length(b) / N^2 * (sum(d^2) - sum(d)^2 / N)
}
w_direct <- function(y, g) {
  b <- 2 * pi * rank(y %% (2 * pi)) / length(y)
  2 * sum((tapply(cos(b), g, sum)^2 + tapply(sin(b), g, sum)^2) / table(g))
}

test_that("Watson's U2 and the uniform-scores test: statistics and exact p-values by enumeration", {
  set.seed(21)
  y <- rvm(11, 0, 1)
  y[3] <- y[8]                       # a tie across the groups
  g <- rep(1:2, c(5, 6))
  cm <- utils::combn(11, 5)
  lab <- function(i) replace(rep(2, 11), i, 1)
  su <- apply(cm, 2, function(i) u2_direct(y[i], y[-i]))
  sw <- apply(cm, 2, function(i) w_direct(y, lab(i)))
  t1 <- circ_test(y, g, "watson")
  t2 <- circ_test(y, g, "wheeler")
  o1 <- u2_direct(y[g == 1], y[g == 2])
  o2 <- w_direct(y, g)
  expect_equal(unname(t1$statistic), o1, tolerance = 1e-13)
  expect_equal(unname(t2$statistic), o2, tolerance = 1e-13)
  expect_equal(t1$p.value, mean(su >= o1 - 1e-12))
  expect_equal(t2$p.value, mean(sw >= o2 - 1e-12))
  # Three groups: every labelling with the group sizes, by brute force.
  y3 <- c(rvm(3, 0, 2), rvm(2, 1, 2), rvm(3, 2, 2))
  g3 <- rep(c("a", "b", "c"), c(3, 2, 3))
  ps <- as.matrix(expand.grid(rep(list(1:3), 8)))
  ps <- ps[apply(ps, 1, function(v) all(tabulate(v, 3) == c(3, 2, 3))), ]
  expect_equal(nrow(ps), 560L)
  s3 <- apply(ps, 1, function(v) w_direct(y3, v))
  t3 <- circ_test(y3, g3, "wheeler")
  expect_equal(unname(t3$statistic), w_direct(y3, g3), tolerance = 1e-13)
  expect_equal(t3$p.value, mean(s3 >= w_direct(y3, g3) - 1e-12))
  # Limits and Monte Carlo where asked.
  ta <- circ_test(y3, g3, "wheeler", exact = FALSE, B = 0)
  expect_equal(ta$p.value, pchisq(w_direct(y3, g3), 4, lower.tail = FALSE))
  set.seed(3)
  tm <- circ_test(y3, g3, "wheeler", exact = FALSE, B = 4000)
  expect_lt(abs(tm$p.value - t3$p.value), 4 * sqrt(t3$p.value * (1 - t3$p.value) / 4000) + 1e-3)
  expect_match(tm$method, "Monte Carlo")
})

test_that("rank tests agree with circular and do not depend on the frame", {
  skip_if_not_installed("circular")
  set.seed(22)
  a <- rvm(12, 0, 1)
  b <- rvm(9, 0.8, 1)
  y <- c(a, b)
  g <- rep(1:2, c(12, 9))
  ca <- circular::circular(a)
  cb <- circular::circular(b)
  wt <- suppressWarnings(circular::watson.two.test(ca, cb))
  expect_equal(unname(circ_test(y, g, "watson")$statistic), wt$statistic,
               tolerance = 1e-12)
  # circular's two-sample W is 2 (N - 1) R_1^2 / (n1 n2), Mardia's exact-
  # variance scaling; the k-sample W here is 2 N R_1^2 / (n1 n2).
  ww <- suppressWarnings(circular::watson.wheeler.test(list(ca, cb)))
  N <- 21
  expect_equal(unname(circ_test(y, g, "wheeler")$statistic),
               unname(ww$statistic) * N / (N - 1), tolerance = 1e-12)
  g3 <- rep(1:3, 7)
  ww3 <- suppressWarnings(circular::watson.wheeler.test(circular::circular(y), group = g3))
  expect_equal(unname(circ_test(y, g3, "wheeler")$statistic),
               unname(ww3$statistic), tolerance = 1e-12)
  deg <- (90 - y * 180 / pi) %% 360
  expect_equal(circ_test(deg, g, "watson", template = "geographics")$statistic,
               circ_test(y, g, "watson")$statistic, tolerance = 1e-12)
})

test_that("Maag's k-sample U2: statistic, exact p-value, limit and Monte Carlo", {
  set.seed(26)
  y <- c(rvm(3, 0, 2), rvm(2, 1, 2), rvm(3, 2, 2))
  g <- rep(c("a", "b", "c"), c(3, 2, 3))
  # sum_j n_j / N (sum D_j^2 - (sum D_j)^2 / N), D_j = F_j - F pooled, at
  # the pooled angles, by ecdf().
  u2k <- function(y, g) {
    z <- y %% (2 * pi)
    N <- length(z)
    Fp <- stats::ecdf(z)(z)
    sum(vapply(split(z, g), function(v) {
      D <- stats::ecdf(v)(z) - Fp
      length(v) / N * (sum(D^2) - sum(D)^2 / N)
    }, 0))
  }
  ps <- as.matrix(expand.grid(rep(list(1:3), 8)))
  ps <- ps[apply(ps, 1, function(v) all(tabulate(v, 3) == c(3, 2, 3))), ]
  s <- apply(ps, 1, function(v) u2k(y, v))
  o <- u2k(y, g)
  t3 <- circ_test(y, g, "watson")
  expect_equal(unname(t3$statistic), o, tolerance = 1e-13)
  expect_equal(t3$p.value, mean(s >= o - 1e-12))
  expect_match(t3$method, "3-sample")
  # Two groups: the same statistic as Watson's two-sample U2.
  g2 <- rep(1:2, 4)
  expect_equal(unname(circ_test(y, g2, "watson")$statistic), u2k(y, g2), tolerance = 1e-13)
  # The limit for 3 samples is that of the sum of two independent
  # two-sample limits: a convolution of the closed-form series of the tail
  # and density, with enough terms for v > 1e-6 (below, the density is far
  # below double precision).
  m <- 1:3000
  up <- function(v) if (v < 1e-6) 1 else 2 * sum((-1)^(m - 1) * exp(-2 * m^2 * pi^2 * v))
  dens <- function(v) vapply(v, function(w) {
    if (w < 1e-6) 0 else 2 * sum((-1)^(m - 1) * 2 * m^2 * pi^2 * exp(-2 * m^2 * pi^2 * w))
  }, 0)
  for (u in c(0.15, 0.4, 0.7)) {
    conv <- up(u) + integrate(function(v) dens(v) * vapply(u - v, up, 0), 0, u,
                              rel.tol = 1e-12)$value
    expect_equal(ondrel:::watson_k_upper(u, 2L), conv, tolerance = 1e-6)
  }
  ta <- circ_test(y, g, "watson", exact = FALSE, B = 0)
  expect_equal(ta$p.value, ondrel:::watson_k_upper(o, 2L))
  set.seed(4)
  tm <- circ_test(y, g, "watson", exact = FALSE, B = 4000)
  expect_lt(abs(tm$p.value - t3$p.value), 4 * sqrt(t3$p.value * (1 - t3$p.value) / 4000) + 1e-3)
})

test_that("Monte Carlo p-values: the default beyond enumeration, and their floor", {
  set.seed(27)
  y <- c(rvm(15, 0, 4), rvm(15, pi, 4))
  g <- rep(1:2, each = 15)
  t1 <- circ_test(y, g, "wheeler")
  # Far in the tail: the run is extended to 1e6 assignments, none reach it.
  expect_match(t1$method, "1000000 permutations, none as extreme")
  expect_equal(t1$p.value, 1 / (1e6 + 1))
  t2 <- circ_test(y, g, "watson", B = 99)
  expect_equal(t2$p.value, 0.01)
  expect_match(t2$method, "floor 1/\\(B \\+ 1\\)")
  expect_match(circ_test(y, g, "watson", B = 0)$method, "limiting")
})

test_that("the dispersion test is the F test on half-chords to the group medians", {
  skip_if_not_installed("circular")
  set.seed(28)
  y <- c(rvm(9, 0, 1), rvm(11, 0.3, 6), rvm(7, 2, 2))
  g <- rep(1:3, c(9, 11, 7))
  med <- vapply(split(y, g), function(v) {
    as.numeric(circular::median.circular(circular::circular(v)))
  }, 0)
  d <- abs(sin((y - med[g]) / 2))
  ow <- oneway.test(d ~ factor(g), var.equal = TRUE)
  td <- circ_test(y, g, "dispersion")
  expect_equal(unname(td$statistic), unname(ow$statistic), tolerance = 1e-10)
  expect_equal(td$p.value, ow$p.value, tolerance = 1e-10)
  expect_equal(circ_test(y * 180 / pi, g, "dispersion", units = "degrees")$p.value,
               td$p.value, tolerance = 1e-10)
  expect_error(circ_test(y[1:4], c(1, 2, 2, 2), "dispersion"), "at least 2 angles")
})

test_that("Wallraff's and Fisher's tests", {
  set.seed(23)
  y <- c(rvm(10, 0, 1), rvm(12, 0.3, 4), rvm(8, 0, 2))
  g <- rep(1:3, c(10, 12, 8))
  m <- tapply(seq_along(y), g, function(i) atan2(sum(sin(y[i])), sum(cos(y[i]))))
  d <- abs(atan2(sin(y - m[g]), cos(y - m[g])))
  kw <- kruskal.test(d, g)
  tw <- circ_test(y, g, "wallraff")
  expect_equal(unname(tw$statistic), unname(kw$statistic), tolerance = 1e-12)
  expect_equal(tw$p.value, kw$p.value, tolerance = 1e-12)
  # Fisher's Y by its definition: 2 (sum w_j - |sum w_j e^{i m_j}|).
  wj <- sapply(split(y, g), function(v) {
    mv <- atan2(sum(sin(v)), sum(cos(v)))
    rb <- abs(mean(exp(1i * v)))
    length(v) * 2 * rb^2 / (1 - mean(cos(2 * (v - mv))))
  })
  Y <- 2 * (sum(wj) - Mod(sum(wj * exp(1i * m))))
  tf <- circ_test(y, g, "fisher")
  expect_equal(unname(tf$statistic), Y, tolerance = 1e-12)
  expect_equal(tf$p.value, pchisq(Y, 2, lower.tail = FALSE), tolerance = 1e-12)
  deg <- circ_test(y * 180 / pi, g, "fisher", units = "degrees")
  # Estimates in degrees come back in [0, 360).
  expect_equal(deg$estimate, (tf$estimate * 180 / pi) %% 360, tolerance = 1e-12)
  # Rotation of every angle changes nothing.
  expect_equal(circ_test(y + 1, g, "fisher")$statistic, tf$statistic,
               tolerance = 1e-10)
})

test_that("circ_test() checks its arguments", {
  y <- c(0.1, 0.5, 1, 2, 3, 4)
  expect_error(circ_test(y, 1:2), "`group`")
  expect_error(circ_test(y, rep(1, 6)), "at least 2 groups")
  expect_error(circ_test(y, rep(1:2, 3), "nope"), "`test`")
  expect_error(circ_test(y, rep(1:2, 3), B = -1), "`B`")
  expect_s3_class(circ_test(y, rep(1:2, 3)), "htest")
})

test_that("correlations equal their pairwise definitions and circular's", {
  set.seed(24)
  n <- 15
  a <- rvm(n, 1, 1)
  b <- a + rvm(n, 0, 1.5)
  l <- 2 * cos(a) + rnorm(n)
  ij <- which(upper.tri(diag(n)), arr.ind = TRUE)
  sa <- sin(a[ij[, 1]] - a[ij[, 2]])
  sb <- sin(b[ij[, 1]] - b[ij[, 2]])
  expect_equal(circ_cor(a, b, "fisher-lee"), sum(sa * sb) / sqrt(sum(sa^2) * sum(sb^2)),
               tolerance = 1e-12)
  rc <- cor(l, cos(a)); rs <- cor(l, sin(a)); rcs <- cor(cos(a), sin(a))
  R2 <- (rc^2 + rs^2 - 2 * rc * rs * rcs) / (1 - rcs^2)
  expect_equal(circ_cor(a, l, "mardia"), sqrt(R2), tolerance = 1e-12)
  tm <- circ_cor_test(a, l, "mardia", B = 0)
  expect_equal(unname(tm$statistic), n * R2, tolerance = 1e-12)
  skip_if_not_installed("circular")
  cc <- circular::cor.circular(circular::circular(a), circular::circular(b), test = TRUE)
  tj <- circ_cor_test(a, b, "js", B = 0)
  expect_equal(circ_cor(a, b), cc$cor, tolerance = 1e-12)
  expect_equal(unname(tj$statistic), cc$statistic, tolerance = 1e-12)
  expect_equal(tj$p.value, cc$p.value, tolerance = 1e-12)
})

test_that("permutation p-values of correlations: exact by enumeration", {
  set.seed(25)
  n <- 6
  a <- rvm(n, 0, 1)
  b <- a + rvm(n, 0, 1)
  P <- as.matrix(expand.grid(rep(list(1:n), n)))
  P <- P[apply(P, 1, function(v) length(unique(v)) == n), ]
  for (m in c("js", "fisher-lee")) {
    r0 <- circ_cor(a, b, m)
    rp <- apply(P, 1, function(i) circ_cor(a, b[i], m))
    t <- circ_cor_test(a, b, m, B = 999)
    expect_equal(t$p.value, mean(abs(rp) >= abs(r0) - 1e-12))
    expect_match(t$method, "exact")
  }
  expect_error(circ_cor_test(a, b, "fisher-lee", B = 0), "permutation")
  # The default for small samples is a permutation p-value (here exact).
  expect_match(circ_cor_test(a, b)$method, "exact")
  expect_error(circ_cor(a, b[-1]), "`y`")
  expect_error(circ_cor(a, b, "pearson"), "`method`")
  expect_warning(r <- circ_cor(a, rep(2, n), "mardia"), "undefined")
  expect_true(is.nan(r))
  # Invariant under rotation of either variable.
  expect_equal(circ_cor(a + 2, b - 1, "fisher-lee"), circ_cor(a, b, "fisher-lee"),
               tolerance = 1e-12)
})

test_that("the normal law of the JS permutation distribution has its moments", {
  set.seed(29)
  n <- 7
  a <- rvm(n, 0.5, 1)
  b <- a + rvm(n, 0, 1)
  sx <- sin(a - atan2(sum(sin(a)), sum(cos(a))))
  sy <- sin(b - atan2(sum(sin(b)), sum(cos(b))))
  P <- as.matrix(expand.grid(rep(list(1:n), n)))
  P <- P[apply(P, 1, function(v) length(unique(v)) == n), ]
  num <- apply(P, 1, function(i) sum(sx * sy[i]))
  # The permutation mean and (population) variance over all n! orders.
  m1 <- mean(num)
  sd1 <- sqrt(mean((num - m1)^2))
  t0 <- sum(sx * sy)
  pn <- ondrel:::js_permutation_normal(a, b)
  expect_equal(pn$z, (t0 - m1) / sd1, tolerance = 1e-10)
  expect_equal(pn$p, pnorm(-abs(t0) , m1, sd1) + pnorm(abs(t0), m1, sd1, lower.tail = FALSE),
               tolerance = 1e-10)
  # The default beyond 1000 pairs.
  x <- rvm(1001, 0, 1)
  y <- x + rvm(1001, 0, 0.2)
  t <- circ_cor_test(x, y)
  expect_match(t$method, "normal law of the permutation")
  expect_equal(t$p.value, ondrel:::js_permutation_normal(x, y)$p)
  expect_match(circ_cor_test(x, y, B = 0)$method, "normal limit")
})
