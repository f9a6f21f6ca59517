# tidy(), glance() and augment() for the model classes, as the generics
# package defines them and broom names their columns (term, estimate,
# std.error, statistic, p.value, conf.low, conf.high; one row of model
# statistics for glance(); the data with columns starting with "." for
# augment()). They are plain functions registered in R/zzz.R when generics
# is loaded. The results are tibbles where tibble is installed (it is
# wherever broom is), data frames otherwise; the frame of the angles is in
# attribute "frame".

tidy_frame <- function(df, frame = NULL) {
  rownames(df) <- NULL
  if (requireNamespace("tibble", quietly = TRUE)) df <- tibble::as_tibble(df)
  if (!is.null(frame)) attr(df, "frame") <- frame
  df
}

# The conf.int and conf.level arguments of tidy(), checked.
tidy_conf_args <- function(conf.int, conf.level) {
  conf.int <- as_flag(conf.int, "conf.int") == 1L
  if (conf.int) check_level(conf.level, "conf.level")
  conf.int
}

# Columns conf.low and conf.high from a confint() matrix, by term.
add_conf <- function(df, ci, terms = df$term) {
  df$conf.low <- unname(ci[terms, 1L])
  df$conf.high <- unname(ci[terms, 2L])
  df
}

# The model statistics that glance() of every fit reports, from logLik().
glance_loglik <- function(object) {
  ll <- stats::logLik(object)
  data.frame(logLik = c(ll), AIC = stats::AIC(ll), BIC = stats::BIC(ll),
             nobs = stats::nobs(object), df = attr(ll, "df"))
}

# ---- vm_fit -------------------------------------------------------------------

tidy.vm_fit <- function(x, conf.int = FALSE, conf.level = 0.95,
                        conf.method = c("profile", "wald", "boot"), ...) {
  conf.int <- tidy_conf_args(conf.int, conf.level)
  df <- data.frame(term = c("mu", "kappa"), estimate = unname(coef(x)),
                   std.error = unname(fit_se(x)))
  df$std.error[x$fixed] <- NA_real_
  if (conf.int) {
    df <- add_conf(df, confint(x, level = conf.level,
                               method = match.arg(conf.method), ...))
  }
  tidy_frame(df, x$frame)
}

# The mean resultant length as rho, and Rayleigh's test of uniformity
# (statistic 2 n Rbar^2 and its p-value) as summary() has it.
glance.vm_fit <- function(x, ...) {
  df <- glance_loglik(x)
  ray <- rayleigh_test(x$n, x$rbar, count = !isTRUE(x$stats$weighted))
  df$rho <- x$rbar
  df$statistic <- ray[["statistic"]]
  df$p.value <- ray[["p.value"]]
  tidy_frame(df[, c("rho", "statistic", "p.value", "logLik", "AIC", "BIC",
                    "nobs", "df")], x$frame)
}

# The angles (column y) with the fitted mean direction and the circular
# residuals, in the frame's units, and the weights; `data` (a data frame
# with a row per angle kept) is put in front.
augment.vm_fit <- function(x, data = NULL, ...) {
  needs_data(x, "augment()")
  out <- data.frame(y = as.vector(unclass(write_angles(x$y, x$frame))),
                    .fitted = x$coefficients[["mu"]],
                    .resid = as.vector(residuals(x)))
  if (!is.null(x$weights)) out$.weight <- x$weights
  if (!is.null(data)) {
    data <- as.data.frame(data)
    if (nrow(data) != nrow(out)) {
      stop(sprintf("`data` must have one row per angle of the fit (%d), not %d.",
                   nrow(out), nrow(data)), call. = FALSE)
    }
    out <- cbind(data, out)
  }
  tidy_frame(out, x$frame)
}

# ---- vm_reg -------------------------------------------------------------------

# One row per coefficient with its part of the model in `component`
# ("location" or "kappa", the log-concentration), as broom has for models
# with two linear predictors; z statistics and their p-values as summary()
# gives them.
tidy.vm_reg <- function(x, conf.int = FALSE, conf.level = 0.95,
                        conf.method = c("wald", "profile", "boot"), ...) {
  conf.int <- tidy_conf_args(conf.int, conf.level)
  s <- summary(x)
  tab <- rbind(s$location, s$kappa)
  nl <- nrow(s$location)
  df <- data.frame(term = names(x$coefficients),
                   component = rep(c("location", "kappa"),
                                   c(nl, nrow(s$kappa))),
                   estimate = unname(tab[, 1L]), std.error = unname(tab[, 2L]),
                   statistic = unname(tab[, 3L]), p.value = unname(tab[, 4L]))
  if (conf.int) {
    df <- add_conf(df, confint(x, level = conf.level,
                               method = match.arg(conf.method), ...))
  }
  tidy_frame(df, x$frame)
}

glance.vm_reg <- function(x, ...) {
  df <- glance_loglik(x)
  df$df.residual <- x$nobs - x$df
  df$converged <- isTRUE(x$converged)
  tidy_frame(df, x$frame)
}

# The model frame (or `data`, or `newdata` with predictions only) with the
# fitted mean direction, the fitted concentration and, where the response
# is known, the circular residual.
augment.vm_reg <- function(x, data = NULL, newdata = NULL, ...) {
  if (!is.null(newdata)) {
    out <- as.data.frame(newdata)
    out$.fitted <- as.vector(predict(x, newdata = newdata, type = "mu"))
    out$.kappa <- as.vector(predict(x, newdata = newdata, type = "kappa"))
    return(tidy_frame(out, x$frame))
  }
  needs_data(x, "augment()")
  out <- if (is.null(data)) as.data.frame(x$model) else as.data.frame(data)
  fm <- as.vector(fitted(x, "mu"))
  if (length(fm) != nrow(out)) {
    stop(sprintf("`data` must have one row per row of the fit (%d), not %d.",
                 length(fm), nrow(out)), call. = FALSE)
  }
  out$.fitted <- fm
  out$.kappa <- as.vector(fitted(x, "kappa"))
  out$.resid <- as.vector(residuals(x))
  tidy_frame(out, x$frame)
}

# ---- vmf_fit ------------------------------------------------------------------

tidy.vmf_fit <- function(x, conf.int = FALSE, conf.level = 0.95,
                         conf.method = c("profile", "wald", "boot"), ...) {
  conf.int <- tidy_conf_args(conf.int, conf.level)
  cf <- summary(x)$coefficients
  df <- data.frame(term = rownames(cf), estimate = unname(cf[, 1L]),
                   std.error = unname(cf[, 2L]))
  if (conf.int) {
    # An interval for kappa; the direction has a cone (glance()), not an
    # interval per coordinate.
    ci <- confint(x, "kappa", level = conf.level,
                  method = match.arg(conf.method), ...)
    df$conf.low <- NA_real_
    df$conf.high <- NA_real_
    df[df$term == "kappa", c("conf.low", "conf.high")] <- ci[1L, ]
  }
  tidy_frame(df)
}

# Model statistics, with the mean resultant length as rho.
glance.vmf_fit <- function(x, ...) {
  df <- glance_loglik(x)
  df$rho <- x$rbar
  tidy_frame(df[, c("rho", "logLik", "AIC", "BIC", "nobs", "df")])
}

# The directions with the angle of each from the fitted mean direction
# (radians; residuals()).
augment.vmf_fit <- function(x, data = NULL, ...) {
  if (is.null(x$x)) {
    stop("augment() needs the directions; this fit was made from sufficient statistics.",
         call. = FALSE)
  }
  X <- x$x
  out <- if (is.null(data)) as.data.frame(X) else as.data.frame(data)
  if (nrow(out) != nrow(X)) {
    stop(sprintf("`data` must have one row per direction of the fit (%d), not %d.",
                 nrow(X), nrow(out)), call. = FALSE)
  }
  out$.resid <- residuals(x)
  tidy_frame(out)
}

# ---- dir_mix ------------------------------------------------------------------

# One row per component and parameter: term "pi", "mu" (for vm_mix the
# angle; for vmf_mix a row per coordinate, "mu[j]") and "kappa", with
# standard errors and, on request, Wald intervals (for a vmf_mix direction
# the coordinates get none).
tidy.dir_mix <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
  conf.int <- tidy_conf_args(conf.int, conf.level)
  K <- x$K
  circle <- inherits(x, "vm_mix")
  se <- if (!is.null(mix_se(x))) sqrt(pmax(diag(vcov.dir_mix(x)), 0))
  nms <- mix_natural_names(x)
  est <- c(x$pi, if (circle) as.vector(unclass(x$mu)) else as.vector(x$mu_internal),
           x$kappa)
  comp <- c(seq_len(K), if (circle) seq_len(K) else rep(seq_len(K), each = x$p),
            seq_len(K))
  term <- c(rep("pi", K),
            if (circle) rep("mu", K) else paste0("mu[", rep(seq_len(x$p), K), "]"),
            rep("kappa", K))
  df <- data.frame(component = comp, term = term, estimate = est,
                   std.error = if (is.null(se)) NA_real_ else unname(se))
  # No standard error for parameters held fixed (as tidy() of a vm_fit).
  for (kind in c("mu", "kappa")) {
    if (isTRUE(x$fixed[[kind]])) df$std.error[startsWith(term, kind)] <- NA_real_
  }
  if (conf.int) {
    ci <- confint(x, level = conf.level, ...)
    key <- paste0(sub("\\[.*", "", term), comp)
    ok <- key %in% rownames(ci) & (circle | !startsWith(term, "mu"))
    df$conf.low <- NA_real_
    df$conf.high <- NA_real_
    df$conf.low[ok] <- ci[key[ok], 1L]
    df$conf.high[ok] <- ci[key[ok], 2L]
  }
  df <- df[order(df$component), , drop = FALSE]
  tidy_frame(df, if (circle) x$frame)
}

glance.dir_mix <- function(x, ...) {
  df <- glance_loglik(x)
  df$n.clusters <- x$K
  df$converged <- isTRUE(x$converged)
  df$iterations <- x$iterations
  tidy_frame(df[, c("n.clusters", "logLik", "AIC", "BIC", "nobs", "df",
                    "converged", "iterations")], if (inherits(x, "vm_mix")) x$frame)
}

# The data with the component each observation is assigned to (.class)
# and the posterior probability of the others (.uncertainty, 1 minus the
# largest posterior), as broom has for mclust.
augment.dir_mix <- function(x, data = NULL, newdata = NULL, ...) {
  circle <- inherits(x, "vm_mix")
  post <- if (is.null(newdata)) predict.dir_mix(x, type = "posterior")
          else predict.dir_mix(x, newdata, type = "posterior")
  out <- if (!is.null(newdata)) {
    if (circle) data.frame(y = as.vector(newdata)) else as.data.frame(newdata)
  } else if (!is.null(data)) {
    as.data.frame(data)
  } else if (circle) {
    data.frame(y = as.vector(from_radians(x$y, x$frame)))
  } else {
    as.data.frame(as.matrix(x$X))
  }
  if (nrow(out) != nrow(post)) {
    stop(sprintf("`data` must have one row per observation of the fit (%d), not %d.",
                 nrow(post), nrow(out)), call. = FALSE)
  }
  out$.class <- factor(max.col(post, ties.method = "first"), levels = seq_len(x$K))
  out$.uncertainty <- 1 - apply(post, 1L, max)
  tidy_frame(out, if (circle) x$frame)
}
