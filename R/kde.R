# Kernel density estimation on the circle with the von Mises kernel of
# concentration bw (as circular::density.circular takes it):
#
#   f(t) = sum_i w_i K(t - x_i),  K(t) = exp(bw cos t) / (2 pi I_0(bw))
#        = (1 + 2 sum_k A_k (C_k cos k t + S_k sin k t)) / (2 pi),
#
# with sum_i w_i = 1, A_k = I_k(bw) / I_0(bw) the Fourier coefficients of
# the kernel (products of the ratios I_j / I_(j-1) = bessel_ratio(bw, 2j)),
# and C_k, S_k the weighted trigonometric moments of the data. The series
# is cut where A_k falls below 1e-18 (so K is resolved to far below the
# rounding of its values), and the estimate on an even grid of m points is
# one FFT of the coefficients folded modulo m.
#
# The moments: for small samples by the recurrence of cos(k x) and
# sin(k x); for large ones from the data binned on a circle of L points
# (L a power of two, at least 4 times the number of terms), each angle x
# written as a node g plus an offset delta, |delta| <= pi / L, and
#   e^(i k x) = e^(i k g) sum_m (i k delta)^m / m!,
# the sums over each bin of w delta^m taken for m = 0..M and transformed by
# one FFT each. The series in m is cut where (k pi / L)^(M+1) / (M+1)! is
# below 1e-17 for the largest k, so the binned moments are the exact ones
# to rounding; n = 1e6 angles cost a sort and M + 1 FFTs.

kde_coef_tol <- 1e-18

# A_1..A_K for one bw > 0, K where A_K falls below the tolerance.
kde_kernel_coefs <- function(bw) {
  if (bw == 0) return(numeric())
  K <- ceiling(12 * sqrt(bw) + 30)
  repeat {
    r <- bessel_ratio(rep(bw, K), 2 * seq_len(K))
    A <- cumprod(r)
    if (A[K] < kde_coef_tol || K > 2e6) break
    K <- 2L * K
  }
  A[seq_len(max(1L, which(A < kde_coef_tol)[1L] - 1L, na.rm = TRUE))]
}

# Weighted trigonometric moments m_k = sum_i w_i e^(i k x_i), k = 1..K (w
# summing to 1), as a complex vector.
kde_moments <- function(x, w, K) {
  n <- length(x)
  if (K == 0L) return(complex())
  if (as.double(n) * K <= 4e6) {
    c1 <- cos(x)
    s1 <- sin(x)
    ck <- c1
    sk <- s1
    out <- complex(K)
    for (k in seq_len(K)) {
      if (k > 1L) {
        cn <- ck * c1 - sk * s1
        sk <- sk * c1 + ck * s1
        ck <- cn
      }
      out[k] <- complex(real = sum(w * ck), imaginary = sum(w * sk))
    }
    return(out)
  }
  L <- 2^max(12L, ceiling(log2(4 * K)))
  h <- 2 * pi / L
  j <- round(x / h)
  delta <- x - j * h
  j <- as.integer(j %% L)
  o <- order(j, method = "radix")
  j <- j[o]
  delta <- delta[o]
  wo <- w[o]
  ends <- cumsum(tabulate(j + 1L, L))
  has <- ends > c(0L, ends[-L])
  M <- kde_taylor_terms(K * pi / L)
  k <- seq_len(K)
  out <- complex(K)
  term <- wo
  fact <- 1
  for (m in 0:M) {
    if (m > 0L) {
      term <- term * delta
      fact <- fact * m
    }
    cs <- cumsum(term)
    D <- numeric(L)
    e <- ends[has]
    D[has] <- diff(c(0, cs[e]))
    # sum_j D_j e^(i k g_j) = Conj(fft(D))[k + 1]
    F <- Conj(stats::fft(D))
    Fk <- F[((k %% L) + 1L)]
    out <- out + (1i * k)^m / fact * Fk
  }
  out
}

# The number of terms M of the series of e^(i k delta) in k delta, |k
# delta| <= r, whose remainder r^(M+1) / (M+1)! is below 1e-17.
kde_taylor_terms <- function(r) {
  M <- 1L
  while (r^(M + 1) / factorial(M + 1) > 1e-17) M <- M + 1L
  M
}

# The estimate at an even grid of m angles 2 pi (0..m-1) / m.
kde_grid <- function(A, mom, m) {
  K <- length(A)
  c <- complex(m)
  if (K) {
    idx <- (seq_len(K) %% m) + 1L
    v <- A * mom
    if (K < m) {
      c[idx] <- v
    } else {
      # fold the coefficients whose index exceeds the grid (aliasing, exact)
      agg <- rowsum(cbind(Re(v), Im(v)), idx, reorder = TRUE)
      pos <- as.integer(rownames(agg))
      c[pos] <- complex(real = agg[, 1L], imaginary = agg[, 2L])
    }
  }
  # sum_k c_k e^(-i k t_g) = fft(c)[g]
  (1 + 2 * Re(stats::fft(c))) / (2 * pi)
}

# The estimate at any angles t from the series: term by term for few
# angles or terms, else from its Taylor series about the nodes of a circle
# of L points, f(g + delta) = sum_m delta^m / m! f^(m)(g), the derivatives
# on the nodes by one FFT each (cut as the moments are, so exact to
# rounding).
kde_eval <- function(A, mom, t) {
  s <- numeric(length(t))
  K <- length(A)
  if (K && as.double(length(t)) * K > 4e6) {
    L <- 2^max(12L, ceiling(log2(4 * K)))
    h <- 2 * pi / L
    j <- round(t / h)
    delta <- t - j * h
    j <- as.integer(j %% L) + 1L
    M <- kde_taylor_terms(K * pi / L)
    k <- seq_len(K)
    v <- A * mom
    dm <- 1
    fact <- 1
    for (m in 0:M) {
      if (m > 0L) {
        dm <- dm * delta
        fact <- fact * m
      }
      c <- complex(L)
      c[k + 1L] <- v * (-1i * k)^m
      g <- 2 * Re(stats::fft(c))
      s <- s + dm / fact * g[j]
    }
    return((1 + s) / (2 * pi))
  }
  if (K) {
    c1 <- cos(t)
    s1 <- sin(t)
    ck <- c1
    sk <- s1
    for (k in seq_len(K)) {
      if (k > 1L) {
        cn <- ck * c1 - sk * s1
        sk <- sk * c1 + ck * s1
        ck <- cn
      }
      s <- s + A[k] * (Re(mom[k]) * ck + Im(mom[k]) * sk)
    }
  }
  (1 + 2 * s) / (2 * pi)
}

# log K(0) = -log(2 pi e^-bw I_0(bw)); K(t) = K(0) exp(bw (cos t - 1)).
kde_log_k0 <- function(bw) -log(2 * pi) - log_bessel_i(bw, 0)

# ---- Bandwidths ------------------------------------------------------------

# Taylor's (2008) plug-in rule, from the von Mises fit of the data:
#   bw = (3 n kappa^2 I_2(2 kappa) / (4 sqrt(pi) I_0(kappa)^2))^(2/5).
kde_bw_plugin <- function(x, w, neff) {
  rbar <- Mod(sum(w * exp(1i * x)))
  kap <- if (rbar > 0) kappa_mle(min(rbar, 1 - 2^-53)) else 0
  if (kap == 0) return(0)
  lr <- log_bessel_i(2 * kap, 2) - 2 * log_bessel_i(kap, 0)
  (3 * neff * kap^2 * exp(lr) / (4 * sqrt(pi)))^(2 / 5)
}

# The leave-one-out densities f_(-i)(x_i) at bw: (f(x_i) - w_i K(0)) /
# (1 - w_i), the sums over j != i directly for samples up to 500, else
# from the series.
kde_loo <- function(x, w, bw, cosm = NULL, mom = NULL) {
  lk0 <- kde_log_k0(bw)
  if (!is.null(cosm)) {
    # exp(bw (cos(x_i - x_j) - 1)) with the diagonal left out
    s <- (exp(bw * cosm) %*% w)[, 1L]
    return(s * exp(lk0) / (1 - w))
  }
  A <- kde_kernel_coefs(bw)
  mom <- kde_moments_upto(x, w, length(A), mom)
  f <- kde_eval(A, mom, x)
  (f - w * exp(lk0)) / (1 - w)
}

# The first K moments, from those known (`mom`) where they suffice.
kde_moments_upto <- function(x, w, K, mom) {
  if (!is.null(mom) && length(mom) >= K) return(mom[seq_len(K)])
  kde_moments(x, w, K)
}

kde_lcv <- function(x, w, bw, cosm, mom = NULL) {
  v <- kde_loo(x, w, bw, cosm, mom)
  sum(w * log(pmax(v, 0)))
}

# Least-squares cross-validation, from the moments alone:
#   int f^2 = (1 + 2 sum A_k^2 |m_k|^2) / (2 pi),
#   sum_i w_i f_(-i)(x_i) = sum_i w_i (f(x_i) - w_i K0) / (1 - w_i),
# with sum_i w_i f(x_i) = (1 + 2 sum A_k |m_k|^2) / (2 pi) for equal weights
# (for unequal ones the loo densities are formed as in LCV).
kde_lscv <- function(x, w, bw, mom_all, equal, cosm) {
  A <- kde_kernel_coefs(bw)
  K <- length(A)
  m2 <- Mod(kde_moments_upto(x, w, K, mom_all))^2
  int2 <- (1 + 2 * sum(A^2 * m2)) / (2 * pi)
  if (equal) {
    n <- length(x)
    sf <- (1 + 2 * sum(A * m2)) / (2 * pi)
    loo <- (sf - exp(kde_log_k0(bw)) / n) * n / (n - 1)
  } else {
    loo <- sum(w * kde_loo(x, w, bw, cosm, mom_all))
  }
  int2 - 2 * loo
}

# The maximiser of crit(log bw) over [lo, hi]: a grid of 121 points (in
# log bw), then golden-section search in the cell about the best one.
kde_search <- function(crit, lo, hi) {
  g <- seq(log(lo), log(hi), length.out = 121L)
  v <- vapply(g, crit, 0)
  v[!is.finite(v)] <- -Inf
  b <- which.max(v)
  if (b == 1L || b == length(g)) return(list(bw = exp(g[b]), edge = TRUE))
  o <- stats::optimize(crit, c(g[b - 1L], g[b + 1L]), maximum = TRUE,
                       tol = 1e-10)
  best <- if (o$objective >= v[b]) o$maximum else g[b]
  list(bw = exp(best), edge = FALSE)
}

circ_kde <- function(y, bw = "lcv", weights = NULL, n = 512L, units = NULL,
                     zero = NULL, rotation = NULL, template = NULL,
                     axial = FALSE) {
  call <- match.call()
  dname <- deparse1(substitute(y))
  m <- as_count(n, "n", min = 2L)
  rd <- read_angles(y, units = units, zero = zero, rotation = rotation,
                    template = template, axial = axial, arg = "y")
  x <- rd$x
  miss <- which(is.na(x))
  if (!is.null(weights)) {
    cw <- check_weights(weights, length(x), miss, "angle")
    w <- cw$w
    miss <- cw$omit
  }
  if (length(miss)) x <- x[-miss]
  if (is.null(weights)) w <- rep(1, length(x))
  if (any(is.infinite(x))) stop("`y` must not contain infinite angles.", call. = FALSE)
  nx <- length(x)
  if (nx < 2L) {
    stop(sprintf("`y` must hold at least 2 non-missing angles, not %d.", nx),
         call. = FALSE)
  }
  equal <- all(w == w[1L])
  w <- w / sum(w)
  neff <- 1 / sum(w^2)
  x <- x - 2 * pi * floor(x / (2 * pi))
  edge <- FALSE
  range <- NULL
  if (is.character(bw)) {
    method <- as_choice(bw, "bw", c("lcv", "lscv", "plugin"))
    cosm <- NULL
    if (method != "plugin" && nx <= 500L) {
      cosm <- cos(outer(x, x, "-")) - 1
      diag(cosm) <- -Inf
    }
    plug <- kde_bw_plugin(x, w, neff)
    if (method == "plugin") {
      bwv <- plug
    } else {
      # the search range: [1e-2, 1e6], narrowed for large samples to three
      # decades either side of the plug-in value (the series costs n K per
      # value, K about 12 sqrt(bw))
      lo <- 1e-2
      hi <- 1e6
      if (is.null(cosm) && plug > 0) {
        lo <- max(lo, plug / 1e3)
        hi <- min(hi, plug * 1e3)
      }
      mom_all <- if (is.null(cosm) || method == "lscv") {
        kde_moments(x, w, length(kde_kernel_coefs(hi)))
      }
      s <- if (method == "lcv") {
        kde_search(function(lb) kde_lcv(x, w, exp(lb), cosm, mom_all), lo, hi)
      } else {
        kde_search(function(lb) -kde_lscv(x, w, exp(lb), mom_all, equal, cosm),
                   lo, hi)
      }
      bwv <- s$bw
      edge <- s$edge
      range <- c(lo, hi)
    }
  } else {
    if (!is.numeric(bw) || length(bw) != 1L || !is.finite(bw) || bw < 0) {
      stop('`bw` must be a single non-negative concentration or one of "lcv", "lscv", "plugin".',
           call. = FALSE)
    }
    bwv <- as.double(bw)
    method <- "given"
  }
  A <- kde_kernel_coefs(bwv)
  mom <- kde_moments(x, w, length(A))
  dens <- kde_grid(A, mom, m)
  grid <- 2 * pi * (seq_len(m) - 1L) / m
  structure(list(
    # One turn from the frame's zero, increasing, in the frame's units.
    x = plain_angles(write_angles(grid, rd$frame, arc = TRUE)),
    y = dens,
    bw = bwv,
    n = nx,
    call = call,
    data.name = dname,
    has.na = FALSE,
    method = method,
    edge = edge,
    range = range,
    coefs = A,
    moments = mom,
    data = x,
    weights = if (equal) NULL else w,
    frame = rd$frame
  ), class = "circ_kde")
}

print.circ_kde <- function(x, digits = getOption("digits"), ...) {
  cat("\nCircular kernel density (von Mises kernel)\n\n")
  cat("Call:\n", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  how <- switch(x$method, lcv = "likelihood cross-validation",
                lscv = "least-squares cross-validation",
                plugin = "Taylor's plug-in rule", given = "given")
  cat(sprintf("Data: %s (%d angles); bandwidth (kernel concentration) %s, %s\n",
              x$data.name, x$n, format(x$bw, digits = digits), how))
  if (isTRUE(x$edge)) {
    cat(sprintf("Note: the criterion is best at the end of the searched range [%s, %s].\n",
                format(x$range[1L], digits = 3L), format(x$range[2L], digits = 3L)))
  }
  cat(angles_line(x$frame), "; density per radian on ", length(x$x),
      " grid points, ", length(x$coefs), " Fourier terms\n\n", sep = "")
  print(summary(data.frame(x = x$x, y = x$y)), digits = digits)
  invisible(x)
}

# The estimate at new angles, read in the estimate's frame.
predict.circ_kde <- function(object, newdata, ...) {
  fr <- object$frame
  rd <- read_angles(newdata, units = fr$units, zero = fr$zero,
                    rotation = fr$rotation, axial = isTRUE(fr$axial),
                    arg = "newdata", warn = FALSE)
  out <- kde_eval(object$coefs, object$moments, rd$x)
  out[is.na(rd$x)] <- NA_real_
  keep_shape(out, newdata)
}

# Smoothed bootstrap: angles drawn from the data (by their weights) plus
# von Mises noise of concentration bw, in the data's frame.
simulate.circ_kde <- function(object, nsim = 1, seed = NULL, ...) {
  nsim <- as_count(nsim, "nsim")
  if (!is.null(seed)) set.seed(seed)
  n <- object$n
  if (nsim == 0L) return(as.data.frame(matrix(numeric(0), n, 0L)))
  sims <- lapply(seq_len(nsim), function(i) {
    idx <- sample.int(n, n, replace = TRUE, prob = object$weights)
    write_angles(object$data[idx] + rvm(n, 0, object$bw), object$frame)
  })
  out <- as.data.frame(sims)
  names(out) <- paste0("sim_", seq_len(nsim))
  out
}

plot.circ_kde <- function(x, which = c("circle", "linear"), col = "firebrick",
                          data_col = "grey35", ...) {
  which <- as_choice(which, "which", c("circle", "linear"))
  fr <- x$frame
  th <- 2 * pi * (seq_along(x$y) - 1L) / length(x$y)
  sd <- split_dots(..., main_default = sprintf("Kernel density, bw = %s",
                                               format(x$bw, digits = 4L)))
  if (which == "linear") {
    # The density per unit of the axis.
    do.call(plot, c(list(c(x$x, x$x[1L] + write_lengths(2 * pi, fr)),
                         write_density(c(x$y, x$y[1L]), fr), type = "l",
                         col = col, lwd = 2,
                         xlab = sprintf("angle (%s)", frame_label(fr)),
                         ylab = density_label(fr), main = sd$main), sd$dots))
    # The data on the axis's turn, from the frame's zero.
    graphics::rug(plain_angles(write_angles(x$data %% (2 * pi), fr, arc = TRUE)),
                  col = data_col)
    return(invisible(x))
  }
  sc <- 0.6 / max(x$y)
  r <- 1 + x$y * sc
  lim <- max(r) * 1.1
  op <- circle_canvas(fr, lim, at = lim * 0.95)
  on.exit(par(op), add = TRUE)
  a <- page_angle(c(th, th[1L]), fr)
  lines(c(r, r[1L]) * cos(a), c(r, r[1L]) * sin(a), col = col, lwd = 2)
  pa <- page_angle(x$data, fr)
  points(cos(pa), sin(pa), pch = 16L, cex = 0.4, col = data_col)
  title(main = sd$main)
  invisible(x)
}
