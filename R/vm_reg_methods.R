# Methods for "vm_reg" objects.

check_part <- function(part) as_choice(part, "part", c("all", "location", "kappa"))

reg_part_index <- function(object, part) {
  nl <- ncol(object$x)
  nk <- ncol(object$z)
  switch(part, all = seq_len(nl + nk), location = seq_len(nl),
         kappa = nl + seq_len(nk))
}

coef.vm_reg <- function(object, part = c("all", "location", "kappa"), ...) {
  object$coefficients[reg_part_index(object, check_part(part))]
}

vcov.vm_reg <- function(object, part = c("all", "location", "kappa"), ...) {
  i <- reg_part_index(object, check_part(part))
  object$vcov[i, i, drop = FALSE]
}

logLik.vm_reg <- function(object, ...) {
  structure(object$loglik, df = object$df, nobs = object$nobs,
            class = "logLik")
}

nobs.vm_reg <- function(object, ...) object$nobs

fitted.vm_reg <- function(object, type = c("mu", "kappa"), ...) {
  needs_data(object, "fitted()")
  type <- match_choice(type, c("mu", "kappa"), "type")
  out <- if (type == "mu") object$fitted_mu else object$fitted_kappa
  names(out) <- rownames(object$model)
  out <- napredict(object$na.action, out)
  if (type == "mu") write_angles(out, object$frame) else out
}

# Circular residuals: y - mu wrapped to (-pi, pi], in the response's units.
residuals.vm_reg <- function(object, ...) {
  needs_data(object, "residuals()")
  out <- wrap_to_pi(object$y - object$fitted_mu)
  names(out) <- rownames(object$model)
  write_lengths(naresid(object$na.action, out), object$frame)
}

reg_model_label <- function(x) {
  if (x$mu_model == "fisher-lee") {
    if (x$has_mu0) "mu = (Intercept) + 2 atan(eta), log(kappa) = linear predictor"
    else "mu = 2 atan(eta), log(kappa) = linear predictor"
  } else {
    "mu = 2 atan(eta) (tan-half link), log(kappa) = linear predictor"
  }
}

print.vm_reg <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  print_fit_header(paste0("von Mises regression (", x$mu_model, ")"), x$call)
  cat("Model: ", reg_model_label(x), "\n", reg_frame_line(x), "\n\n", sep = "")
  cat("Location coefficients:\n")
  print.default(format(coef(x, "location"), digits = digits), print.gap = 2L,
                quote = FALSE)
  cat("\nConcentration coefficients (log kappa):\n")
  ck <- coef(x, "kappa")
  names(ck) <- sub("^kappa:", "", names(ck))
  print.default(format(ck, digits = digits), print.gap = 2L, quote = FALSE)
  cat("\n", reg_n_line(x), "\nLog-likelihood: ",
      format(x$loglik, digits = max(digits, 7L)), " (df = ", x$df, ")\n",
      sep = "")
  reg_print_notes(x$notes)
  invisible(x)
}

# The response's frame, and mu0 in it: the coefficients are in radians of
# that frame (the angle mu0 measured from its zero in its sense of rotation).
reg_frame_line <- function(x) {
  if (is_radian_frame(x$frame) && !isTRUE(x$frame$axial)) {
    return("Response angles in radians")
  }
  out <- paste0("Response angles in ", frame_label(x$frame),
                ";\n  coefficients in radians of that frame",
                if (isTRUE(x$frame$axial)) " (of the doubled angles)")
  mu0 <- x$coefficients[["(Intercept)"]]
  if (isTRUE(x$has_mu0) && !is.null(mu0) &&
      !identical(x$frame$units, "radians")) {
    out <- paste0(out, " (mu0 = ",
                  format(plain_angles(write_angles(mu0, x$frame)),
                         digits = 4L), " ", x$frame$units, ")")
  }
  out
}

reg_n_line <- function(x) {
  out <- sprintf("n = %d observations", x$nobs)
  if (!is.null(x$na.action)) {
    out <- paste0(out, " (", naprint(x$na.action), ")")
  }
  out
}

reg_print_notes <- function(notes) {
  if (length(notes)) {
    cat("\nNotes:\n")
    for (note in notes) {
      cat(strwrap(note, width = 0.9 * getOption("width"), prefix = "  ",
                  initial = "* "), sep = "\n")
    }
  }
}

reg_coef_table <- function(est, V) {
  se <- sqrt(diag(V))
  z <- est / se
  cbind(Estimate = est, `Std. Error` = se, `z value` = z,
        `Pr(>|z|)` = 2 * pnorm(-abs(z)))
}

summary.vm_reg <- function(object, ...) {
  il <- reg_part_index(object, "location")
  ik <- reg_part_index(object, "kappa")
  est <- object$coefficients
  V <- object$vcov
  tk <- reg_coef_table(est[ik], V[ik, ik, drop = FALSE])
  rownames(tk) <- sub("^kappa:", "", rownames(tk))
  structure(
    list(call = object$call, mu_model = object$mu_model,
         has_mu0 = object$has_mu0, frame = object$frame,
         coefficients = object$coefficients,
         location = reg_coef_table(est[il], V[il, il, drop = FALSE]),
         kappa = tk,
         loglik = logLik(object), aic = AIC(object), df = object$df,
         nobs = object$nobs, na.action = object$na.action,
         converged = object$converged, iter = object$iter,
         score_stat = object$score_stat, notes = object$notes),
    class = "summary.vm_reg")
}

print.summary.vm_reg <- function(x, digits = max(3L, getOption("digits") - 3L),
                                 signif.stars = getOption("show.signif.stars"),
                                 ...) {
  print_fit_header(paste0("von Mises regression (", x$mu_model, ")"), x$call)
  cat("Model: ", reg_model_label(x), "\n", reg_frame_line(x), "\n\n",
      sep = "")
  cat("Location coefficients",
      if (x$has_mu0) " ((Intercept) is the angle mu0, radians)", ":\n",
      sep = "")
  printCoefmat(x$location, digits = digits, signif.stars = signif.stars,
               na.print = "NA")
  cat("\nConcentration coefficients (log kappa):\n")
  printCoefmat(x$kappa, digits = digits, signif.stars = signif.stars,
               na.print = "NA")
  cat("\n", reg_n_line(x), "\n", sep = "")
  cat("Log-likelihood: ", format(c(x$loglik), digits = max(digits, 7L)),
      " (df = ", x$df, "),  AIC: ", format(x$aic, digits = max(digits, 7L)),
      "\n", sep = "")
  cat(sprintf("%s after %d iterations; score statistic %.2g.\n",
              if (x$converged) "Converged" else "Not converged", x$iter,
              x$score_stat))
  cat("Standard errors from the observed information.\n")
  reg_print_notes(x$notes)
  invisible(x)
}

confint.vm_reg <- function(object, parm, level = 0.95,
                           method = c("wald", "profile", "boot"), ...) {
  if (!is.numeric(level) || length(level) != 1L || is.na(level) ||
      level <= 0 || level >= 1) {
    stop("`level` must be a single number in (0, 1).", call. = FALSE)
  }
  if (!is.character(method) || anyNA(method)) {
    stop('`method` must be "wald", "profile" or "boot".', call. = FALSE)
  }
  method <- tryCatch(match.arg(method), error = function(e) stop(
    '`method` must be "wald", "profile" or "boot".', call. = FALSE))
  est <- object$coefficients
  se <- sqrt(diag(object$vcov))
  nms <- names(est)
  if (missing(parm)) parm <- nms
  else if (is.numeric(parm)) parm <- nms[parm]
  if (anyNA(parm) || !all(parm %in% nms)) {
    stop("`parm` must name or index coefficients of the model.",
         call. = FALSE)
  }
  if (method == "boot") return(confint_vm_reg_boot(object, parm, level, ...))
  a <- (1 - level) / 2
  pct <- paste(format(100 * c(a, 1 - a), trim = TRUE, scientific = FALSE,
                      digits = 3L), "%")
  q <- qnorm(1 - a)
  ci <- cbind(est[parm] - q * se[parm], est[parm] + q * se[parm])
  if (method == "profile") {
    # Each end is a sequence of refits: long for many coefficients.
    pb <- progress_start(length(parm), "profile", list(...)$progress)
    on.exit(pb$done(), add = TRUE)
    for (k in seq_along(parm)) {
      j <- match(parm[k], nms)
      if (!is.na(est[j]) && is.finite(se[j])) {
        ci[k, ] <- reg_profile_interval(object, j, qchisq(level, 1), se[j])
      }
      pb$tick()
    }
  }
  dimnames(ci) <- list(parm, pct)
  ci
}

# Profile-likelihood interval for coefficient j: the values c where
# 2 (logLik - max logLik with coefficient j fixed at c) = crit.  A fixed
# location coefficient inside the link, or a concentration coefficient,
# moves into the offset; a fixed fisher-lee intercept mu0 is a rotation of
# the responses, leaving a model without intercept.
reg_profile_interval <- function(object, j, crit, se_j) {
  needs_data(object, "A profile-likelihood interval")
  est <- object$coefficients
  al <- c(object$aliased$location, object$aliased$kappa)
  nx <- ncol(object$x)
  X <- object$x[, !object$aliased$location, drop = FALSE]
  Z <- object$z[, !object$aliased$kappa, drop = FALSE]
  w <- object$prior.weights
  offx <- object$offset$location
  offz <- object$offset$kappa
  y <- object$y
  ctl <- vm_reg_control(starts = FALSE)
  full_start <- est[!al]
  is_loc <- j <= nx
  col <- if (is_loc) match(names(est)[j], colnames(X))
         else match(sub("^kappa:", "", names(est)[j]), colnames(Z))
  is_mu0 <- is_loc && object$has_mu0 && colnames(X)[col] == "(Intercept)"
  l_hat <- object$loglik
  # The other coefficients at the estimate start every constrained fit.
  st <- unname(full_start[-match(names(est)[j], names(full_start))])
  deficit <- function(cval) {
    fit <- tryCatch({
      if (is_mu0) {
        vm_reg_fit(y - cval, X[, -col, drop = FALSE], Z, w, offx, offz,
                   FALSE, st, ctl)
      } else if (is_loc) {
        vm_reg_fit(y, X[, -col, drop = FALSE], Z, w, offx + cval * X[, col],
                   offz, object$has_mu0, st, ctl)
      } else {
        vm_reg_fit(y, X, Z[, -col, drop = FALSE], w, offx,
                   offz + cval * Z[, col], object$has_mu0, st, ctl)
      }
    }, error = function(e) NULL)
    if (is.null(fit) || !is.finite(fit$loglik)) return(Inf)
    2 * (l_hat - fit$loglik) - crit
  }
  side <- function(dir) {
    step <- sqrt(crit) * se_j
    lo <- est[[j]]
    hi <- lo + dir * step
    for (i in 1:20) {
      if (deficit(hi) > 0) break
      lo <- hi
      step <- 2 * step
      hi <- hi + dir * step
      if (i == 20L) return(dir * Inf)
    }
    uniroot(deficit, sort(c(lo, hi)), tol = 1e-8 * max(1, abs(est[[j]])))$root
  }
  c(side(-1), side(1))
}

# Model matrices and offsets for new data.
reg_newdata <- function(object, newdata) {
  tx <- delete.response(object$terms$location)
  tz <- delete.response(object$terms$kappa)
  tf <- delete.response(object$terms$full)
  xlev <- c(object$xlevels$location, object$xlevels$kappa)
  xlev <- xlev[!duplicated(names(xlev))]
  mf <- model.frame(tf, newdata, na.action = na.pass, xlev = xlev)
  X <- model.matrix(tx, mf, contrasts.arg = object$contrasts$location)
  Z <- model.matrix(tz, mf, contrasts.arg = object$contrasts$kappa)
  n <- nrow(mf)
  list(X = X, Z = Z, offx = reg_offset(tx, mf, n), offz = reg_offset(tz, mf, n),
       names = rownames(mf))
}

predict.vm_reg <- function(object, newdata,
                           type = c("link", "response", "mu", "kappa"),
                           se.fit = FALSE, interval = c("none", "confidence"),
                           level = 0.95, ...) {
  if (!is.character(type) || anyNA(type)) {
    stop('`type` must be "link", "response", "mu" or "kappa".', call. = FALSE)
  }
  type <- tryCatch(match.arg(type), error = function(e) stop(
    '`type` must be "link", "response", "mu" or "kappa".', call. = FALSE))
  if (type == "response") type <- "mu"
  if (!is.character(interval) || anyNA(interval)) {
    stop('`interval` must be "none" or "confidence".', call. = FALSE)
  }
  interval <- tryCatch(match.arg(interval), error = function(e) stop(
    '`interval` must be "none" or "confidence".', call. = FALSE))
  if (!is.numeric(level) || length(level) != 1L || is.na(level) ||
      level <= 0 || level >= 1) {
    stop("`level` must be a single number in (0, 1).", call. = FALSE)
  }
  if (interval != "none" && type == "link") {
    stop('Intervals are given for type "mu" (or "response") and "kappa", not "link".',
         call. = FALSE)
  }
  se.fit <- as_flag(se.fit, "se.fit") == 1L
  pad <- missing(newdata) || is.null(newdata)
  if (pad) {
    needs_data(object, "predict() without `newdata`")
    nd <- list(X = object$x, Z = object$z, offx = object$offset$location,
               offz = object$offset$kappa, names = rownames(object$model))
  } else {
    nd <- reg_newdata(object, newdata)
  }
  al_x <- object$aliased$location
  al_z <- object$aliased$kappa
  est <- object$coefficients
  il <- reg_part_index(object, "location")
  ik <- reg_part_index(object, "kappa")
  bl <- est[il][!al_x]
  bk <- est[ik][!al_z]
  X <- nd$X[, !al_x, drop = FALSE]
  Z <- nd$Z[, !al_z, drop = FALSE]
  mu0 <- 0
  if (object$has_mu0) {
    ic <- which(colnames(X) == "(Intercept)")
    mu0 <- bl[[ic]]
    X1 <- X[, -ic, drop = FALSE]
    b1 <- bl[-ic]
  } else {
    X1 <- X
    b1 <- bl
  }
  eta <- drop(X1 %*% b1) + nd$offx
  logk <- drop(Z %*% bk) + nd$offz
  fit <- switch(type,
    link = cbind(location = eta, kappa = logk),
    mu = wrap_to_pi(mu0 + 2 * atan(eta)),
    kappa = exp(logk))
  if (is.matrix(fit)) rownames(fit) <- nd$names else names(fit) <- nd$names
  # Without newdata, observations left out by na.exclude come back as NA.
  # Mean directions and their standard errors go back in the units of the
  # response's frame, the rest as they are.
  pad_na <- function(v) if (pad) napredict(object$na.action, v) else v
  if (!se.fit && interval == "none") {
    fit <- pad_na(fit)
    return(if (type == "mu") write_angles(fit, object$frame) else fit)
  }

  keep <- c(il[!al_x], ik[!al_z])
  V <- object$vcov[keep, keep, drop = FALSE]
  pl <- sum(!al_x)
  Vl <- V[seq_len(pl), seq_len(pl), drop = FALSE]
  Vk <- V[pl + seq_len(ncol(Z)), pl + seq_len(ncol(Z)), drop = FALSE]
  quad <- function(G, M) sqrt(rowSums((G %*% M) * G))
  g <- 2 / (1 + eta * eta)
  Gmu <- if (object$has_mu0) {
    G <- X
    G[, ic] <- 1
    G[, -ic] <- X1 * g
    G
  } else X * g
  Geta <- if (object$has_mu0) {
    G <- X
    G[, ic] <- 0
    G
  } else X
  se_logk <- quad(Z, Vk)
  se <- switch(type,
    link = cbind(location = quad(Geta, Vl), kappa = se_logk),
    mu = quad(Gmu, Vl),
    kappa = exp(logk) * se_logk)
  if (is.matrix(se)) rownames(se) <- nd$names else names(se) <- nd$names
  if (interval == "confidence") {
    # The mean direction's interval is the arc mu_hat +- z SE (the whole
    # circle where z SE reaches pi) about mu_hat as the response's frame
    # reports it, so that lwr <= fit <= upr; the concentration's is
    # exp(log kappa_hat +- z SE(log kappa_hat)).
    z <- qnorm(1 - (1 - level) / 2)
    if (type == "mu") {
      h <- write_lengths(pmin(z * se, pi), object$frame)
      fu <- plain_angles(write_angles(fit, object$frame))
      ci <- cbind(fit = fu, lwr = fu - h, upr = fu + h)
    } else {
      ci <- cbind(fit = fit, lwr = exp(logk - z * se_logk),
                  upr = exp(logk + z * se_logk))
    }
    rownames(ci) <- nd$names
    fit <- ci
    if (!se.fit) return(pad_na(fit))
  }
  fit <- pad_na(fit)
  if (type == "mu") {
    if (interval == "none") fit <- write_angles(fit, object$frame)
    se <- write_lengths(se, object$frame)
  }
  list(fit = fit, se.fit = pad_na(se))
}

simulate.vm_reg <- function(object, nsim = 1, seed = NULL, ...) {
  needs_data(object, "simulate()")
  nsim <- as_count(nsim, "nsim", min = 0L)
  if (!exists(".Random.seed", envir = .GlobalEnv, inherits = FALSE)) {
    stats::runif(1)
  }
  if (is.null(seed)) {
    rng_state <- get(".Random.seed", envir = .GlobalEnv)
  } else {
    old <- get(".Random.seed", envir = .GlobalEnv)
    set.seed(seed)
    rng_state <- structure(seed, kind = as.list(RNGkind()))
    on.exit(assign(".Random.seed", old, envir = .GlobalEnv))
  }
  mu <- object$fitted_mu
  kap <- object$fitted_kappa
  n <- length(mu)
  # Responses in the units and frame of the response, one column each
  # (none for nsim = 0).
  sims <- wrap_to_pi(rvm(n * nsim, mu = rep(mu, nsim), kappa = rep(kap, nsim)))
  out <- as.data.frame(matrix(numeric(0), n, 0L))
  for (i in seq_len(nsim)) {
    out[[paste0("sim_", i)]] <- write_angles(sims[(i - 1L) * n + seq_len(n)],
                                             object$frame)
  }
  rownames(out) <- rownames(object$model)
  attr(out, "seed") <- rng_state
  out
}

# Likelihood-ratio tests between nested fits, each against the one before.
anova.vm_reg <- function(object, ...) {
  fits <- c(list(object), list(...))
  if (length(fits) < 2L) {
    stop("anova() of a von Mises regression needs at least two nested fits.",
         call. = FALSE)
  }
  if (!all(vapply(fits, inherits, NA, "vm_reg"))) {
    stop("All fits given to anova() must be vm_reg fits.", call. = FALSE)
  }
  n <- vapply(fits, function(f) f$nobs, 0L)
  same_y <- vapply(fits, function(f) length(f$y) == length(object$y) &&
                     isTRUE(all.equal(f$y, object$y)), NA)
  if (any(n != n[1L]) || !all(same_y)) {
    stop("The fits given to anova() must be to the same responses.",
         call. = FALSE)
  }
  ll <- vapply(fits, function(f) f$loglik, 0)
  df <- vapply(fits, function(f) f$df, 0L)
  ddf <- c(NA, diff(df))
  chisq <- c(NA, 2 * abs(diff(ll)))
  p <- pchisq(chisq, abs(ddf), lower.tail = FALSE)
  p[!is.na(ddf) & ddf == 0] <- NA
  tab <- data.frame(`#Df` = df, LogLik = ll, Df = ddf, Chisq = chisq,
                    `Pr(>Chisq)` = p, check.names = FALSE)
  forms <- vapply(fits, function(f) paste0(
    paste(deparse(f$call$formula), collapse = " "), ", kappa = ",
    paste(deparse(if (is.null(f$call$kappa)) quote(~1) else f$call$kappa),
          collapse = " "), ", ", f$mu_model), "")
  rownames(tab) <- seq_along(fits)
  structure(tab, heading = c("Likelihood-ratio tests of von Mises regressions\n",
                             paste0("Model ", seq_along(fits), ": ", forms,
                                    collapse = "\n")),
            class = c("anova", "data.frame"))
}

# The data against one covariate, with the fitted mean direction and a band
# of one circular standard deviation, sqrt(-2 log A(kappa)), on each side.
# The other variables are held at their median (numeric) or most frequent
# level (factors). A factor covariate gives one strip per level. The curve
# is drawn unbroken (unwrapped, centred on (-pi, pi]) and each response
# within half a turn of its own fitted mean direction, so that points and
# band never part at the edge of the page. At most
# `max_points` points are drawn (an evenly spread subset beyond that), as
# plot.vm_fit() does.
plot.vm_reg <- function(x, covariate = NULL, col = "grey35",
                        line_col = "firebrick", max_points = 3000L, ...) {
  needs_data(x, "plot()")
  mf <- x$model
  vars <- all.vars(delete.response(x$terms$full))
  vars <- vars[vars %in% names(mf)]
  plottable <- function(v) {
    u <- mf[[v]]
    is.null(dim(u)) && (is.numeric(u) || is.factor(u) || is.character(u) ||
                          is.logical(u))
  }
  vars_ok <- vars[vapply(vars, plottable, NA)]
  if (is.null(covariate)) {
    if (!length(vars_ok)) {
      stop(paste0("The model has no numeric or factor covariate to plot ",
                  "against."), call. = FALSE)
    }
    num <- vars_ok[vapply(vars_ok, function(v) is.numeric(mf[[v]]), NA)]
    covariate <- if (length(num)) num[1L] else vars_ok[1L]
  }
  if (!is.character(covariate) || length(covariate) != 1L ||
      !covariate %in% vars_ok) {
    stop(sprintf(paste0("`covariate` must name a numeric or factor variable ",
                        "of the model (%s)."),
                 if (length(vars_ok)) paste(vars_ok, collapse = ", ")
                 else "there is none"), call. = FALSE)
  }
  max_points <- as_count(max_points, "max_points", min = 1L)
  xv <- mf[[covariate]]
  is_num <- is.numeric(xv)
  if (is_num) {
    grid <- seq(min(xv), max(xv), length.out = 401L)
  } else {
    xv <- factor(xv)
    grid <- factor(levels(xv), levels = levels(xv))
  }
  held_at <- function(u, m) {
    if (is.numeric(u)) return(rep(stats::median(u), m))
    tb <- table(u)
    lv <- names(tb)[which.max(tb)]
    if (is.factor(u)) factor(rep(lv, m), levels = levels(u))
    else if (is.logical(u)) rep(as.logical(lv), m)
    else rep(lv, m)
  }
  nd <- lapply(vars, function(v) {
    if (v == covariate) grid else held_at(mf[[v]], length(grid))
  })
  names(nd) <- vars
  nd <- as.data.frame(nd, stringsAsFactors = FALSE)
  # Predicted mean directions in radians of the frame, the curve unwrapped
  # (continuous; the levels of a factor each within half a turn of the one
  # before) and centred on (-pi, pi].
  mu <- unwrap_angles(read_lengths(plain_angles(predict(x, nd, type = "mu")),
                                   x$frame))
  mu <- mu - 2 * pi * round(stats::median(mu) / (2 * pi))
  kap <- predict(x, nd, type = "kappa")
  csd <- pmin(sqrt(-2 * log(pmax(bessel_ratio(kap), 1e-300))), pi)

  n <- length(x$y)
  idx <- if (n > max_points) reg_spread(n, max_points) else seq_len(n)
  xs <- xv[idx]
  # Each response within half a turn of its own fitted mean direction, that
  # taken on the branch of the curve drawn at its covariate value.
  curve_at <- if (is_num) stats::approx(grid, mu, xout = xs, rule = 2)$y
              else mu[as.integer(xs)]
  fit_i <- curve_at + wrap_to_pi(x$fitted_mu[idx] - curve_at)
  yy <- fit_i + wrap_to_pi(x$y[idx] - fit_i)
  ylim <- range(yy, mu - csd, mu + csd)
  pcol <- if (length(idx) > 1000L) grDevices::adjustcolor(col, 0.6) else col
  sd <- split_dots(..., main_default = "von Mises regression")
  main <- sd$main
  dots <- sd$dots
  ylab <- angle_axis_label(x$frame)
  if (is_num) {
    do.call(plot, c(list(xs, yy, ylim = ylim, pch = 16L, cex = 0.8,
                         col = pcol, xlab = covariate,
                         ylab = ylab, yaxt = "n", main = main),
                    dots))
  } else {
    # Points of each level spread evenly across its strip (no random
    # jitter, so the picture is reproducible).
    k <- as.integer(xs)
    r <- stats::ave(seq_along(k), k, FUN = seq_along)
    m <- stats::ave(seq_along(k), k, FUN = length)
    off <- 0.3 * (2 * (r - 0.5) / m - 1)
    do.call(plot, c(list(k + off, yy, xlim = c(0.5, nlevels(xv) + 0.5),
                         ylim = ylim, pch = 16L, cex = 0.8, col = pcol,
                         xlab = covariate, ylab = ylab,
                         xaxt = "n", yaxt = "n", main = main), dots))
    graphics::axis(1L, at = seq_len(nlevels(xv)), labels = levels(xv))
  }
  tk <- angle_ticks(ylim, x$frame)
  graphics::axis(2L, at = tk$at, labels = tk$labels)
  if (is_num) {
    lines(grid, mu, col = line_col, lwd = 2)
    lines(grid, mu + csd, col = line_col, lty = 2L)
    lines(grid, mu - csd, col = line_col, lty = 2L)
  } else {
    band <- grDevices::adjustcolor(line_col, 0.2)
    for (j in seq_along(mu)) {
      graphics::rect(j - 0.4, mu[j] - csd[j], j + 0.4, mu[j] + csd[j],
                     col = band, border = NA)
      segments(j - 0.4, mu[j], j + 0.4, mu[j], col = line_col, lwd = 2)
    }
  }
  held <- setdiff(vars, covariate)
  held_txt <- vapply(held, function(v) {
    u <- nd[[v]][1L]
    if (is.numeric(u)) sprintf("%s = %s (median)", v, format(u, digits = 3L))
    else sprintf("%s = %s (most frequent)", v, as.character(u))
  }, "")
  sub <- c(if (length(held)) paste("held at", paste(held_txt, collapse = ", ")),
           if (n > max_points) sprintf("%d of %d points shown", length(idx), n))
  if (length(sub)) {
    mtext(paste(sub, collapse = "; "), side = 3L, line = 0.3, cex = 0.7)
  }
  invisible(x)
}

# Angles along a curve made continuous: each step taken as the shorter way
# round.
unwrap_angles <- function(a) {
  if (length(a) < 2L) return(a)
  a[1L] + c(0, cumsum(wrap_to_pi(diff(a))))
}

# Ticks of an axis of angles over `lim` (radians of the frame): for
# radians the quarter turns, labelled as multiples of pi, where at least
# three fall within it; otherwise pretty numbers of the frame's units (axes
# by the axis they stand for).
angle_ticks <- function(lim, frame) {
  if (identical(frame$units, "radians") && !isTRUE(frame$axial)) {
    k <- seq(ceiling(lim[1L] / (pi / 2) - 1e-9), floor(lim[2L] / (pi / 2) + 1e-9))
    if (length(k) >= 3L) {
      lab <- ifelse(k %% 2 == 0, paste0(k / 2, "pi"), paste0(k, "pi/2"))
      lab <- sub("^1pi", "pi", sub("^-1pi", "-pi", lab))
      lab[k == 0] <- "0"
      return(list(at = k * pi / 2, labels = lab))
    }
  }
  u <- pretty(write_lengths(lim, frame))
  at <- read_lengths(u, frame)
  keep <- at >= lim[1L] - 1e-9 & at <= lim[2L] + 1e-9
  list(at = at[keep], labels = format(u[keep], trim = TRUE))
}

# ---------------------------------------------------------------------------
# The verbs of model fits. formula(), terms(), model.frame() and
# model.matrix() take `part` ("location" by default, or "kappa");
# update() changes the location formula (`formula.`) and the concentration
# formula (`kappa`) alike; extractAIC() makes drop1(), add1() and step()
# work on the location part, and on the concentration part through
# kappa_part() (or drop1()/add1() with part = "kappa").

check_model_part <- function(part) as_choice(part, "part", c("location", "kappa"))

formula.vm_reg <- function(x, part = c("location", "kappa"), ...) {
  tt <- x$terms[[check_model_part(part)]]
  f <- formula(tt)
  attributes(f) <- list(class = "formula", .Environment = environment(tt))
  f
}

# The terms of the location formula (or of `kappa`), carrying the other
# formula as attribute "kappa" (or "location"); they print as the two
# formulas.
terms.vm_reg <- function(x, part = c("location", "kappa"), ...) {
  part <- check_model_part(part)
  tt <- x$terms[[part]]
  other <- if (part == "location") "kappa" else "location"
  attr(tt, other) <- formula(x, other)
  class(tt) <- c("vm_reg_terms", class(tt))
  tt
}

print.vm_reg_terms <- function(x, ...) {
  f <- x
  attributes(f) <- NULL
  cat("Terms of ", deparse1(f), sep = "")
  if (!is.null(attr(x, "kappa"))) {
    cat("\n  (concentration: ", deparse1(attr(x, "kappa")), ")", sep = "")
  } else if (!is.null(attr(x, "location"))) {
    cat("\n  (location: ", deparse1(attr(x, "location")), ")", sep = "")
  }
  cat("\n")
  invisible(x)
}

model.frame.vm_reg <- function(formula, ...) {
  needs_data(formula, "model.frame()")
  formula$model
}

model.matrix.vm_reg <- function(object, part = c("location", "kappa"), ...) {
  needs_data(object, "model.matrix()")
  if (check_model_part(part) == "location") object$x else object$z
}

df.residual.vm_reg <- function(object, ...) object$nobs - object$df

extractAIC.vm_reg <- function(fit, scale = 0, k = 2, ...) {
  c(fit$df, -2 * fit$loglik + k * fit$df)
}

update.vm_reg <- function(object, formula., kappa, ..., evaluate = TRUE) {
  call <- getCall(object)
  if (is.null(call)) stop("The fit has no call to update.", call. = FALSE)
  extras <- match.call(expand.dots = FALSE)$...
  if (!missing(formula.)) {
    call$formula <- update.formula(formula(object), formula.)
  }
  if (!missing(kappa)) {
    call$kappa <- update.formula(formula(object, "kappa"), kappa)
  }
  if (length(extras)) {
    existing <- !is.na(match(names(extras), names(call)))
    for (a in names(extras)[existing]) call[[a]] <- extras[[a]]
    if (any(!existing)) {
      call <- c(as.list(call), extras[!existing])
      call <- as.call(call)
    }
  }
  if (evaluate) eval(call, parent.frame()) else call
}

drop1.vm_reg <- function(object, scope, part = c("location", "kappa"), ...) {
  if (check_model_part(part) == "location") return(NextMethod())
  if (missing(scope)) drop1(kappa_part(object), ...)
  else drop1(kappa_part(object), scope, ...)
}

add1.vm_reg <- function(object, scope, part = c("location", "kappa"), ...) {
  if (check_model_part(part) == "location") return(NextMethod())
  add1(kappa_part(object), scope, ...)
}

# The concentration part of a fit as a model of its own for the verbs:
# formula(), terms() and update() act on `kappa`, so that drop1(), add1()
# and step() select concentration terms. The fit is component `fit`.
kappa_part <- function(object) {
  if (!inherits(object, "vm_reg")) {
    stop("`object` must be a vm_reg fit.", call. = FALSE)
  }
  structure(list(fit = object, call = getCall(object)),
            class = "vm_reg_kappa")
}

formula.vm_reg_kappa <- function(x, ...) formula(x$fit, "kappa")
terms.vm_reg_kappa <- function(x, ...) terms(x$fit, "kappa")
extractAIC.vm_reg_kappa <- function(fit, scale = 0, k = 2, ...) {
  extractAIC(fit$fit, scale, k, ...)
}
nobs.vm_reg_kappa <- function(object, ...) nobs(object$fit)
logLik.vm_reg_kappa <- function(object, ...) logLik(object$fit)

update.vm_reg_kappa <- function(object, formula., ..., evaluate = TRUE) {
  call <- update(object$fit, kappa = formula., ..., evaluate = FALSE)
  call <- as.call(list(quote(ondrel::kappa_part), call))
  if (evaluate) eval(call, parent.frame()) else call
}

print.vm_reg_kappa <- function(x, ...) {
  cat("Concentration part of:\n")
  print(x$fit, ...)
  invisible(x)
}
