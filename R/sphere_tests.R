# Tests for unit vectors in p dimensions: uniformity on the sphere S^{p-1}
# (reached through uniformity_test() with a matrix) and likelihood-ratio
# tests between groups of von Mises-Fisher samples, vmf_test().

# The directions of a test: a numeric matrix (or sparse Matrix) of unit
# rows, rows holding NA dropped (with those of `group`, where given).
test_directions <- function(x, group = NULL, arg = "x") {
  if (inherits(x, "Matrix")) x <- as.matrix(x)
  x <- as_direction_matrix(x, arg = arg)
  if (ncol(x) < 2L) {
    stop(sprintf("`%s` must have at least 2 columns.", arg), call. = FALSE)
  }
  # Row lengths: NA for rows holding NA, and infinite entries fail the
  # check. One range() over the squared lengths against the squared bounds
  # passes the common case; check_unit_rows() finds and names an offending
  # row otherwise.
  ss <- row_sums_sq(x)
  rl <- if (anyNA(ss)) suppressWarnings(range(ss, na.rm = TRUE)) else c(min(ss), max(ss))
  if (!(rl[1L] >= (1 - vmf_unit_tol)^2 && rl[2L] <= (1 + vmf_unit_tol)^2)) {
    check_unit_rows(x, arg, sqrt(ss))
  }
  if (!is.null(group) && length(group) != nrow(x)) {
    stop(sprintf("`group` must have one value per row of `%s` (%d), not %d.",
                 arg, nrow(x), length(group)), call. = FALSE)
  }
  if (anyNA(ss) || anyNA(group)) {
    ok <- !is.na(ss)
    if (!is.null(group)) ok <- ok & !is.na(group)
    x <- x[ok, , drop = FALSE]
    if (!is.null(group)) group <- group[ok]
  }
  if (!is.null(group)) group <- group_codes(group)
  list(x = x, group = group)
}

# Uniformity of unit vectors on S^{p-1}:
#   rayleigh  T = p n Rbar^2, with the p-value of Jupp's (2001) modified
#             statistic T* = (1 - 1/(2n)) T + T^2 / (2 n (p + 2)), whose
#             chi-squared (p df) approximation errs by O(n^-2) where that
#             of T errs by O(n^-1);
#   bingham   n p (p + 2) / 2 (tr(T^2) - 1 / p), T the mean of x x', against
#             the chi-squared on (p - 1)(p + 2) / 2 df (Bingham 1974) through
#             Jupp's modification, a test against axial (antipodally
#             symmetric) alternatives;
#   gine      Gine's (1975) G = n / 2 - (p - 1) / (2 n) (Gamma((p - 1) / 2)
#             / Gamma(p / 2))^2 sum_{i<j} sin(psi_ij), psi_ij the angle
#             between rows i and j, consistent against all alternatives,
#             with a Monte Carlo p-value over B uniform samples.
sphere_uniformity <- function(y, test = "rayleigh", B = 9999L, dname = "y",
                              progress = NULL) {
  test <- as_choice(test, "test", c("rayleigh", "bingham", "gine"))
  x <- test_directions(y, arg = "y")$x
  n <- nrow(x)
  p <- ncol(x)
  if (n < 2L) stop("`y` must hold at least 2 complete rows.", call. = FALSE)
  if (test == "rayleigh") {
    r <- colSums(x)
    Tst <- p * sum(r^2) / n
    Tmod <- (1 - 1 / (2 * n)) * Tst + Tst^2 / (2 * n * (p + 2))
    stat <- c(T = Tst)
    par <- c(df = p, n = n)
    pv <- if (p > 2L) resultant_upper(n, sqrt(sum(r^2)), p) else NA_real_
    if (p == 2L) {
      # Unit vectors in the plane are angles: the p-value of the test on
      # the circle, from the exact distribution of the resultant length.
      pv <- rayleigh_test(n, sqrt(sum(r^2)) / n)[["p.value"]]
      name <- "Rayleigh test of uniformity on the circle (unit vectors in the plane)"
    } else if (!is.na(pv)) {
      name <- sprintf("Rayleigh test of uniformity on the sphere in %d dimensions (exact p-value)", p)
    } else {
      pv <- stats::pchisq(Tmod, p, lower.tail = FALSE)
      name <- sprintf("Rayleigh test of uniformity on the sphere in %d dimensions (Jupp's modified statistic %s)",
                      p, format(Tmod, digits = 5L))
    }
  } else if (test == "bingham") {
    Tm <- crossprod(x) / n
    S <- n * p * (p + 2) / 2 * (sum(Tm * Tm) - 1 / p)
    df <- (p - 1) * (p + 2) / 2
    stat <- c(Bingham = S)
    par <- c(df = df, n = n)
    # Jupp's (2001) modification B* = B (1 - (b0 + b1 B + b2 B^2) / n),
    # used where it increases with B (below the root of its derivative);
    # beyond, the plain limit of B, which is smaller there.
    b0 <- (2 * p^2 + 3 * p + 4) / (6 * (p + 4))
    b1 <- -(4 * p^2 + 3 * p - 4) / (3 * (p + 4) * (p^2 + p + 2))
    b2 <- 4 * (p^2 - 4) / (3 * (p + 4) * (p^2 + p + 2) * (p^2 + p + 6))
    turn <- if (b2 > 0) (-2 * b1 + sqrt(4 * b1^2 - 12 * b2 * (b0 - n))) / (6 * b2) else Inf
    if (S <= turn) {
      Smod <- S * (1 - (b0 + b1 * S + b2 * S^2) / n)
      pv <- stats::pchisq(Smod, df, lower.tail = FALSE)
      name <- sprintf("Bingham's test of uniformity on the sphere in %d dimensions (Jupp's modified statistic %s)",
                      p, format(Smod, digits = 5L))
    } else {
      pv <- stats::pchisq(S, df, lower.tail = FALSE)
      name <- sprintf("Bingham's test of uniformity on the sphere in %d dimensions", p)
    }
  } else {
    B <- as_count(B, "B", min = 19L)
    if (n > 5000L) {
      stop("test = \"gine\" sums over all pairs of rows; at most 5000 rows.",
           call. = FALSE)
    }
    g0 <- gine_statistic(x)
    pb <- progress_start(B, "uniform samples", progress)
    on.exit(pb$done(), add = TRUE)
    hits <- 0
    for (b in seq_len(B)) {
      z <- matrix(stats::rnorm(n * p), n)
      z <- z / sqrt(rowSums(z * z))
      hits <- hits + (gine_statistic(z) >= g0 - 1e-12 * max(1, abs(g0)))
      if (b %% 100L == 0L) pb$tick(100L)
    }
    stat <- c(G = g0)
    par <- c(n = n)
    pv <- mc_pvalue(hits, B)$p
    name <- sprintf("Gine's test of uniformity on the sphere in %d dimensions (Monte Carlo p-value, %d samples)",
                    p, B)
  }
  structure(list(statistic = stat, parameter = par, p.value = pv,
                 method = name, data.name = dname), class = "htest")
}

# The exact upper tail P(R >= r) of the length R of the sum of n independent
# uniform unit vectors in R^3.  The projection of one on an axis is uniform
# on (-1, 1) (Archimedes), so the projection Z of the sum has the density
# f_Z of a sum of n such uniforms, and for a spherically symmetric vector
# in R^3 the length has density -2 r f_Z'(r); integrating,
#   P(R >= r) = 2 r f_Z(r) + 2 P(Z >= r) = r g(x) + 2 G(x),  x = (n - r) / 2,
# with g and G the Irwin-Hall density and distribution function of n
# uniforms on (0, 1): G(x) = sum_{k <= x} (-1)^k C(n, k) (x - k)^n / n!.
# The alternating sums lose digits as n grows; NA where the rounding bound
# sum |terms| n eps exceeds 1e-9 of the result (there Jupp's modification
# is accurate to far better than that bound anyway).
resultant3_upper <- function(n, r) {
  r <- min(max(r, 0), n)
  x <- (n - r) / 2
  k <- 0:floor(x)
  lx <- log(x - k)
  sg <- (-1)^k
  tG <- sg * exp(lchoose(n, k) + n * lx - lfactorial(n))
  tg <- sg * exp(lchoose(n, k) + (n - 1) * lx - lfactorial(n - 1))
  pv <- r * sum(tg) + 2 * sum(tG)
  bound <- (r * sum(abs(tg)) + 2 * sum(abs(tG))) * (n + 2) * .Machine$double.eps
  if (!(pv > 0) || bound > 1e-9 * pv) return(NA_real_)
  min(pv, 1)
}

# The exact upper tail P(R >= r) of the length R of the sum of n
# independent uniform unit vectors in R^p, p >= 3: for one vector R = 1; for
# two, R^2 = 2 + 2 U with (1 + U) / 2 ~ Beta((p - 1) / 2, (p - 1) / 2); for
# p = 3 the closed form of resultant3_upper() where it holds its digits;
# otherwise the Hankel-transform integral (Lord 1954)
#   P(R <= r) = 2^(1 - p/2) / Gamma(p/2) r^(p/2)
#               int_0^Inf phi(t)^n J_{p/2}(r t) t^(p/2 - 1) dt,
# phi(t) = Gamma(p/2) (2 / t)^(p/2 - 1) J_{p/2 - 1}(t) the characteristic
# function of one uniform unit vector along an axis, by 20-point
# Gauss-Legendre rules on panels of width pi / max(r, 1) (the period of the
# faster oscillation) up to where the envelope of the integrand,
# (Gamma(p/2) 2^(p/2 - 1) sqrt(2 / pi))^n t^-(n (p - 1) / 2 - p/2 + 3/2),
# falls below 1e-15. Against the closed form at p = 3 the integral agrees
# to about 1e-15 absolute (tools/stats_pvalues.R), so it is used down to
# p-values of 1e-11 and to 1e4 times a bound on its rounding; NA below,
# where more than 4e5 nodes would be needed (slowly converging integrals of
# very few vectors, or far tails), and for n above 1e4, where Jupp's
# modification errs by far less than 1% (0.2% at n = 200 down to p = 1e-4).
resultant_upper <- function(n, r, p) {
  r <- min(max(r, 0), n)
  if (n == 1) return(1)
  if (n == 2) return(stats::pbeta(r^2 / 4, (p - 1) / 2, (p - 1) / 2, lower.tail = FALSE))
  if (p == 3) {
    pv <- resultant3_upper(n, r)
    if (!is.na(pv)) return(pv)
  }
  if (r <= 0) return(1)
  if (n > 1e4) return(NA_real_)
  resultant_hankel_upper(n, r, p)
}
resultant_hankel_upper <- function(n, r, p) {
  nu <- p / 2 - 1
  lc <- lgamma(p / 2) + nu * log(2) + 0.5 * log(2 / pi)
  decay <- n * (nu + 0.5) - (p / 2 - 1.5)
  tmax <- max(exp((n * lc + 15 * log(10)) / decay), 50)
  h <- pi / max(r, 1)
  np <- ceiling(tmax / h)
  if (np * 20 > 4e5) return(NA_real_)
  t <- as.vector(outer(rs_gl$x * h, (seq_len(np) - 1) * h, "+"))
  w <- rep(rs_gl$w * h, np)
  phi <- exp(lgamma(p / 2) + nu * log(2 / t)) * besselJ(t, nu)
  f <- w * phi^n * besselJ(r * t, p / 2) * t^nu
  cst <- exp((1 - p / 2) * log(2) - lgamma(p / 2) + (p / 2) * log(r))
  pv <- 1 - cst * sum(f)
  # Rounding: besselJ() to about 1e-14 relative on each node, summed
  # without cancellation at worst; the p-value is kept where that bound is
  # below 1e-4 of it.
  if (!(pv >= 1e-11 && pv >= 1e-10 * cst * sum(abs(f)))) return(NA_real_)
  min(pv, 1)
}
rs_gl <- vm_gauss_legendre(20L)

# sin(psi_ij) = sqrt(1 - (x_i'x_j)^2), summed over pairs i < j.
gine_statistic <- function(x) {
  n <- nrow(x)
  p <- ncol(x)
  G <- tcrossprod(x)
  s <- sqrt(pmax(1 - G[upper.tri(G)]^2, 0))
  n / 2 - (p - 1) / (2 * n) * exp(2 * (lgamma((p - 1) / 2) - lgamma(p / 2))) * sum(s)
}

# ---- von Mises-Fisher groups -----------------------------------------------

# The resultants of the groups, one row each: a matrix product with the
# indicator matrix of the groups where that is small (a third faster than
# rowsum() at 1e5 rows), rowsum() otherwise.
group_resultants <- function(x, g, k) {
  n <- nrow(x)
  if (as.double(n) * k > 1e7) return(unname(rowsum(x, g, reorder = TRUE)))
  M <- matrix(0, n, k)
  M[seq_len(n) + (unclass(g) - 1L) * n] <- 1
  crossprod(M, x)
}

# The maximised log-likelihood of n directions with resultant length r
# along the mean direction (r = mu'R for a given mu): n log C_p(kappa) +
# kappa r at kappa = A_p^-1(r / n) (0 where r <= 0).
vmf_profile_loglik <- function(n, r, p) {
  rho <- pmax(r / n, 0)
  kappa <- numeric(length(rho))
  pos <- rho > 0
  if (any(pos)) kappa[pos] <- kappa_mle(rho[pos], p)
  list(loglik = n * log_vmf_norm(kappa, p) + kappa * pmax(r, 0), kappa = kappa)
}

vmf_test <- function(x, group, what = c("mean", "kappa", "both"),
                     equal_kappa = TRUE) {
  dname <- paste(deparse1(substitute(x)), "by", deparse1(substitute(group)))
  what <- as_choice(what, "what", c("mean", "kappa", "both"))
  equal_kappa <- as_flag(equal_kappa, "equal_kappa") == 1L
  td <- test_directions(x, group)
  x <- td$x
  g <- td$group
  k <- nlevels(g)
  p <- ncol(x)
  if (k < 2L) stop("`group` must have at least 2 groups.", call. = FALSE)
  nj <- tabulate(g, k)
  if (any(nj < 2L)) stop("Every group must hold at least 2 directions.", call. = FALSE)
  Rj <- group_resultants(x, g, k)              # k x p resultants
  lenj <- sqrt(rowSums(Rj * Rj))
  if (any(lenj / nj >= 1 - 4 * .Machine$double.eps)) {
    stop(sprintf("Group %s holds identical directions: its likelihood is unbounded.",
                 levels(g)[which(lenj / nj >= 1 - 4 * .Machine$double.eps)[1L]]),
         call. = FALSE)
  }
  N <- sum(nj)
  Rall <- colSums(Rj)
  lenall <- sqrt(sum(Rall^2))
  mu0 <- Rall / lenall
  # The three closed-form maxima from one call of the root finder:
  # separate means and concentrations (A_p(kappa_j) = |R_j| / n_j),
  # separate means with one concentration (sum |R_j| / N), and one mean
  # and one concentration (|R| / N).
  fits <- vmf_profile_loglik(c(nj, N, N), c(lenj, sum(lenj), lenall), p)
  kap <- fits$kappa
  ll <- fits$loglik
  kfree <- kap[seq_len(k)]
  l_free <- sum(ll[seq_len(k)])
  kpool <- kap[k + 1L]
  l_ck <- ll[k + 1L]
  kboth <- kap[k + 2L]
  l_null_both <- ll[k + 2L]
  lev <- levels(g)
  note <- NULL
  if (what == "kappa") {
    stat <- 2 * (l_free - l_ck)
    df <- k - 1L
    hyp <- "common concentration (mean directions free)"
    est <- c(setNames(kfree, paste("kappa", lev)), `common kappa` = kpool)
  } else if (what == "both") {
    stat <- 2 * (l_free - l_null_both)
    df <- (k - 1L) * p
    hyp <- "common mean direction and concentration"
    est <- c(setNames(kfree, paste("kappa", lev)), `common kappa` = kboth)
  } else if (equal_kappa) {
    stat <- 2 * (l_ck - l_null_both)
    df <- (k - 1L) * (p - 1L)
    hyp <- "common mean direction (common concentration)"
    est <- c(`common kappa` = kboth)
  } else {
    # One mean direction, concentrations free: the profile log-likelihood
    # over mu, sum_j of the group's maximum at r_j = mu'R_j, whose gradient
    # is sum_j kappa_j(mu) R_j, so that at a maximum mu is the direction of
    # sum_j kappa_j(mu) R_j.  That fixed point is iterated from the pooled
    # mean direction, and again from any group's mean direction whose
    # profile is higher than the maximum so found; BFGS over m (mu =
    # m / |m|) finishes where the iteration has not settled.
    prof <- function(m) {
      mu <- m / sqrt(sum(m^2))
      -sum(vmf_profile_loglik(nj, drop(Rj %*% mu), p)$loglik)
    }
    grad <- function(m) {
      len <- sqrt(sum(m^2))
      mu <- m / len
      kj <- vmf_profile_loglik(nj, drop(Rj %*% mu), p)$kappa
      gmu <- drop(crossprod(Rj, kj))
      -(gmu - mu * sum(mu * gmu)) / len
    }
    # Each step of the iteration moves the kappas by one Newton step on
    # A_p(kappa_j) = mu'R_j / n_j from their last values (a few
    # microseconds, where a full solve costs a tenth of a millisecond), so
    # that they settle together with mu; the full solve is kept for the
    # start, for steps where a Newton step leaves (0, Inf), and for the
    # value at the end.
    climb <- function(mu) {
      kj <- vmf_profile_loglik(nj, drop(Rj %*% mu), p)$kappa
      step <- Inf
      for (it in seq_len(500L)) {
        r <- drop(Rj %*% mu)
        if (all(r > 0)) {
          A <- bessel_ratio(kj, p)
          kj <- kj - (A - r / nj) / bessel_ratio_deriv(kj, p, A)
        }
        if (!all(r > 0) || !all(kj > 0 & kj < Inf)) {
          kj <- vmf_profile_loglik(nj, r, p)$kappa
        }
        v <- drop(crossprod(Rj, kj))
        new <- v / sqrt(sum(v^2))
        step <- sqrt(sum((new - mu)^2))
        mu <- new
        if (step <= 4 * .Machine$double.eps) break
      }
      list(par = mu, value = prof(mu), convergence = as.integer(step > 1e-10))
    }
    best <- climb(mu0)
    # The profile at every group's mean direction from one solve of the
    # k x k kappas.
    others <- Rj / lenj
    ro <- tcrossprod(Rj, others)
    at_others <- -colSums(matrix(vmf_profile_loglik(rep(nj, k), as.vector(ro), p)$loglik, k))
    for (s in which(at_others < best$value)) {
      o <- climb(others[s, ])
      if (o$value < best$value) best <- o
    }
    if (best$convergence != 0L) {
      o <- stats::optim(best$par, prof, grad, method = "BFGS",
                        control = list(reltol = 1e-15, maxit = 500L))
      if (o$value <= best$value) best <- o
    }
    mu_h <- best$par / sqrt(sum(best$par^2))
    l_null <- -best$value
    stat <- 2 * (l_free - l_null)
    df <- (k - 1L) * (p - 1L)
    hyp <- "common mean direction (concentrations free)"
    kj <- vmf_profile_loglik(nj, drop(Rj %*% mu_h), p)$kappa
    est <- c(setNames(kj, paste("kappa", lev)))
    mu0 <- mu_h
    # The gradient of grad() at |m| = 1, from these kappas.
    gmu <- drop(crossprod(Rj, kj))
    gnorm <- sqrt(sum((gmu - mu_h * sum(mu_h * gmu))^2))
    if (best$convergence != 0L || gnorm > 1e-6 * max(1, sum(kj * lenj))) {
      note <- sprintf("; the maximisation under the hypothesis did not converge (gradient %.2g)",
                      gnorm)
    }
  }
  stat <- max(stat, 0)
  if (what != "kappa") {
    est <- c(est, setNames(mu0, paste0("common mu[", seq_len(p), "]")))
  }
  structure(list(statistic = c(`LR chi-squared` = stat),
                 parameter = c(df = df),
                 p.value = stats::pchisq(stat, df, lower.tail = FALSE),
                 method = paste0("Likelihood-ratio test of a ", hyp, " in ", k,
                                 " von Mises-Fisher samples (p = ", p, ")", note),
                 data.name = dname, estimate = est),
            class = "htest")
}
