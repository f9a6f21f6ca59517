# Tests on angles without a distributional model: two- and k-sample tests
# (circ_test()) and circular correlation (circ_cor(), circ_cor_test()).
#
# The rank tests are permutation tests: given the pooled sample, every
# assignment of its angles to groups of the observed sizes is equally
# likely under the hypothesis, so their exact p-value is the share of the
# assignments whose statistic is at least the observed one.  Where these
# are few enough (at most `exact_limit`) all are enumerated; otherwise the
# p-value is a Monte Carlo one over B random assignments (B > 0) or that of
# the statistic's limiting distribution.

exact_limit <- 1e6

circ_test <- function(y, group, test = c("watson", "wheeler", "wallraff",
                                         "fisher", "dispersion"),
                      exact = NULL, B = NULL, progress = NULL, units = NULL,
                      zero = NULL, rotation = NULL, template = NULL,
                      axial = FALSE) {
  dname <- paste(deparse1(substitute(y)), "by", deparse1(substitute(group)))
  tests <- c("watson", "wheeler", "wallraff", "fisher", "dispersion")
  test <- as_choice(test, "test", tests)
  rd <- read_angles(y, units = units, zero = zero, rotation = rotation,
                    template = template, axial = axial, arg = "y")
  x <- rd$x
  if (length(group) != length(x)) {
    stop(sprintf("`group` must have one value per angle (%d), not %d.",
                 length(x), length(group)), call. = FALSE)
  }
  if (!is.null(exact)) exact <- as_flag(exact, "exact") == 1L
  if (!is.null(B)) B <- as_count(B, "B", min = 0L)
  keep <- !is.na(x) & !is.na(group)
  x <- x[keep]
  g <- droplevels(as.factor(group)[keep])
  if (any(is.infinite(x))) stop("`y` must not contain infinite angles.", call. = FALSE)
  k <- nlevels(g)
  if (k < 2L) stop("`group` must have at least 2 groups.", call. = FALSE)
  nj <- tabulate(g, k)
  out <- switch(test,
    watson = , wheeler = rank_test(x, g, nj, test, exact, B, progress),
    wallraff = wallraff_test(x, g, nj),
    fisher = fisher_mean_test(x, g, nj),
    dispersion = dispersion_test(x, g, nj))
  out$data.name <- dname
  if (!is.null(out$estimate)) {
    out$estimate <- setNames(as.double(plain_angles(write_angles(out$estimate, rd$frame))),
                             names(out$estimate))
  }
  if (isTRUE(rd$frame$axial)) out$method <- paste(out$method, "(axial data, angles doubled)")
  structure(out, class = "htest")
}

# Beyond full enumeration and up to this many pooled angles the default
# p-value is a Monte Carlo one over `mc_default` random assignments; the
# limits are still off by tens of per cent at p = 0.01 with 20 angles a
# group (tools/stats_pvalues.R).
# The run is extended to mc_more(N) assignments where fewer than 1000
# reach the observed statistic (p below about 0.01), so that the relative
# standard error sqrt((1 - p) / (p B)) is at most about 3% down to p = 0.001
# (10% at 1e-4) with 1e6 of them; the extension is cut to 3e7 / N
# assignments (a few seconds) for larger samples, none from 300 angles.
mc_default <- 1e5
mc_more <- function(N) floor(min(1e6, max(mc_default, 3e7 / N)))
mc_max_n <- 300

# `m` random permutations of `lab`, one per column: each column of uniform
# keys sorted within its column by one order() over keys offset by the
# column index.
random_labels <- function(lab, m) {
  N <- length(lab)
  off <- rep(seq_len(m) - 1L, each = N)
  o <- order(off + stats::runif(N * m))
  matrix(lab[o - off * N], N)
}

# The Monte Carlo p-value (1 + hits) / (B + 1) of a permutation test (or of
# a parametric bootstrap, `kind`), and the method's words for it: where no
# draw reached the observed statistic the p-value is at its floor
# 1 / (B + 1) and the words say so.
mc_pvalue <- function(hits, B, what = "permutations", kind = "Monte Carlo") {
  p <- (1 + hits) / (B + 1)
  how <- sprintf("%s p-value, %d %s", kind, B, what)
  if (hits == 0) {
    how <- sprintf("%s, none as extreme as the data: p-value at its floor 1/(B + 1)",
                   how)
  }
  list(p = p, how = how)
}

# A Monte Carlo permutation p-value: `count(m)` draws m random permutations
# of the n observations and returns how many give a statistic at least as
# extreme as the data's; they are drawn in blocks of at most 2e6 / n labels.
# With `more` above B, a run that ends with fewer than 1000 such draws goes
# on to `more` of them, as small p-values need.
mc_permutation <- function(B, n, count, progress, more = B) {
  pb <- progress_start(more, "permutations", progress)
  on.exit(pb$done(), add = TRUE)
  chunk <- max(1L, min(1e5, floor(2e6 / n)))
  hits <- 0
  done <- 0L
  while (done < B) {
    m <- min(chunk, B - done)
    hits <- hits + count(m)
    done <- done + m
    pb$tick(m)
    if (done == B && hits < 1000 && B < more) B <- more
  }
  mc_pvalue(hits, B)
}

# Watson's U^2 (Maag's k-sample extension) and the uniform-scores
# (Mardia-Watson-Wheeler) statistic, with their permutation distributions.
rank_test <- function(x, g, nj, test, exact, B, progress) {
  nj <- as.double(nj)      # n1 n2 overflows an integer at large samples
  N <- length(x)
  k <- length(nj)
  o <- order(x %% (2 * pi))
  xs <- (x %% (2 * pi))[o]
  lab <- as.integer(g)[o]
  df <- NULL
  if (test == "watson") {
    # The last sorted position of each angle's tie block: the empirical
    # distribution functions are evaluated there.
    ends <- rev(cummin(rev(ifelse(c(xs[-1L] != xs[-N], TRUE), seq_len(N), N + 1L))))
    stat_fun <- function(L) watson_u2_labels(L, ends, nj)
    limit <- function(s) watson_k_upper(s, k - 1L)
    sname <- "U2"
    method <- if (k == 2L) "Watson's two-sample U^2 test"
              else sprintf("Watson's %d-sample U^2 test (Maag)", k)
  } else {
    # Uniform scores 2 pi r / N of the ranks, tied angles given their mean
    # rank.
    r <- rank(xs, ties.method = "average")
    beta <- 2 * pi * r / N
    cb <- cos(beta)
    sb <- sin(beta)
    stat_fun <- function(L) wheeler_labels(L, cb, sb, nj)
    df <- 2L * (k - 1L)
    limit <- function(s) stats::pchisq(s, df, lower.tail = FALSE)
    sname <- "W"
    method <- "Mardia-Watson-Wheeler uniform-scores test"
  }
  obs <- stat_fun(matrix(lab, N))
  M <- exp(lgamma(N + 1) - sum(lgamma(nj + 1)))
  use_exact <- if (is.null(exact)) M <= exact_limit else exact
  if (use_exact && M > 5e6) {
    stop(sprintf("exact = TRUE would enumerate %.3g assignments; give B for a Monte Carlo p-value.",
                 M), call. = FALSE)
  }
  auto <- is.null(B) && N <= mc_max_n
  if (is.null(B)) B <- if (auto) mc_default else 0L
  tol <- 1e-10 * max(1, abs(obs))
  if (use_exact) {
    # In blocks of columns, so that the work arrays stay near 2e6 numbers.
    chunk <- max(1L, floor(2e6 / N))
    if (k == 2L) {
      cm <- utils::combn(N, nj[1L])
      if (!is.matrix(cm)) cm <- matrix(cm, nrow = nj[1L])
      block <- function(cols) {
        L <- matrix(2L, N, length(cols))
        L[cbind(as.vector(cm[, cols]), rep(seq_along(cols), each = nj[1L]))] <- 1L
        L
      }
      Mi <- ncol(cm)
    } else {
      all <- all_assignments(nj)
      block <- function(cols) all[, cols, drop = FALSE]
      Mi <- ncol(all)
    }
    hits <- 0
    for (st in seq.int(1L, Mi, by = chunk)) {
      hits <- hits + sum(stat_fun(block(st:min(st + chunk - 1L, Mi))) >= obs - tol)
    }
    p <- hits / Mi
    how <- sprintf("exact p-value over all %s assignments", format(round(M)))
  } else if (B > 0L) {
    mc <- mc_permutation(B, N, function(m) {
      sum(stat_fun(random_labels(lab, m)) >= obs - tol)
    }, progress, more = if (auto) mc_more(N) else B)
    p <- mc$p
    how <- mc$how
  } else {
    p <- limit(obs)
    how <- if (test == "watson") "limiting distribution"
           else sprintf("chi-squared limit, %d df", df)
  }
  list(statistic = setNames(obs, sname),
       parameter = c(if (!is.null(df)) c(df = df), setNames(nj, paste("n", levels(g)))),
       p.value = p, method = sprintf("%s (%s)", method, how))
}

# U^2 = sum_j n_j / N (sum D_j^2 - (sum D_j)^2 / N), D_j = F_j - F the
# difference of group j's empirical distribution function from the pooled
# one at the N pooled angles (Maag 1966; for two groups n1 n2 / N^2 (sum d^2
# - (sum d)^2 / N), d = F1 - F2), for each column of group labels (1..k) of
# the sorted sample.
watson_u2_labels <- function(L, ends, nj) {
  N <- nrow(L)
  m <- ncol(L)
  Fp <- ends / N
  out <- 0
  for (j in seq_along(nj)) {
    # Column-wise cumulative sums from one running sum.
    cs <- matrix(cumsum(as.vector(L == j)), N)
    if (m > 1L) cs <- cs - rep(c(0, cs[N, -m]), each = N)
    D <- cs[ends, , drop = FALSE] / nj[j] - Fp
    out <- out + nj[j] * (colSums(D * D) - colSums(D)^2 / N)
  }
  out / N
}

# The upper tail of the limit of Maag's U^2 for d + 1 samples, the sum of
# d independent copies of the limit of Watson's U^2: sum_m chi^2_{2d} /
# (4 pi^2 m^2), whose characteristic function is (s / sin s)^d, s =
# sqrt(i t / 2).  The series of watson_upper() for d = 1, else the
# Gil-Pelaez inversion by integrate().
watson_k_upper <- function(u, d) {
  if (d == 1L) return(watson_upper(u))
  if (u <= 0) return(1)
  f <- function(t) {
    s <- sqrt(complex(imaginary = t / 2))
    Im(exp(complex(imaginary = -t * u)) * (s / sin(s))^d) / t
  }
  v <- stats::integrate(f, 0, Inf, subdivisions = 1000L, rel.tol = 1e-10,
                        abs.tol = 1e-13, stop.on.error = FALSE)$value
  min(max(0.5 + v / pi, 0), 1)
}

# W = 2 sum_j (C_j^2 + S_j^2) / n_j over the uniform scores of each group.
wheeler_labels <- function(L, cb, sb, nj) {
  out <- 0
  for (j in seq_along(nj)) {
    I <- L == j
    storage.mode(I) <- "double"
    out <- out + (drop(crossprod(cb, I))^2 + drop(crossprod(sb, I))^2) / nj[j]
  }
  2 * out
}

# Every assignment of N = sum(nj) positions to groups of sizes nj, one per
# column (group labels 1..k).
all_assignments <- function(nj) {
  N <- sum(nj)
  k <- length(nj)
  if (k == 1L) return(matrix(1L, N, 1L))
  cm <- utils::combn(N, nj[1L])
  if (!is.matrix(cm)) cm <- matrix(cm, nrow = nj[1L])
  M1 <- ncol(cm)
  rest <- all_assignments(nj[-1L]) + 1L
  M2 <- ncol(rest)
  out <- matrix(0L, N, M1 * M2)
  for (a in seq_len(M1)) {
    cols <- (a - 1L) * M2 + seq_len(M2)
    block <- matrix(0L, N, M2)
    block[cm[, a], ] <- 1L
    block[-cm[, a], ] <- rest
    out[, cols] <- block
  }
  out
}

# Wallraff's (1979) test of a common dispersion: the arc distances of the
# angles from the mean direction of their group, compared between groups by
# the Kruskal-Wallis test with its chi-squared approximation (ties given mean
# ranks, and the statistic divided by 1 - sum(t^3 - t) / (N^3 - N) over the
# tie blocks, as kruskal.test() has it).
wallraff_test <- function(x, g, nj) {
  C <- rowsum(cos(x), g, reorder = TRUE)[, 1L]
  S <- rowsum(sin(x), g, reorder = TRUE)[, 1L]
  m <- atan2(S, C)[as.integer(g)]
  d <- pi - abs(pi - abs(x - m) %% (2 * pi))
  N <- as.double(length(d))
  r <- rank(d)
  Rj <- rowsum(r, g, reorder = TRUE)[, 1L]
  H <- 12 / (N * (N + 1)) * sum(Rj^2 / nj) - 3 * (N + 1)
  t <- tabulate(match(d, unique(d)))
  t <- as.double(t[t > 1L])
  H <- H / (1 - sum(t^3 - t) / (N^3 - N))
  k <- length(nj)
  list(statistic = c(`Kruskal-Wallis chi-squared` = H),
       parameter = c(df = k - 1L),
       p.value = stats::pchisq(H, k - 1L, lower.tail = FALSE),
       method = "Wallraff's test of a common dispersion (Kruskal-Wallis on distances from the group means)")
}

# A test of a common dispersion after Fisher (1993, section 5.3.6): the
# deviations d_ij = |sin((y_ij - m_j) / 2)| of the angles from their
# group's circular median m_j (half the chord to it, increasing in the arc
# distance) compared by the one-way analysis of variance F test, as
# Levene's test does with absolute deviations on the line.  Approximate:
# the F distribution holds for the deviations in large samples only.
dispersion_test <- function(x, g, nj) {
  if (any(nj < 2L)) stop("Every group must hold at least 2 angles.", call. = FALSE)
  k <- length(nj)
  N <- sum(nj)
  if (N - k < 1L) stop("`y` must hold more angles than groups.", call. = FALSE)
  gi <- as.integer(g)
  C <- rowsum(cos(x), g, reorder = TRUE)[, 1L]
  S <- rowsum(sin(x), g, reorder = TRUE)[, 1L]
  m <- atan2(S, C)
  # One median per group (not per angle); the mean direction where the
  # median is undefined.
  md <- vapply(split(x, g), function(v) circ_median(v)$median, 0)
  m[!is.na(md)] <- md[!is.na(md)]
  d <- abs(sin((x - m[gi]) / 2))
  dj <- rowsum(d, g, reorder = TRUE)[, 1L] / nj
  within <- sum((d - dj[gi])^2)
  between <- sum(nj * (dj - sum(d) / N)^2)
  Fst <- (between / (k - 1)) / (within / (N - k))
  list(statistic = c(F = Fst), parameter = c(`num df` = k - 1, `denom df` = N - k),
       p.value = stats::pf(Fst, k - 1, N - k, lower.tail = FALSE),
       method = "Test of a common dispersion (F test on |sin((y - median) / 2)|, Fisher 1993)",
       estimate = setNames(m, paste("median", levels(g))))
}

# Fisher's (1993, section 5.3.5) nonparametric test of a common mean
# direction for groups of possibly different dispersions:
# Y = 2 (sum_j 1 / s_j^2 - R_w), R_w the length of sum_j (cos m_j, sin m_j)
# / s_j^2, s_j^2 = delta_j / n_j, delta_j = (1 - a2_j) / (2 rbar_j^2), and
# Y chi-squared on k - 1 df in large samples.
fisher_mean_test <- function(x, g, nj) {
  if (any(nj < 2L)) stop("Every group must hold at least 2 angles.", call. = FALSE)
  C <- rowsum(cos(x), g, reorder = TRUE)[, 1L] / nj
  S <- rowsum(sin(x), g, reorder = TRUE)[, 1L] / nj
  m <- atan2(S, C)
  rbar <- sqrt(C^2 + S^2)
  a2 <- rowsum(cos(2 * (x - m[as.integer(g)])), g, reorder = TRUE)[, 1L] / nj
  s2 <- (1 - a2) / (2 * rbar^2) / nj
  Cw <- sum(cos(m) / s2)
  Sw <- sum(sin(m) / s2)
  Y <- 2 * (sum(1 / s2) - sqrt(Cw^2 + Sw^2))
  k <- length(nj)
  list(statistic = c(Y = Y), parameter = c(df = k - 1L),
       p.value = stats::pchisq(Y, k - 1L, lower.tail = FALSE),
       method = "Fisher's nonparametric test of a common mean direction (chi-squared limit)",
       estimate = setNames(m, paste("mean", levels(g))))
}

# ---- Correlation -----------------------------------------------------------

cor_methods <- c("js", "fisher-lee", "mardia")

# The sines of the angles about their mean direction, from which the
# Jammalamadaka-SenGupta coefficient, its limit and its permutation moments
# are computed.
sin_about_mean <- function(v) sin(v - atan2(sum(sin(v)), sum(cos(v))))

# The pieces of a coefficient from which it is computed for any permutation
# of the second variable: `num(P)` gives the numerators (times a constant)
# for the columns of a matrix of row indices P of y, and the coefficient is
# finish(num).
cor_parts <- function(x, y, method) {
  n <- length(x)
  if (method == "js") {
    # Jammalamadaka and SenGupta (2001, 8.2.2): sum sin(x - mx) sin(y - my)
    # / sqrt(sum sin^2(x - mx) sum sin^2(y - my)), mx and my the mean
    # directions.
    sx <- sin_about_mean(x)
    sy <- sin_about_mean(y)
    den <- sqrt(sum(sx^2) * sum(sy^2))
    list(num = function(P) drop(crossprod(sx, matrix(sy[P], n))),
         finish = function(v) v / den)
  } else if (method == "fisher-lee") {
    # Fisher and Lee (1983): sum_{i<j} sin(x_i - x_j) sin(y_i - y_j) /
    # sqrt(sum_{i<j} sin^2(x_i - x_j) sum_{i<j} sin^2(y_i - y_j)),
    # = 4 (A B - C D) / sqrt((n^2 - E^2 - F^2) (n^2 - G^2 - H^2)) with the
    # sums A = cos x cos y, B = sin x sin y, C = cos x sin y, D = sin x cos y,
    # E, F = cos 2x, sin 2x and G, H = cos 2y, sin 2y.
    cx <- cos(x); sx <- sin(x); cy <- cos(y); sy <- sin(y)
    ex <- n^2 - sum(cos(2 * x))^2 - sum(sin(2 * x))^2
    ey <- n^2 - sum(cos(2 * y))^2 - sum(sin(2 * y))^2
    den <- sqrt(ex * ey)
    list(num = function(P) {
      Yc <- matrix(cy[P], n)
      Ys <- matrix(sy[P], n)
      4 * (drop(crossprod(cx, Yc)) * drop(crossprod(sx, Ys)) -
             drop(crossprod(cx, Ys)) * drop(crossprod(sx, Yc)))
    }, finish = function(v) v / den)
  } else {
    # Mardia (1976), x angles and y linear: R^2 = (r_yc^2 + r_ys^2 -
    # 2 r_yc r_ys r_cs) / (1 - r_cs^2), reported as R (non-negative).
    cx <- cos(x) - mean(cos(x))
    sx <- sin(x) - mean(sin(x))
    yc <- y - mean(y)
    ncx <- sqrt(sum(cx^2)); nsx <- sqrt(sum(sx^2)); ny <- sqrt(sum(yc^2))
    rcs <- sum(cx * sx) / (ncx * nsx)
    list(num = function(P) {
      Y <- matrix(yc[P], n)
      rc <- drop(crossprod(cx, Y)) / (ncx * ny)
      rs <- drop(crossprod(sx, Y)) / (nsx * ny)
      (rc^2 + rs^2 - 2 * rc * rs * rcs) / (1 - rcs^2)
    }, finish = function(v) sqrt(pmax(v, 0)))
  }
}

cor_data <- function(x, y, method, units, zero, rotation, template, axial) {
  method <- as_choice(method, "method", cor_methods)
  rx <- read_angles(x, units = units, zero = zero, rotation = rotation,
                    template = template, axial = axial, arg = "x")
  xr <- rx$x
  if (method == "mardia") {
    yr <- as_num(y, "y")
  } else {
    yr <- read_angles(y, units = units, zero = zero, rotation = rotation,
                      template = template, axial = axial, arg = "y")$x
  }
  if (length(yr) != length(xr)) {
    stop(sprintf("`y` must have one value per angle of `x` (%d), not %d.",
                 length(xr), length(yr)), call. = FALSE)
  }
  ok <- !is.na(xr) & !is.na(yr)
  xr <- xr[ok]
  yr <- yr[ok]
  if (any(is.infinite(xr)) || any(is.infinite(yr))) {
    stop("`x` and `y` must be finite.", call. = FALSE)
  }
  if (length(xr) < 3L) stop("`x` and `y` must hold at least 3 complete pairs.", call. = FALSE)
  list(x = xr, y = yr, method = method)
}

circ_cor <- function(x, y, method = c("js", "fisher-lee", "mardia"),
                     units = NULL, zero = NULL, rotation = NULL,
                     template = NULL, axial = FALSE) {
  d <- cor_data(x, y, method, units, zero, rotation, template, axial)
  cp <- cor_parts(d$x, d$y, d$method)
  undefined_cor(cp$finish(cp$num(seq_along(d$x))))
}

# A coefficient of a variable without spread (all sines about the mean
# zero, a constant linear variable) is NaN, with a warning as cor() has it.
undefined_cor <- function(r) {
  if (is.nan(r)) {
    warning("the correlation is undefined: one variable shows no spread",
            call. = FALSE)
  }
  r
}

circ_cor_test <- function(x, y, method = c("js", "fisher-lee", "mardia"),
                          B = NULL, progress = NULL, units = NULL,
                          zero = NULL, rotation = NULL, template = NULL,
                          axial = FALSE) {
  dname <- paste(deparse1(substitute(x)), "and", deparse1(substitute(y)))
  d <- cor_data(x, y, method, units, zero, rotation, template, axial)
  method <- d$method
  x <- d$x
  y <- d$y
  n <- length(x)
  if (!is.null(B)) B <- as_count(B, "B", min = 0L)
  # The limits are poor in small samples (tools/stats_pvalues.R: off by a
  # factor of 2 to 100 at p = 0.01 for n = 8 to 20), so permutations are
  # the default up to 1000 pairs. Beyond, the default for "js" is the
  # normal law with the permutation mean and variance of the numerator,
  # not the studentised limit, which still errs by -13% near p = 0.05 at
  # n = 1000.
  perm_normal <- is.null(B) && method == "js" && n > 1000L
  if (is.null(B)) B <- if (method == "fisher-lee" || n <= 1000L) 9999L else 0L
  cp <- cor_parts(x, y, method)
  num0 <- cp$num(seq_len(n))
  est <- undefined_cor(cp$finish(num0))
  title <- switch(method, js = "Jammalamadaka-SenGupta circular correlation",
                  `fisher-lee` = "Fisher-Lee circular correlation",
                  mardia = "Mardia's circular-linear correlation")
  if (is.nan(est)) {
    return(structure(list(statistic = c(r = NaN), parameter = c(n = n),
                          p.value = NaN, estimate = c(r = NaN),
                          alternative = if (method == "mardia") "greater" else "two.sided",
                          method = paste(title, "(undefined: a variable shows no spread)"),
                          data.name = dname), class = "htest"))
  }
  # Two-sided for the signed coefficients (|r| at least the observed), one
  # sided for Mardia's R >= 0.
  extreme <- function(v) {
    a <- if (method == "mardia") v else abs(v)
    b <- if (method == "mardia") num0 else abs(num0)
    a >= b - 1e-10 * max(1, abs(b))
  }
  if (B > 0L && n <= 9L) {
    P <- all_permutations(n)
    p <- mean(extreme(cp$num(P)))
    how <- sprintf("exact p-value over all %d permutations", ncol(P))
    stat <- c(r = est)
    par <- c(n = n)
  } else if (B > 0L) {
    mc <- mc_permutation(B, n, function(m) {
      sum(extreme(cp$num(random_labels(seq_len(n), m))))
    }, progress)
    p <- mc$p
    how <- mc$how
    stat <- c(r = est)
    par <- c(n = n)
  } else if (perm_normal) {
    pn <- js_permutation_normal(x, y)
    p <- pn$p
    how <- "normal law of the permutation distribution"
    stat <- c(z = pn$z)
    par <- c(n = n)
  } else if (method == "js") {
    # z = r sqrt(n l20 l02 / l22), l_ij = mean sin^i(x - mx) sin^j(y - my),
    # standard normal under independence.
    sx <- sin_about_mean(x)
    sy <- sin_about_mean(y)
    z <- est * sqrt(n * mean(sx^2) * mean(sy^2) / mean(sx^2 * sy^2))
    p <- 2 * stats::pnorm(-abs(z))
    how <- "normal limit"
    stat <- c(z = z)
    par <- c(n = n)
  } else if (method == "mardia") {
    stat <- c(`n R^2` = n * est^2)
    p <- stats::pchisq(n * est^2, 2, lower.tail = FALSE)
    how <- "chi-squared limit, 2 df"
    par <- c(df = 2L)
  } else {
    stop('method = "fisher-lee" has only a permutation p-value; give B > 0.',
         call. = FALSE)
  }
  structure(list(statistic = stat, parameter = par, p.value = p,
                 estimate = c(r = est),
                 alternative = if (method == "mardia") "greater" else "two.sided",
                 method = sprintf("%s (%s)", title, how), data.name = dname),
            class = "htest")
}

# The Jammalamadaka-SenGupta permutation p-value by the normal law: over
# the permutations of y the numerator sum sx_i sy_pi(i) has mean sum sx
# sum sy / n and variance sum (sx - mean)^2 sum (sy - mean)^2 / (n - 1)
# (sx, sy the sines about the mean directions), and the share with |num|
# >= |num0| is taken from the normal law with those moments.
js_permutation_normal <- function(x, y) {
  n <- length(x)
  sx <- sin_about_mean(x)
  sy <- sin_about_mean(y)
  m1 <- sum(sx) * sum(sy) / n
  sd1 <- sqrt(sum((sx - mean(sx))^2) * sum((sy - mean(sy))^2) / (n - 1))
  t0 <- sum(sx * sy)
  a0 <- abs(t0)
  list(p = stats::pnorm((-a0 - m1) / sd1) + stats::pnorm((a0 - m1) / sd1, lower.tail = FALSE),
       z = (t0 - m1) / sd1)
}

# All n! permutations of 1..n, one per column.
all_permutations <- function(n) {
  P <- matrix(1L, 1L, 1L)
  for (m in seq_len(n)[-1L]) {
    k <- ncol(P)
    # Insert m at every position of every permutation of 1..m-1.
    P <- do.call(cbind, lapply(seq_len(m), function(pos) {
      rbind(P[seq_len(pos - 1L), , drop = FALSE], rep(m, k),
            P[seq_len(m - 1L) >= pos, , drop = FALSE])
    }))
  }
  P
}
