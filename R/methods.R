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
  structure(object$loglik, df = 2L, nobs = object$nobs, class = "logLik")
}

nobs.vm_fit <- function(object, ...) object$nobs

print.vm_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("von Mises maximum-likelihood fit\n\n")
  cat("Call:\n", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat(n_line(x), "\n\n", sep = "")
  cat("Coefficients:\n")
  est <- coef(x)
  print.default(vapply(est, format, "", digits = digits), print.gap = 2L,
                quote = FALSE)
  invisible(x)
}

n_line <- function(x) {
  out <- sprintf("n = %d angles", x$nobs)
  if (x$n_dropped > 0L) out <- paste0(out, " (", naprint(x$na.action), ")")
  out
}

summary.vm_fit <- function(object, ...) {
  se <- function(v) sqrt(diag(v))
  table <- function(est, v) {
    cbind(Estimate = est, `Std. Error` = se(v))
  }
  structure(
    list(
      call = object$call,
      natural = table(coef(object), vcov(object)),
      link = table(coef(object, "link"), vcov(object, "link")),
      loglik = logLik(object),
      score = object$score,
      rbar = object$rbar,
      nobs = object$nobs,
      n_dropped = object$n_dropped,
      na.action = object$na.action
    ),
    class = "summary.vm_fit"
  )
}

print.summary.vm_fit <- function(x, digits = max(3L, getOption("digits") - 3L),
                                 ...) {
  cat("von Mises maximum-likelihood fit\n\n")
  cat("Call:\n", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat(n_line(x), "\nMean resultant length: ", format(x$rbar, digits = digits),
      "\n\n", sep = "")
  cat("Natural scale:\n")
  printCoefmat(x$natural, digits = digits)
  cat("\nLink scale (mu = 2 atan(par1), kappa = exp(par2)):\n")
  printCoefmat(x$link, digits = digits)
  cat("\nLog-likelihood: ", format(c(x$loglik), digits = max(digits, 7L)),
      " (df = 2)\n", sep = "")
  cat("Score at the estimate (link scale): ",
      paste(format(x$score, digits = 3L), collapse = ", "), "\n", sep = "")
  cat("Standard errors from the expected information;",
      "kappa is the plain MLE, biased upwards in small samples.\n")
  invisible(x)
}

plot.vm_fit <- function(x, which = c("circle", "linear"), bins = NULL,
                        col = "grey35", density_col = "firebrick", ...) {
  # `...` is accepted for compatibility with the generic and not used.
  which <- check_which(which)
  if (is.null(bins)) bins <- max(8L, min(72L, ceiling(2 * sqrt(x$nobs))))
  bins <- as_count(bins, "bins")
  if (bins < 1L) stop("`bins` must be at least 1.", call. = FALSE)
  if (length(which) == 2L) {
    op <- par(mfrow = c(1L, 2L))
    on.exit(par(op), add = TRUE)
  }
  if ("circle" %in% which) plot_circle(x, col, density_col)
  if ("linear" %in% which) plot_linear(x, bins, col, density_col)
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
  vm_density(theta, x$link_coefficients) * exp(1.837877 - log(2 * pi))
}

# The sample as points on the unit circle, the fitted density as the radial
# curve r = 1 + f(theta) * scale (scale so that the curve reaches 1.8 at
# most), and the mean resultant vector as an arrow.
plot_circle <- function(x, col, density_col) {
  theta <- seq(-pi, pi, length.out = 721L)
  f <- fitted_density(x, theta)
  r <- 1 + f * (0.8 / max(f, 1 / (2 * pi)))
  lim <- c(-1, 1) * max(r, 1.1) * 1.02
  op <- par(mar = c(2.5, 1, 3, 1))
  on.exit(par(op), add = TRUE)
  plot.new()
  plot.window(lim, lim, asp = 1)
  lines(cos(theta), sin(theta), col = "grey60")
  segments(c(-1, 0), c(0, -1), c(1, 0), c(0, 1), col = "grey85", lty = 3L)
  text(c(0.84, 0, -0.84, 0), c(0, 0.86, 0, -0.86), c("0", "pi/2", "pi", "-pi/2"),
       cex = 0.75, col = "grey40")
  points(cos(x$y), sin(x$y), pch = 16L, cex = 0.6, col = col)
  lines(r * cos(theta), r * sin(theta), col = density_col, lwd = 2)
  mu <- x$coefficients[["mu"]]
  if (x$rbar > 0.02) {
    arrows(0, 0, x$rbar * cos(mu), x$rbar * sin(mu), length = 0.08,
           col = density_col)
  }
  title(main = "Angles and fitted density")
  mtext(sprintf("mu = %.3g, kappa = %.3g, n = %d", mu,
                x$coefficients[["kappa"]], x$nobs), side = 1L, line = 1)
}

# Histogram of the angles on the interval mu_hat -/+ pi, so that the fitted
# density is centred, with the fitted density drawn over it.
plot_linear <- function(x, bins, col, density_col) {
  mu <- x$coefficients[["mu"]]
  breaks <- seq(mu - pi, mu + pi, length.out = bins + 1L)
  d <- (x$y - mu + pi) %% (2 * pi) - pi + mu
  d <- pmin(pmax(d, breaks[1L]), breaks[bins + 1L])
  h <- hist(d, breaks = breaks, plot = FALSE)
  theta <- seq(mu - pi, mu + pi, length.out = 721L)
  f <- fitted_density(x, theta)
  plot(h, freq = FALSE, col = "grey90", border = "grey60",
       ylim = c(0, max(h$density, f) * 1.05), xlab = "angle (radians)",
       ylab = "density", main = "Histogram and fitted density")
  lines(theta, f, col = density_col, lwd = 2)
  abline(v = mu, col = density_col, lty = 2L)
}
