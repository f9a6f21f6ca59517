# Methods for "vm_fit" objects.

check_scale <- function(scale) as_choice(scale, "scale", c("natural", "link"))

# match.arg() for a choice argument `arg` of a method, with an error that
# names the argument and its choices: the default (all the choices) is the
# first, and a unique abbreviation is taken as match.arg() takes it.
match_choice <- function(x, choices, arg) {
  if (identical(x, choices)) return(choices[1L])
  i <- if (is.character(x) && length(x) == 1L && !is.na(x)) pmatch(x, choices)
       else NA_integer_
  if (is.na(i)) {
    q <- sprintf('"%s"', choices)
    stop(sprintf("`%s` must be %s.", arg,
                 if (length(q) == 1L) q
                 else paste(paste(q[-length(q)], collapse = ", "), "or",
                            q[length(q)])), call. = FALSE)
  }
  choices[i]
}

# A confidence level `arg`: a single number strictly between 0 and 1.
check_level <- function(level, arg = "level") {
  if (!is.numeric(level) || length(level) != 1L || is.na(level) ||
      level <= 0 || level >= 1) {
    stop(sprintf("`%s` must be a single number between 0 and 1.", arg),
         call. = FALSE)
  }
  invisible(level)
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

# The one sentence of every method that needs the observations of a fit
# that does not keep them: one made from sufficient statistics, or one made
# on data in partitions (a fit of any model).
needs_data <- function(object, what, data = object$y) {
  if (!is.null(data)) return(invisible(NULL))
  how <- if (!is.null(object$partitions)) {
    "was made on data in partitions, which it does not keep"
  } else "was made from sufficient statistics"
  stop(sprintf("%s needs the observations; this fit %s.", what, how),
       call. = FALSE)
}

# Circular residuals: the angles minus mu_hat, wrapped to (-pi, pi] in
# radians of the data's frame, then in its units (signed in its sense of
# rotation).
residuals.vm_fit <- function(object, ...) {
  needs_data(object, "residuals()")
  write_lengths(wrap_to_pi(object$y - object$mu_rad), object$frame)
}

# Angles wrapped to (-pi, pi]. Subtracting the nearest multiple of 2 pi
# keeps small angles exact (pi - (pi - x) %% (2 pi) would round them to 0).
wrap_to_pi <- function(x) {
  out <- x - 2 * pi * round(x / (2 * pi))
  i <- which(out <= -pi)
  out[i] <- out[i] + 2 * pi
  out
}

# The fitted mean direction for each angle of the fit, in its frame (as
# fitted() of a regression gives mu for each row).
fitted.vm_fit <- function(object, ...) {
  needs_data(object, "fitted()")
  rep(object$coefficients[["mu"]], length(object$y))
}

simulate.vm_fit <- function(object, nsim = 1, seed = NULL, ...) {
  nsim <- as_count(nsim, "nsim")
  if (!is.null(seed)) set.seed(seed)
  n <- object$nobs
  # No simulations: a data frame with a row per observation and no columns.
  if (nsim == 0L) return(as.data.frame(matrix(numeric(0), n, 0L)))
  est <- object$coefficients
  sims <- lapply(seq_len(nsim), function(i)
    write_angles(rvm(n, mu = object$mu_rad, kappa = est[["kappa"]]),
                 object$frame))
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
  cat(n_line(x), "\n", angles_line(x$frame), "\n\n", sep = "")
  cat("Coefficients:\n")
  est <- coef(x)
  se <- fit_se(x)
  print.default(format_est(est, se, digits), print.gap = 2L, quote = FALSE)
  if (any(x$fixed)) {
    cat("(", paste(names(x$fixed)[x$fixed], collapse = ", "),
        " held fixed)\n", sep = "")
  }
  no_direction_note(x, se)
  invisible(x)
}

angles_line <- function(frame) paste0("Angles in ", frame_label(frame))

# The natural-scale standard errors, with that of mu NA where the sample
# shows no mean direction: where it exceeds pi / 2 radians the normal
# approximation behind it says nothing (its 95% arc covers the circle), and
# near a zero resultant it grows without bound.
fit_se <- function(x) {
  se <- sqrt(diag(x$vcov))
  se_rad <- read_lengths(se[["mu"]], x$frame)
  if (!x$fixed[["mu"]] && !(is.finite(se_rad) && se_rad <= pi / 2)) {
    se[["mu"]] <- NA_real_
  }
  se
}

no_direction_note <- function(x, se) {
  if (!x$fixed[["mu"]] && is.na(se[["mu"]])) {
    cat("Note: the sample shows no mean direction; mu is arbitrary and its",
        "standard error\n  is not defined (NA).\n")
  }
}

# Estimates formatted with enough significant digits to show their
# standard errors (0.99998 with SE 1e-4 must not print as 1): one number of
# digits for all (`common`), the largest that one of them needs, or each
# its own.
format_est <- function(est, se, digits, common = TRUE) {
  d <- pmax(digits, ceiling(log10(abs(est) / se)) + 2L)
  d[!is.finite(d)] <- digits
  if (common) d <- rep_len(max(d), length(est))
  d <- pmin(d, 15L)
  setNames(format_signif(est, d), names(est))
}

# Numbers with `digits` significant digits each, trailing zeros kept (5e-04
# at three digits is 5.00e-04); NA and infinite values as format() has them.
format_signif <- function(x, digits) {
  out <- sprintf("%#.*g", as.integer(rep_len(digits, length(x))), x)
  out[!is.finite(x)] <- format(x[!is.finite(x)])
  sub("\\.$", "", out)
}

n_line <- function(x) {
  out <- if (is.null(x$stats) || !isTRUE(x$stats$weighted))
    sprintf("n = %s angles", format(x$nobs))
  else sprintf("n = %d angles, total weight %s", x$nobs, format(x$n))
  if (is.null(x$y)) out <- paste(out, "(from sufficient statistics)")
  if (x$n_dropped > 0L) out <- paste0(out, " (", naprint(x$na.action), ")")
  out
}

# Rayleigh's test of uniformity against a unimodal alternative: the exact
# distribution of the resultant (rayleigh_upper()) for n unweighted angles
# (`count`); for a total weight, the approximation of Wilkie (1983),
# p = exp(sqrt(1 + 4n + 4(n^2 - R^2)) - (1 + 2n)), R = n Rbar.
rayleigh_test <- function(n, rbar, count = TRUE) {
  if (count && n >= 2 && n == round(n)) {
    return(c(statistic = 2 * n * rbar^2, p.value = rayleigh_upper(n, n * rbar)))
  }
  # The exponent sqrt(1 + 4 n + 4 (n^2 - R^2)) - (1 + 2 n), R = n rbar,
  # written as -2 n rbar^2 / (t + u) with t = sqrt(1 - rbar^2 + 1/n +
  # 1/(4 n^2)) and u = 1 + 1/(2 n) (their squares differ by rbar^2): no
  # cancellation, and no overflow of n^2 for large total weights.
  t <- sqrt((1 - rbar) * (1 + rbar) + 1 / n + 1 / (4 * n^2))
  e <- if (rbar == 0) 0 else -2 * n * rbar^2 / (t + 1 + 1 / (2 * n))
  c(statistic = 2 * n * rbar^2, p.value = min(max(exp(e), 0), 1))
}

summary.vm_fit <- function(object, ...) {
  table <- function(est, v) cbind(Estimate = est, `Std. Error` = sqrt(diag(v)))
  natural <- table(coef(object), vcov(object))
  natural[, 2L] <- fit_se(object)
  structure(
    list(
      call = object$call,
      natural = natural,
      link = table(coef(object, "link"), vcov(object, "link")),
      loglik = logLik(object),
      score = object$score,
      rbar = object$rbar,
      rayleigh = rayleigh_test(object$n, object$rbar,
                               count = !isTRUE(object$stats$weighted)),
      fixed = object$fixed,
      bias = object$bias,
      nobs = object$nobs,
      n = object$n,
      stats = object$stats,
      y = object$y,
      n_dropped = object$n_dropped,
      na.action = object$na.action,
      frame = object$frame
    ),
    class = "summary.vm_fit"
  )
}

print.summary.vm_fit <- function(x, digits = max(3L, getOption("digits") - 3L),
                                 ...) {
  print_fit_header("von Mises maximum-likelihood fit", x$call)
  cat(n_line(x), "\n", angles_line(x$frame), "\nMean resultant length: ",
      format(x$rbar, digits = max(digits, 7L)), "\n", sep = "")
  ray <- x$rayleigh
  cat("Rayleigh test of uniformity: 2 n Rbar^2 = ",
      format(ray[["statistic"]], digits = digits), ", ",
      format_p(ray[["p.value"]], digits), "\n\n", sep = "")
  if (ray[["p.value"]] > 0.05 && !x$fixed[["mu"]]) {
    cat("Warning: the sample gives no evidence of a mean direction",
        "(Rayleigh p > 0.05);\n  mu and its standard error are not meaningful.\n\n")
  }
  show_table <- function(tab) {
    out <- cbind(Estimate = format_est(tab[, 1L], tab[, 2L], digits),
                 `Std. Error` = format_signif(tab[, 2L], digits))
    rownames(out) <- rownames(tab)
    out[x$fixed, 2L] <- "(fixed)"
    print.default(out, quote = FALSE, right = TRUE)
  }
  cat("Natural scale:\n")
  show_table(x$natural)
  no_direction_note(x, x$natural[, 2L])
  cat("\nLink scale (mu = 2 atan(par1), kappa = exp(par2)",
      link_frame_note(x$frame), "):\n", sep = "")
  show_table(x$link)
  cat("\nLog-likelihood: ", format(c(x$loglik), digits = max(digits, 7L)),
      " (df = ", attr(x$loglik, "df"), ")\n", sep = "")
  cat("Score at the estimate (link scale): ",
      paste(format(x$score, digits = 3L), collapse = ", "), "\n", sep = "")
  cat("Standard errors from the expected information;\n",
      if (x$fixed[["kappa"]]) "kappa held fixed at the value given.\n"
      else if (x$bias) "kappa corrected for small-sample bias (Best and Fisher, 1981).\n"
      else "kappa is the plain MLE, biased upwards in small samples.\n", sep = "")
  invisible(x)
}

# What the mu of the link scale is measured in: radians of the data's frame
# (said where that is not plain radians), of the doubled angles for axes.
link_frame_note <- function(frame) {
  if (isTRUE(frame$axial)) {
    f <- frame
    f$axial <- FALSE
    paste0(", mu in radians of the doubled angles",
           if (!is_radian_frame(f)) " in the data's frame")
  } else if (!is_radian_frame(frame)) ", mu in radians of the data's frame"
}

# "p-value = 0.0123" or "p-value < 2.2e-16".
format_p <- function(p, digits) {
  f <- format.pval(p, digits = digits)
  if (startsWith(f, "<")) paste("p-value", f) else paste("p-value =", f)
}

# Confidence intervals: by the profile likelihood (default) or Wald
# intervals (kappa's on the log scale mapped back, so that kappa > 0). The
# intervals for mu are arcs mu_hat - a to mu_hat + b, found in radians of
# the data's frame and given in its units from the reported mu_hat: the
# lower end below the upper one even where the arc crosses +-pi (or 0 and
# 360 degrees), and the same arc, turned, for the data turned.
confint.vm_fit <- function(object, parm, level = 0.95,
                           method = c("profile", "wald", "boot"), ...) {
  method <- match_choice(method, c("profile", "wald", "boot"), "method")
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
    if (p == "mu") out[p, ] <- mu_arc_in_frame(object, out[p, ])
  }
  out
}

# An arc (lower, upper) of mean directions in radians of the data's frame,
# in the frame's units around the reported mu_hat.
mu_arc_in_frame <- function(object, lim) {
  object$coefficients[["mu"]] +
    write_lengths(lim - object$mu_rad, object$frame)
}

# Wald intervals: mu_hat -+ z SE on the angle itself (at most the whole
# circle, -+ pi), in radians of the data's frame; log(kappa) -+ z SE mapped
# back.
wald_interval <- function(object, parm, a) {
  z <- stats::qnorm(1 - a)
  if (parm == "mu") {
    # No interval where the sample shows no mean direction (its standard
    # error is NA in the summary, as fit_se() has it).
    if (is.na(fit_se(object)[["mu"]])) {
      warning(paste0("The sample shows no mean direction: the Wald interval ",
                     "for mu is not defined (NA)."), call. = FALSE)
      return(c(NA_real_, NA_real_))
    }
    se <- read_lengths(sqrt(object$vcov[["mu", "mu"]]), object$frame)
    h <- z * se
    if (!(h < pi)) h <- pi
    return(object$mu_rad + c(-h, h))
  }
  kappa_wald(object$coefficients[["kappa"]],
             sqrt(object$link_vcov[2L, 2L]), sqrt(object$vcov[2L, 2L]), z)[1L, ]
}

# Wald limits for kappa: log(kappa) -+ z SE mapped back, so that they stay
# positive; at kappa = 0, where the log scale has no interval, the natural
# scale's 0 to z SE. Vectorised over fits.
kappa_wald <- function(kappa, se_log, se, z) {
  out <- cbind(kappa * exp(-z * se_log), kappa * exp(z * se_log))
  zero <- which(kappa == 0)
  out[zero, ] <- cbind(0, z * se[zero])
  out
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
    vm_loglik_stats(st, object$mu_rad, object$kappa_mle)
  } else object$loglik
  if (parm == "kappa") {
    mu <- object$mu_rad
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
    mu0 <- object$mu_rad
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
                        max_points = 3000L, stack = TRUE, ...) {
  needs_data(x, "plot()")
  which <- check_which(which)
  n <- length(x$y)
  if (is.null(bins)) bins <- max(8L, min(72L, ceiling(2 * sqrt(n))))
  bins <- as_count(bins, "bins", min = 1L)
  max_points <- as_count(max_points, "max_points")
  stack <- as_flag(stack, "stack") == 1L
  if (length(which) > 1L) {
    op <- par(mfrow = c(1L, length(which)))
    on.exit(par(op), add = TRUE)
  }
  for (w in which) {
    switch(w,
           circle = plot_circle(x, col, density_col, max_points, stack, ...),
           rose = plot_rose(x, bins, col, density_col, ...),
           linear = plot_linear(x, bins, col, density_col, ...))
  }
  invisible(x)
}

check_which <- function(which) {
  ok <- c("circle", "rose", "linear")
  if (!is.character(which) || length(which) < 1L || anyNA(which) ||
      !all(which %in% ok)) {
    stop('`which` must hold "circle", "rose", "linear" or some of them.',
         call. = FALSE)
  }
  unique(which)
}

# Fitted density (per radian) at angles `theta` in radians of the data's
# frame.
fitted_density <- function(x, theta) {
  dvm(theta, x$mu_rad, x$coefficients[["kappa"]])
}

# Title arguments taken from `...`; the rest goes to the drawing calls.
split_dots <- function(..., main_default) {
  dots <- list(...)
  main <- if ("main" %in% names(dots)) dots$main else main_default
  dots$main <- NULL
  list(main = main, dots = dots)
}

# Angles in radians of the frame as directions on the page, as circular's
# plots draw them: the frame's zero where it points (north for bearings and
# clocks), turning in the frame's sense.
page_angle <- function(a, frame) frame$zero + frame_sign(frame) * a

# An empty circle in the frame, with its axes and the labels of the four
# quarter directions in the frame's units at radius `at`, in a window of
# radius `lim`.
circle_canvas <- function(frame, lim, at) {
  op <- par(mar = c(2.5, 1, 3, 1))
  plot.new()
  plot.window(c(-lim, lim), c(-lim, lim), asp = 1)
  ring <- seq(0, 2 * pi, length.out = 721L)
  lines(cos(ring), sin(ring), col = "grey60")
  q <- page_angle(c(0, pi / 2, pi, 3 * pi / 2), frame)
  segments(-cos(q[1:2]), -sin(q[1:2]), cos(q[1:2]), sin(q[1:2]),
           col = "grey85", lty = 3L)
  lab <- switch(frame$units,
                degrees = c("0", "90", "180", "270"),
                hours = c("0", "6", "12", "18"),
                radians = c("0", "pi/2", "pi", "3pi/2"))
  text(at * cos(q), at * sin(q), lab, cex = 0.75, col = "grey30", xpd = NA)
  op
}

# The sample as points on the unit circle (an evenly spaced subset of at
# most `max_points` when there are more; with `stack`, angles in the same
# degree piled outwards, as circular's plot piles them, so that ties
# show), the fitted density as the
# shaded radial band r = 1 + f(theta) * scale, and the mean resultant
# vector as an arrow. The scale is set so that the uniform density would
# reach only 1.1: near-uniform data then show a thin band around the circle.
plot_circle <- function(x, col, density_col, max_points, stack, ...) {
  sd <- split_dots(..., main_default = "Angles and fitted density")
  fr <- x$frame
  band <- density_band(x)
  f <- band$f
  r <- band$r
  pg <- band$page
  y <- circle_points(x$y, fr)
  if (length(y) > max_points) {
    y <- y[unique(round(seq(1, length(y), length.out = max_points)))]
  }
  rad <- 1
  if (stack) {
    cell <- floor((y %% (2 * pi)) / (2 * pi) * 360)
    rank <- stats::ave(seq_along(y), cell, FUN = seq_along)
    rad <- 1 + min(0.045, 0.6 / max(rank)) * (rank - 1)
  }
  op <- circle_canvas(fr, max(r, rad, 1.1) * 1.03, 0.86)
  on.exit(par(op), add = TRUE)
  graphics::polygon(c(cos(pg), rev(r * cos(pg))), c(sin(pg), rev(r * sin(pg))),
                    col = grDevices::adjustcolor(density_col, 0.25),
                    border = NA)
  py <- page_angle(y, fr)
  do.call(points, c(list(rad * cos(py), rad * sin(py), pch = 16L, cex = 0.6,
                         col = col), sd$dots))
  # Near-uniform fits (density varying by less than a factor 3) get the
  # band alone: a full outline would read as a second circle.
  if (max(f) > 3 * min(f)) {
    lines(r * cos(pg), r * sin(pg), col = density_col, lwd = 2)
  }
  mean_arrow(x, density_col)
  title(main = sd$main)
  fit_caption(x, if (length(y) < length(circle_points(x$y, fr)))
    sprintf(" (%d drawn)", length(y)) else "")
}

# The fitted density around the circle from mu_hat - pi to mu_hat + pi:
# its values f, the radii r = 1 + f * scale of the band and the directions
# on the page.
density_band <- function(x) {
  m <- angle_multiple(x$frame)
  theta <- x$mu_rad / m + seq(-pi, pi, length.out = 721L)
  f <- fitted_density(x, m * theta)
  scale <- min(0.8 / max(f), 0.1 * 2 * pi)
  list(f = f, r = 1 + f * scale, page = page_angle(theta, x$frame))
}

mean_arrow <- function(x, col) {
  if (x$rbar > 0.02) {
    # (an axis: both ends)
    m <- page_angle(x$mu_rad / angle_multiple(x$frame), x$frame)
    if (angle_multiple(x$frame) == 2) m <- c(m, m + pi)
    arrows(0, 0, x$rbar * cos(m), x$rbar * sin(m), length = 0.08, col = col)
  }
}

fit_caption <- function(x, extra = "") {
  mtext(sprintf("mu = %.4g %s, kappa = %.4g, n = %d%s",
                x$coefficients[["mu"]], x$frame$units,
                x$coefficients[["kappa"]], length(x$y), extra),
        side = 1L, line = 1, cex = 0.9)
}

# Rose diagram: one sector per bin, from the frame's zero, with its area
# proportional to the share of angles in it (radius the square root of the
# sample density per radian), and the fitted density on the same
# square-root scale.
plot_rose <- function(x, bins, col, density_col, ...) {
  sd <- split_dots(..., main_default = "Rose diagram and fitted density")
  fr <- x$frame
  w <- 2 * pi / bins
  y <- circle_points(x$y, fr)
  counts <- tabulate(pmin(floor((y %% (2 * pi)) / w) + 1, bins), bins)
  dens <- counts / (length(y) * w)
  theta <- seq(0, 2 * pi, length.out = 721L)
  f <- fitted_density(x, angle_multiple(fr) * theta)
  top <- max(dens, f)
  op <- circle_canvas(fr, 1.2, 1.12)
  on.exit(par(op), add = TRUE)
  arc <- seq(0, 1, length.out = 16L)
  fill <- grDevices::adjustcolor(col, 0.45)
  for (b in which(counts > 0)) {
    a <- page_angle((b - 1 + arc) * w, fr)
    rr <- sqrt(dens[b] / top)
    graphics::polygon(c(0, rr * cos(a)), c(0, rr * sin(a)), col = fill,
                      border = col)
  }
  rf <- sqrt(f / top)
  pg <- page_angle(theta, fr)
  lines(rf * cos(pg), rf * sin(pg), col = density_col, lwd = 2)
  mean_arrow(x, density_col)
  title(main = sd$main)
  fit_caption(x)
}

# Histogram of the angles centred on mu_hat, with the fitted density (per
# radian) drawn over it, on an axis in the data's units. For a concentrated
# fit the window is mu_hat -/+ 6 / sqrt(kappa) (six standard deviations of
# the normal approximation), not -/+ pi. The counts are binned directly,
# which stays fast for very large samples.
plot_linear <- function(x, bins, col, density_col, ...) {
  sd <- split_dots(..., main_default = "Histogram and fitted density")
  fr <- x$frame
  mu <- x$mu_rad
  k <- x$coefficients[["kappa"]]
  half <- if (k > 0) min(pi, 6 / sqrt(k)) else pi
  d <- wrap_to_pi(x$y - mu)
  inside <- abs(d) <= half
  idx <- pmin(floor((d[inside] + half) / (2 * half) * bins) + 1, bins)
  counts <- tabulate(idx, bins)
  # Densities per unit of the axis (per degree, hour or radian of the data).
  dens <- write_density(counts / (length(d) * (2 * half / bins)), fr)
  off <- seq(-half, half, length.out = 721L)
  f <- write_density(fitted_density(x, mu + off), fr)
  # Axis positions: the reported mu_hat plus the offset in the frame's units.
  at <- function(o) x$coefficients[["mu"]] + write_lengths(o, fr)
  breaks <- at(seq(-half, half, length.out = bins + 1L))
  # The top margin of the circle's canvas, so that titles side by side
  # sit at one height.
  op <- par(mar = c(4.1, 4.1, 3, 1))
  on.exit(par(op), add = TRUE)
  do.call(plot, c(list(range(breaks), c(0, max(dens, f) * 1.05), type = "n",
                       xlab = angle_axis_label(fr),
                       ylab = density_label(fr), main = sd$main),
                  sd$dots))
  graphics::rect(breaks[-length(breaks)], 0, breaks[-1L], dens,
                 col = "grey90", border = "grey60")
  lines(at(off), f, col = density_col, lwd = 2)
  abline(v = at(0), col = density_col, lty = 2L)
  if (half < pi && any(!inside)) {
    mtext(sprintf("%.3g%% of the angles lie outside the window",
                  100 * mean(!inside)), side = 3L, line = 0.2, cex = 0.8)
  }
}
