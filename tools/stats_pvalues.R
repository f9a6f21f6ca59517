# Accuracy of the p-values of circ_test(), circ_cor_test() and the sphere
# uniformity tests against exact ones (full enumeration) or large Monte
# Carlo samples. Run from the package root:
#   R_LIBS=<lib> Rscript tools/stats_pvalues.R
suppressMessages(library(ondrel))
set.seed(20270102)
ut <- ondrel:::watson_upper

cat("== Rank tests: the limit against the exact permutation p-value ==\n")
cat("(each row: the exact p-value of the assignment at the exact quantile, the limit's,\n",
    " and the relative error of the limit)\n")
for (nn in list(c(5, 5), c(8, 8), c(10, 10), c(10, 12), c(4, 4, 4), c(5, 5, 5))) {
  N <- sum(nn)
  g <- rep(seq_along(nn), nn)
  for (test in c("watson", "wheeler")) {
    if (test == "watson" && length(nn) > 2) next
    y <- runif(N, 0, 2 * pi)
    # The exact null distribution over all assignments of the pooled angles.
    L <- ondrel:::all_assignments(nn)
    o <- order(y)
    if (test == "watson") {
      ends <- seq_len(N)
      s <- ondrel:::watson_u2_labels(L, ends, nn)
      lim <- vapply(s, ut, 0)
    } else {
      b <- 2 * pi * seq_len(N) / N
      s <- ondrel:::wheeler_labels(L, cos(b), sin(b), nn)
      lim <- pchisq(s, 2 * (length(nn) - 1), lower.tail = FALSE)
    }
    ss <- sort(s)
    ex <- (length(s) - findInterval(s - 1e-10, ss, left.open = TRUE)) / length(s)
    for (pt in c(0.05, 0.01, 0.001)) {
      i <- which.min(abs(ex - pt))
      cat(sprintf("%-8s sizes %-8s exact %.5f limit %.5f rel.err %+.3f\n", test,
                  paste(nn, collapse = "+"), ex[i], lim[i], lim[i] / ex[i] - 1))
    }
  }
}

cat("\n== Sphere Rayleigh against Monte Carlo samples of uniform directions ==\n")
cat("(p = 3: the exact p-value where it is used, else Jupp's; relative errors)\n")
# T = p n Rbar^2 of `m` uniform samples of n directions in p dimensions.
sim_T <- function(n, p, m) {
  S <- matrix(0, m, p)
  for (i in seq_len(n)) {
    z <- matrix(rnorm(m * p), m)
    S <- S + z / sqrt(rowSums(z * z))
  }
  p * rowSums(S * S) / n
}
for (pp in list(c(n = 5, p = 3, M = 1e7), c(n = 10, p = 3, M = 1e7), c(n = 20, p = 3, M = 1e7),
                c(n = 50, p = 3, M = 4e6), c(n = 100, p = 3, M = 2e6),
                c(n = 10, p = 5, M = 4e6), c(n = 50, p = 5, M = 2e6))) {
  n <- pp[["n"]]; p <- pp[["p"]]; M <- pp[["M"]]
  Ts <- unlist(lapply(seq_len(M / 1e6), function(i) sim_T(n, p, 1e6)))
  for (q in c(0.05, 0.01, 0.001, 1e-4)) {
    t0 <- quantile(Ts, 1 - q, names = FALSE)
    mc <- mean(Ts >= t0)
    x <- matrix(c(1, rep(0, p - 1)), 1)
    # The p-value of uniformity_test() at this T: from the length R.
    R <- sqrt(t0 * n / p)
    ex <- if (p == 3) ondrel:::resultant3_upper(n, R) else NA
    tm <- (1 - 1 / (2 * n)) * t0 + t0^2 / (2 * n * (p + 2))
    jp <- pchisq(tm, p, lower.tail = FALSE)
    cat(sprintf("n %3d p %d  MC p %.6f (rel.se %.3f)  exact %s  Jupp %+.3f  chi2 %+.3f\n",
                n, p, mc, sqrt((1 - mc) / (mc * length(Ts))),
                if (is.na(ex)) "   n/a" else sprintf("%+.4f", ex / mc - 1),
                jp / mc - 1, pchisq(t0, p, lower.tail = FALSE) / mc - 1))
  }
}

cat("\n== Correlation tests: the limits against permutation p-values ==\n")
cat("(n <= 8: exact over all n! permutations; otherwise 1e6 random permutations)\n")
for (n in c(8, 10, 20, 50)) {
  for (m in c("js", "mardia")) {
    # Data whose limiting p-value is near 0.01, 0.001.
    for (target in c(0.01, 0.001)) {
      best <- NULL
      for (s in 1:400) {
        a <- rvm(n, 0, 1)
        b <- if (m == "js") a + rvm(n, 0, 1.5) else cos(a) + rnorm(n)
        pl <- circ_cor_test(a, b, m, B = 0)$p.value
        if (is.null(best) || abs(log(pl / target)) < abs(log(best$pl / target))) {
          best <- list(a = a, b = b, pl = pl)
        }
      }
      pp <- circ_cor_test(best$a, best$b, m, B = if (n <= 8) 1 else 1e6)$p.value
      cat(sprintf("%-6s n %2d  limit %.5f  permutation %.5f  rel.err of limit %+.3f\n",
                  m, n, best$pl, pp, best$pl / pp - 1))
    }
  }
}

cat("\n== Rank tests beyond enumeration: the limit against 1e6 random assignments ==\n")
for (nn in list(c(15, 15), c(20, 20), c(10, 10, 10))) {
  N <- sum(nn)
  g <- rep(seq_along(nn), nn)
  for (test in c("watson", "wheeler")) {
    if (test == "watson" && length(nn) > 2) next
    for (target in c(0.01, 0.001)) {
      best <- NULL
      for (s in 1:200) {
        y <- c(rvm(nn[1], 0, 1), rvm(N - nn[1], 0.5, 1))
        pl <- circ_test(y, g, test, exact = FALSE, B = 0)$p.value
        if (is.null(best) || abs(log(pl / target)) < abs(log(best$pl / target))) best <- list(y = y, pl = pl)
      }
      pm <- circ_test(best$y, g, test, exact = FALSE, B = 1e6)$p.value
      cat(sprintf("%-8s sizes %-9s limit %.5f  Monte Carlo %.5f (rel.se %.3f)  rel.err of limit %+.3f\n",
                  test, paste(nn, collapse = "+"), best$pl, pm, sqrt((1 - pm) / (pm * 1e6)),
                  best$pl / pm - 1))
    }
  }
}

cat("\n== Sphere Bingham: the chi-squared limit against 2e6 uniform samples ==\n")
for (pp in list(c(n = 10, p = 3), c(n = 30, p = 3), c(n = 10, p = 5))) {
  n <- pp[["n"]]; p <- pp[["p"]]
  Bs <- unlist(lapply(1:2, function(i) {
    m <- 1e6
    Tm <- array(0, c(m, p, p))
    for (r in seq_len(n)) {
      z <- matrix(rnorm(m * p), m)
      z <- z / sqrt(rowSums(z * z))
      for (a in seq_len(p)) for (b in seq_len(p)) Tm[, a, b] <- Tm[, a, b] + z[, a] * z[, b]
    }
    Tm <- Tm / n
    n * p * (p + 2) / 2 * (apply(Tm^2, 1, sum) - 1 / p)
  }))
  df <- (p - 1) * (p + 2) / 2
  for (q in c(0.05, 0.01, 0.001)) {
    b0 <- quantile(Bs, 1 - q, names = FALSE)
    mc <- mean(Bs >= b0)
    # The p-value uniformity_test() gives at this statistic, from a sample
    # whose statistic is b0 is not at hand: Jupp's modification directly.
    c0 <- (2 * p^2 + 3 * p + 4) / (6 * (p + 4))
    c1 <- -(4 * p^2 + 3 * p - 4) / (3 * (p + 4) * (p^2 + p + 2))
    c2 <- 4 * (p^2 - 4) / (3 * (p + 4) * (p^2 + p + 2) * (p^2 + p + 6))
    pj <- pchisq(b0 * (1 - (c0 + c1 * b0 + c2 * b0^2) / n), df, lower.tail = FALSE)
    cat(sprintf("n %2d p %d  MC p %.5f  chi2 rel.err %+.3f  Jupp rel.err %+.3f\n", n, p, mc,
                pchisq(b0, df, lower.tail = FALSE) / mc - 1, pj / mc - 1))
  }
}

cat("\n== Sphere Rayleigh: the Hankel-transform integral against closed forms ==\n")
cat("(p = 3: the Irwin-Hall closed form; largest absolute and relative differences)\n")
for (n in c(4, 6, 10, 20, 40)) {
  r <- seq(0.05, 0.95, by = 0.01) * n
  a <- vapply(r, function(v) ondrel:::resultant_hankel_upper(n, v, 3), 0)
  b <- vapply(r, function(v) ondrel:::resultant3_upper(n, v), 0)
  ok <- !is.na(a) & !is.na(b) & b >= 1e-6
  cat(sprintf("n %2d  max abs diff %.1e  max rel diff (p >= 1e-6) %.1e\n", n,
              max(abs(a - b), na.rm = TRUE), max(abs(a[ok] / b[ok] - 1))))
}

cat("\n== Sphere Rayleigh: Jupp's modification against the exact p-value ==\n")
cat("(relative error of Jupp's p-value at the T where the exact one is 0.05 ... 1e-4)\n")
for (p in c(3, 4, 5, 10)) for (n in c(5, 10, 20, 50, 100, 200, 1000)) {
  errs <- vapply(c(0.05, 0.01, 0.001, 1e-4), function(q) {
    # The resultant length with exact p-value q, by uniroot on log p.
    # (NA, beyond the range of the integral, only for far smaller p-values)
    f <- function(r) {
      v <- ondrel:::resultant_upper(n, r, p)
      log(if (is.na(v)) 1e-300 else v) - log(q)
    }
    lo <- sqrt(n) * 0.5
    hi <- n * 0.999
    rr <- tryCatch(uniroot(f, c(lo, hi), tol = 1e-12)$root, error = function(e) NA)
    if (is.na(rr)) return(NA_real_)
    Tst <- p * rr^2 / n
    tm <- (1 - 1 / (2 * n)) * Tst + Tst^2 / (2 * n * (p + 2))
    pchisq(tm, p, lower.tail = FALSE) / q - 1
  }, 0)
  cat(sprintf("p %2d n %4d  Jupp rel.err at 0.05 %+.4f  0.01 %+.4f  0.001 %+.4f  1e-4 %+.4f\n",
              p, n, errs[1], errs[2], errs[3], errs[4]))
}

cat("\n== Rank tests: the default Monte Carlo p-value against the exact one ==\n")
cat("(sizes 10 + 12 and 5 + 5 + 5, within enumeration: 25 data sets each, the\n",
    " default p-value forced to Monte Carlo; relative error quantiles by p band)\n")
for (nn in list(c(10, 12), c(5, 5, 5))) {
  g <- rep(seq_along(nn), nn)
  for (test in c("watson", "wheeler")) {
    res <- t(replicate(25, {
      y <- c(rvm(nn[1], 0, 1), rvm(sum(nn[-1]), runif(1, 0, 2), 1))
      ex <- circ_test(y, g, test)$p.value
      mc <- circ_test(y, g, test, exact = FALSE)$p.value
      c(ex, mc)
    }))
    for (band in list(c(0.01, 0.1), c(1e-3, 0.01), c(1e-4, 1e-3))) {
      s <- res[, 1] >= band[1] & res[, 1] < band[2]
      if (sum(s) < 3) next
      e <- abs(res[s, 2] / res[s, 1] - 1)
      cat(sprintf("%-8s sizes %-7s exact p in [%g, %g): %3d sets, median |rel.err| %.3f, max %.3f\n",
                  test, paste(nn, collapse = "+"), band[1], band[2], sum(s), median(e), max(e)))
    }
  }
}

cat("\n== Correlation tests at larger n: the limits against 1e6 permutations ==\n")
cat("(data whose limiting p-value is near 0.05 and 0.01; rel.se of the Monte Carlo\n",
    " p-value about 0.4% and 1%)\n")
for (n in c(100, 300, 1000)) {
  for (m in c("js", "mardia")) {
    for (target in c(0.05, 0.01)) {
      best <- NULL
      for (s in 1:100) {
        a <- rvm(n, 0, 1)
        b <- if (m == "js") a + rvm(n, 0, 5 / sqrt(n)) else cos(a) + rnorm(n, 0, 0.3 * sqrt(n))
        pl <- circ_cor_test(a, b, m, B = 0)$p.value
        if (is.null(best) || abs(log(pl / target)) < abs(log(best$pl / target))) {
          best <- list(a = a, b = b, pl = pl)
        }
      }
      pp <- circ_cor_test(best$a, best$b, m, B = 1e6)$p.value
      # For "js", also the normal law with the permutation moments (the
      # default beyond 1000 pairs).
      pn <- if (m == "js") ondrel:::js_permutation_normal(best$a, best$b)$p else NA
      cat(sprintf("%-6s n %4d  limit %.5f  permutation %.5f (rel.se %.3f)  rel.err of limit %+.3f%s\n",
                  m, n, best$pl, pp, sqrt((1 - pp) / (pp * 1e6)), best$pl / pp - 1,
                  if (is.na(pn)) "" else sprintf("  of the permutation normal %+.3f", pn / pp - 1)))
    }
  }
}

cat("\n== Rank tests past the Monte Carlo default (more than 300 angles): the limit ==\n")
cat("(against 1e6 random assignments; data whose limiting p-value is near 0.01)\n")
for (nn in list(c(200, 200), c(150, 150, 150))) {
  N <- sum(nn)
  g <- rep(seq_along(nn), nn)
  for (test in c("watson", "wheeler")) {
    best <- NULL
    for (s in 1:100) {
      y <- c(rvm(nn[1], 0, 1), rvm(N - nn[1], 0.25, 1))
      pl <- circ_test(y, g, test)$p.value
      if (is.null(best) || abs(log(pl / 0.01)) < abs(log(best$pl / 0.01))) best <- list(y = y, pl = pl)
    }
    pm <- circ_test(best$y, g, test, B = 1e6)$p.value
    cat(sprintf("%-8s sizes %-11s limit %.5f  Monte Carlo %.5f (rel.se %.3f)  rel.err of limit %+.3f\n",
                test, paste(nn, collapse = "+"), best$pl, pm, sqrt((1 - pm) / (pm * 1e6)),
                best$pl / pm - 1))
  }
}
