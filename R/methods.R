# Methods for "vm_fit" objects.

check_scale <- function(scale) {
  if (!is.character(scale) || length(scale) < 1L || is.na(scale[1L]) ||
      !scale[1L] %in% c("natural", "link")) {
    stop('`scale` must be "natural" or "link".', call. = FALSE)
  }
  scale[1L]
}

coef.vm_fit <- function(object, scale = c("natural", "link"), ...) {
  if (check_scale(scale) == "natural") object$coefficients
  else object$link_coefficients
}

vcov.vm_fit <- function(object, scale = c("natural", "link"), ...) {
  if (check_scale(scale) == "natural") object$vcov else object$link_vcov
}

logLik.vm_fit <- function(object, ...) {
  structure(object$loglik, df = object$df, nobs = object$nobs,
            class = "logLik")
}

nobs.vm_fit <- function(object, ...) object$nobs

needs_data <- function(object, what) {
  if (is.null(object$y)) {
    stop(sprintf("%s needs the angles; this fit was made from sufficient statistics.",
                 what), call. = FALSE)
  }
}

# Circular residuals: the angles minus mu_hat, wrapped to (-pi, pi].
residuals.vm_fit <- function(object, ...) {
  needs_data(object, "residuals()")
  wrap_to_pi(object$y - object$coefficients[["mu"]])
}

# Angles wrapped to (-pi, pi]. Subtracting the nearest multiple of 2 pi
# keeps small angles exact (pi - (pi - x) %% (2 pi) would round them to 0).
wrap_to_pi <- function(x) {
  out <- x - 2 * pi * round(x / (2 * pi))
  out[out <= -pi] <- out[out <= -pi] + 2 * pi
  out
}

simulate.vm_fit <- function(object, nsim = 1, seed = NULL, ...) {
  nsim <- as_count(nsim, "nsim")
  if (!is.null(seed)) set.seed(seed)
  n <- object$nobs
  est <- object$coefficients
  sims <- lapply(seq_len(nsim), function(i)
    rvm(n, mu = est[["mu"]], kappa = est[["kappa"]]))
  out <- as.data.frame(sims)
  names(out) <- paste0("sim_", seq_len(nsim))
  out
}

# The first lines that the print methods of fits share: the title and the
# call, each followed by a blank line.
print_fit_header <- function(title, call) {
  cat(title, "\n\n", sep = "")
  cat("Call:\n", paste(deparse(call), collapse = "\n"), "\n\n", sep = "")
}

print.vm_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  print_fit_header("von Mises maximum-likelihood fit", x$call)
  cat(n_line(x), "\n\n", sep = "")
  cat("Coefficients:\n")
  est <- coef(x)
  se <- sqrt(diag(vcov(x)))
  print.default(format_est(est, se, digits), print.gap = 2L, quote = FALSE)
  if (any(x$fixed)) {
    cat("(", paste(names(x$fixed)[x$fixed], collapse = ", "),
        " held fixed)\n", sep = "")
  }
  invisible(x)
}

# Estimates formatted with enough significant digits to show their
# standard errors: 0.99998 with SE 1e-4 must not print as 1.
format_est <- function(est, se, digits) {
  d <- pmax(digits, ceiling(log10(abs(est) / se)) + 2L)
  d[!is.finite(d)] <- digits
  d <- pmin(d, 15L)
  mapply(function(e, k) format(e, digits = k), est, d)
}

n_line <- function(x) {
  out <- if (is.null(x$stats) || !isTRUE(x$stats$weighted))
    sprintf("n = %s angles", format(x$nobs))
  else sprintf("n = %d angles, total weight %s", x$nobs, format(x$n))
  if (is.null(x$y)) out <- paste(out, "(from sufficient statistics)")
  if (x$n_dropped > 0L) out <- paste0(out, " (", naprint(x$na.action), ")")
  out
}

# Rayleigh's test of uniformity against a unimodal alternative, with the
# p-value approximation of Wilkie (1983),
# p = exp(sqrt(1 + 4n + 4(n^2 - R^2)) - (1 + 2n)), R = n Rbar.
rayleigh_test <- function(n, rbar) {
  R <- n * rbar
  p <- exp(sqrt(1 + 4 * n + 4 * (n^2 - R^2)) - (1 + 2 * n))
  c(statistic = 2 * n * rbar^2, p.value = min(max(p, 0), 1))
}

summary.vm_fit <- function(object, ...) {
  table <- function(est, v) cbind(Estimate = est, `Std. Error` = sqrt(diag(v)))
  structure(
    list(
      call = object$call,
      natural = table(coef(object), vcov(object)),
      link = table(coef(object, "link"), vcov(object, "link")),
      loglik = logLik(object),
      score = object$score,
      rbar = object$rbar,
      rayleigh = rayleigh_test(object$n, object$rbar),
      fixed = object$fixed,
      bias = object$bias,
      nobs = object$nobs,
      n = object$n,
      stats = object$stats,
      y = object$y,
      n_dropped = object$n_dropped,
      na.action = object$na.action
    ),
    class = "summary.vm_fit"
  )
}

print.summary.vm_fit <- function(x, digits = max(3L, getOption("digits") - 3L),
                                 ...) {
  print_fit_header("von Mises maximum-likelihood fit", x$call)
  cat(n_line(x), "\nMean resultant length: ",
      format(x$rbar, digits = max(digits, 7L)), "\n", sep = "")
  ray <- x$rayleigh
  cat("Rayleigh test of uniformity: 2 n Rbar^2 = ",
      format(ray[["statistic"]], digits = digits), ", p-value = ",
      format.pval(ray[["p.value"]], digits = digits), "\n\n", sep = "")
  if (ray[["p.value"]] > 0.05 && !x$fixed[["mu"]]) {
    cat("Warning: the sample gives no evidence of a mean direction",
        "(Rayleigh p > 0.05);\n  mu and its standard error are not meaningful.\n\n")
  }
  show_table <- function(tab) {
    out <- cbind(Estimate = format_est(tab[, 1L], tab[, 2L], digits),
                 `Std. Error` = vapply(tab[, 2L], format, "", digits = digits))
    rownames(out) <- rownames(tab)
    out[x$fixed, 2L] <- "(fixed)"
    print.default(out, quote = FALSE, right = TRUE)
  }
  cat("Natural scale:\n")
  show_table(x$natural)
  cat("\nLink scale (mu = 2 atan(par1), kappa = exp(par2)):\n")
  show_table(x$link)
  cat("\nLog-likelihood: ", format(c(x$loglik), digits = max(digits, 7L)),
      " (df = ", attr(x$loglik, "df"), ")\n", sep = "")
  cat("Score at the estimate (link scale): ",
      paste(format(x$score, digits = 3L), collapse = ", "), "\n", sep = "")
  cat("Standard errors from the expected information;\n",
      if (x$bias) "kappa corrected for small-sample bias (Best and Fisher, 1981).\n"
      else "kappa is the plain MLE, biased upwards in small samples.\n", sep = "")
  invisible(x)
}

# Confidence intervals: by the profile likelihood (default) or Wald
# intervals on the link scale mapped back, so that kappa > 0 and mu stays
# an angle.
confint.vm_fit <- function(object, parm, level = 0.95,
                           method = c("profile", "wald", "boot"), ...) {
  method <- match.arg(method)
  nms <- c("mu", "kappa")
  if (missing(parm)) parm <- nms
  if (is.numeric(parm)) parm <- nms[parm]
  if (!is.character(parm) || anyNA(parm) || !all(parm %in% nms)) {
    stop('`parm` must name "mu", "kappa" or both.', call. = FALSE)
  }
  if (!is.numeric(level) || length(level) != 1L || !(level > 0 && level < 1)) {
    stop("`level` must be a single number between 0 and 1.", call. = FALSE)
  }
  if (method == "boot") return(confint_vm_fit_boot(object, parm, level, ...))
  a <- (1 - level) / 2
  out <- matrix(NA_real_, length(parm), 2L,
                dimnames = list(parm, paste(format(100 * c(a, 1 - a),
                                                   trim = TRUE), "%")))
  for (p in parm) {
    if (object$fixed[[p]]) next
    out[p, ] <- if (method == "wald") wald_interval(object, p, a)
                else profile_interval(object, p, level)
  }
  out
}

wald_interval <- function(object, parm, a) {
  z <- stats::qnorm(1 - a)
  i <- match(parm, c("mu", "kappa"))
  est <- object$link_coefficients[[i]]
  se <- sqrt(object$link_vcov[i, i])
  lim <- est + c(-1, 1) * z * se
  if (parm == "mu") {
    mu <- object$coefficients[["mu"]]
    lim <- 2 * atan(lim)
    # Keep the interval contiguous around mu_hat.
    lim <- mu + c(-1, 1) * pmin(abs(lim - mu), pi)
    lim
  } else {
    exp(lim)
  }
}

# Profile-likelihood interval: the parameter values at which twice the drop
# of the profile log-likelihood reaches the chi-squared quantile. For kappa
# the profile over mu is maximised at mu_hat whatever kappa; for mu the
# profile over kappa is maximised at kappa solving A(kappa) = Rbar cos(mu -
# mu_hat) (0 where that is not positive).
profile_interval <- function(object, parm, level) {
  st <- object$stats
  q <- stats::qchisq(level, 1)
  est <- object$coefficients
  lmax <- if (object$bias) {
    vm_loglik_stats(st, est[["mu"]], object$kappa_mle)
  } else object$loglik
  if (parm == "kappa") {
    mu <- est[["mu"]]
    dev <- function(lk) 2 * (lmax - vm_loglik_stats(st, mu, exp(lk))) - q
    k0 <- object$kappa_mle
    if (!(k0 > 0)) {
      return(c(0, uniroot_up(dev, log(1e-8), 1)))
    }
    lower <- if (dev(log(k0) - 40) <= 0) 0 else
      exp(stats::uniroot(dev, c(log(k0) - 40, log(k0)), tol = 1e-10)$root)
    upper <- exp(uniroot_up(dev, log(k0), 1))
    c(lower, upper)
  } else {
    mu0 <- est[["mu"]]
    kfix <- if (object$fixed[["kappa"]]) est[["kappa"]] else NULL
    prof <- function(d) {
      mu <- mu0 + d
      k <- kfix
      if (is.null(k)) {
        cb <- (st$sum_cos * cos(mu) + st$sum_sin * sin(mu)) / st$n
        k <- if (cb > 0) kappa_mle(min(cb, 1 - 2^-53)) else 0
      }
      2 * (lmax - vm_loglik_stats(st, mu, k)) - q
    }
    half <- function(sgn) {
      f <- function(d) prof(sgn * d)
      if (f(pi) <= 0) return(pi)
      stats::uniroot(f, c(0, pi), tol = 1e-12)$root
    }
    c(mu0 - half(-1), mu0 + half(1))
  }
}

# Root of an increasing deviance function above `from`, by stepping the
# upper end out.
uniroot_up <- function(f, from, by) {
  to <- from + by
  while (f(to) < 0 && to < 800) {
    from <- to
    to <- to + by
  }
  stats::uniroot(f, c(from, to), tol = 1e-10)$root
}

plot.vm_fit <- function(x, which = c("circle", "linear"), bins = NULL,
                        col = "grey35", density_col = "firebrick",
                        max_points = 3000L, ...) {
  needs_data(x, "plot()")
  which <- check_which(which)
  n <- length(x$y)
  if (is.null(bins)) bins <- max(8L, min(72L, ceiling(2 * sqrt(n))))
  bins <- as_count(bins, "bins", min = 1L)
  max_points <- as_count(max_points, "max_points")
  if (length(which) == 2L) {
    op <- par(mfrow = c(1L, 2L))
    on.exit(par(op), add = TRUE)
  }
  if ("circle" %in% which) plot_circle(x, col, density_col, max_points, ...)
  if ("linear" %in% which) plot_linear(x, bins, col, density_col, ...)
  invisible(x)
}

check_which <- function(which) {
  ok <- c("circle", "linear")
  if (!is.character(which) || length(which) < 1L || anyNA(which) ||
      !all(which %in% ok)) {
    stop('`which` must hold "circle", "linear" or both.', call. = FALSE)
  }
  unique(which)
}

# Fitted density at angles `theta` (radians).
fitted_density <- function(x, theta) {
  est <- x$coefficients
  dvm(theta, est[["mu"]], est[["kappa"]])
}

# Title arguments taken from `...`; the rest goes to the drawing calls.
split_dots <- function(..., main_default) {
  dots <- list(...)
  main <- if ("main" %in% names(dots)) dots$main else main_default
  dots$main <- NULL
  list(main = main, dots = dots)
}

# The sample as points on the unit circle (an evenly spaced subset of at
# most `max_points` when there are more), the fitted density as the shaded
# radial band r = 1 + f(theta) * scale, and the mean resultant vector as an
# arrow. The scale is set so that the uniform density would reach only
# 1.1: near-uniform data then show a thin band around the circle.
plot_circle <- function(x, col, density_col, max_points, ...) {
  sd <- split_dots(..., main_default = "Angles and fitted density")
  theta <- seq(-pi, pi, length.out = 721L)
  f <- fitted_density(x, theta)
  scale <- min(0.8 / max(f), 0.1 * 2 * pi)
  r <- 1 + f * scale
  lim <- c(-1, 1) * max(r, 1.1) * 1.02
  op <- par(mar = c(2.5, 1, 3, 1))
  on.exit(par(op), add = TRUE)
  plot.new()
  plot.window(lim, lim, asp = 1)
  graphics::polygon(c(cos(theta), rev(r * cos(theta))),
                    c(sin(theta), rev(r * sin(theta))),
                    col = grDevices::adjustcolor(density_col, 0.25),
                    border = NA)
  lines(cos(theta), sin(theta), col = "grey60")
  segments(c(-1, 0), c(0, -1), c(1, 0), c(0, 1), col = "grey85", lty = 3L)
  text(c(0.84, 0, -0.84, 0), c(0, 0.86, 0, -0.86), c("0", "pi/2", "pi", "-pi/2"),
       cex = 0.75, col = "grey40")
  y <- x$y
  if (length(y) > max_points) {
    y <- y[unique(round(seq(1, length(y), length.out = max_points)))]
  }
  do.call(points, c(list(cos(y), sin(y), pch = 16L, cex = 0.6, col = col),
                    sd$dots))
  # Near-uniform fits (density varying by less than a factor 3) get the
  # band alone: a full outline would read as a second circle.
  if (max(f) > 3 * min(f)) {
    lines(r * cos(theta), r * sin(theta), col = density_col, lwd = 2)
  }
  mu <- x$coefficients[["mu"]]
  if (x$rbar > 0.02) {
    arrows(0, 0, x$rbar * cos(mu), x$rbar * sin(mu), length = 0.08,
           col = density_col)
  }
  title(main = sd$main)
  mtext(sprintf("mu = %.4g, kappa = %.4g, n = %d%s", mu,
                x$coefficients[["kappa"]], length(x$y),
                if (length(x$y) > max_points)
                  sprintf(" (%d drawn)", length(y)) else ""),
        side = 1L, line = 1)
}

# Histogram of the angles centred on mu_hat, with the fitted density drawn
# over it. For a concentrated fit the window is mu_hat -/+ 6 / sqrt(kappa)
# (six standard deviations of the normal approximation), not -/+ pi. The
# counts are binned directly, which stays fast for very large samples.
plot_linear <- function(x, bins, col, density_col, ...) {
  sd <- split_dots(..., main_default = "Histogram and fitted density")
  mu <- x$coefficients[["mu"]]
  k <- x$coefficients[["kappa"]]
  half <- if (k > 0) min(pi, 6 / sqrt(k)) else pi
  breaks <- seq(mu - half, mu + half, length.out = bins + 1L)
  d <- wrap_to_pi(x$y - mu)
  inside <- abs(d) <= half
  idx <- pmin(floor((d[inside] + half) / (2 * half) * bins) + 1, bins)
  counts <- tabulate(idx, bins)
  dens <- counts / (length(d) * (2 * half / bins))
  theta <- seq(mu - half, mu + half, length.out = 721L)
  f <- fitted_density(x, theta)
  do.call(plot, c(list(range(breaks), c(0, max(dens, f) * 1.05), type = "n",
                       xlab = "angle (radians)", ylab = "density",
                       main = sd$main), sd$dots))
  graphics::rect(breaks[-length(breaks)], 0, breaks[-1L], dens,
                 col = "grey90", border = "grey60")
  lines(theta, f, col = density_col, lwd = 2)
  abline(v = mu, col = density_col, lty = 2L)
  if (half < pi && any(!inside)) {
    mtext(sprintf("%.3g%% of the angles lie outside the window",
                  100 * mean(!inside)), side = 3L, line = 0.2, cex = 0.8)
  }
}
