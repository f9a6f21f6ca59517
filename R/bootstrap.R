# Bootstrap machinery: reproducible parallel replicates, and the bootstrap
# confidence intervals of confint(method = "boot") for vm_fit, vm_reg and
# vmf_fit.
#
# Reproducibility whatever the number of cores: the replicates are cut into
# chunks of a fixed size (independent of ncores), and chunk k draws from the
# k-th L'Ecuyer-CMRG stream of a seed taken from the caller's generator
# (one draw). The chunks then run in any order on any number of processes
# and give the same numbers; the caller's generator is left as one draw
# moved on.

boot_chunk_size <- 250L

# Run fun(m, first) -> matrix with m columns (or a vector of length m) for
# R replicates in chunks, on ncores processes, `first` being the index of
# the chunk's first replicate; the results bound by columns (or
# concatenated) in chunk order.
boot_replicates <- function(R, fun, ncores = 1L, chunk = boot_chunk_size) {
  sizes <- rep(chunk, R %/% chunk)
  if (R %% chunk > 0L) sizes <- c(sizes, R %% chunk)
  seed <- sample.int(.Machine$integer.max, 1L)
  old_kind <- RNGkind()
  old_seed <- get(".Random.seed", envir = .GlobalEnv)
  on.exit({
    RNGkind(old_kind[1L], old_kind[2L], old_kind[3L])
    assign(".Random.seed", old_seed, envir = .GlobalEnv)
  })
  RNGkind("L'Ecuyer-CMRG")
  set.seed(seed)
  streams <- vector("list", length(sizes))
  s <- get(".Random.seed", envir = .GlobalEnv)
  for (k in seq_along(sizes)) {
    streams[[k]] <- s
    s <- parallel::nextRNGStream(s)
  }
  one <- function(k) {
    assign(".Random.seed", streams[[k]], envir = .GlobalEnv)
    fun(sizes[k], sum(sizes[seq_len(k - 1L)]) + 1L)
  }
  ncores <- min(ncores, length(sizes))
  res <- if (ncores > 1L && .Platform$OS.type != "windows") {
    parallel::mclapply(seq_along(sizes), one, mc.cores = ncores,
                       mc.set.seed = FALSE)
  } else {
    lapply(seq_along(sizes), one)
  }
  bad <- vapply(res, inherits, NA, "try-error")
  if (any(bad)) {
    stop("A bootstrap worker failed: ", as.character(res[[which(bad)[1L]]]),
         call. = FALSE)
  }
  if (is.matrix(res[[1L]])) do.call(cbind, res) else unlist(res)
}

# Map over `idx` on ncores processes (no random numbers: jackknives).
boot_map <- function(idx, fun, ncores = 1L) {
  if (ncores > 1L && .Platform$OS.type != "windows") {
    parallel::mclapply(idx, fun, mc.cores = ncores)
  } else {
    lapply(idx, fun)
  }
}

# The arguments that confint(method = "boot") shares between the models.
boot_args <- function(R, type, parametric, ncores, level) {
  R <- as_count(R, "R", min = 2L)
  if (!is.character(type) || length(type) < 1L || anyNA(type) ||
      !type[1L] %in% c("perc", "bca", "basic")) {
    stop('`type` must be "perc", "bca" or "basic".', call. = FALSE)
  }
  if (!is.numeric(level) || length(level) != 1L || is.na(level) ||
      level <= 0 || level >= 1) {
    stop("`level` must be a single number between 0 and 1.", call. = FALSE)
  }
  list(R = R, type = type[1L],
       parametric = as_flag(parametric, "parametric") == 1L,
       ncores = as_count(ncores, "ncores", min = 1L), level = level)
}

# Bootstrap interval of one parameter from its replicates `t` (NA dropped),
# the estimate `t0` and, for BCa, the jackknife values `jack`. Angles are
# centred on the estimate (wrapped to (-pi, pi]) before the quantiles are
# taken, so that an interval is an arc through t0 that may cross +-pi.
boot_interval <- function(t, t0, level, type, jack = NULL, angle = FALSE) {
  t <- t[is.finite(t)]
  if (angle) {
    t <- wrap_to_pi(t - t0)
    if (!is.null(jack)) jack <- wrap_to_pi(jack - t0)
    c0 <- 0
  } else {
    c0 <- t0
  }
  a2 <- (1 - level) / 2
  probs <- c(a2, 1 - a2)
  if (type == "bca") {
    z0 <- stats::qnorm((sum(t < c0) + sum(t == c0) / 2) / length(t))
    d <- mean(jack) - jack
    acc <- sum(d^3) / (6 * sum(d^2)^1.5)
    if (!is.finite(acc)) acc <- 0
    zq <- stats::qnorm(probs)
    probs <- stats::pnorm(z0 + (z0 + zq) / (1 - acc * (z0 + zq)))
    if (!all(is.finite(probs))) probs <- c(a2, 1 - a2)
  }
  q <- unname(stats::quantile(t, probs, type = 6L, names = FALSE))
  lim <- if (type == "basic") 2 * c0 - rev(q) else q
  if (angle) lim <- t0 + lim
  lim
}

# The result matrix of confint(): one row per parameter, with the usual
# percentage labels, and a record of how it was made.
boot_table <- function(lims, parm, level, R_used, R, type) {
  a <- (1 - level) / 2
  out <- matrix(unlist(lims), length(parm), 2L, byrow = TRUE,
                dimnames = list(parm, paste(format(100 * c(a, 1 - a),
                                                   trim = TRUE, digits = 3L),
                                            "%")))
  attr(out, "boot") <- c(R = R, used = R_used)
  attr(out, "type") <- type
  out
}

# ---- vm_fit ------------------------------------------------------------------

# The estimates (mu, kappa) of many samples from their sums: columns of
# C and S (one per sample), n the (weighted) size. `fixed` and `bias` as in
# the fit. Resultants of length 0 give kappa 0 and mu from atan2(0, 0) = 0.
vm_estimates <- function(C, S, n, fixed, mu0, kappa0, bias) {
  mu <- if (fixed[["mu"]]) rep(mu0, length(C)) else atan2(S, C)
  if (fixed[["kappa"]]) {
    kappa <- rep(kappa0, length(C))
  } else {
    cbar <- if (fixed[["mu"]]) (C * cos(mu0) + S * sin(mu0)) / n
            else sqrt(C * C + S * S) / n
    cbar <- pmin(pmax(cbar, 0), 1 - 2^-52)
    kappa <- numeric(length(cbar))
    pos <- cbar > 0
    kappa[pos] <- kappa_mle(cbar[pos])
    if (bias) kappa <- vapply(kappa, best_fisher, 0, n = n)
  }
  rbind(mu = mu, kappa = kappa)
}

# Replicates of (mu_hat, kappa_hat) for a vm_fit, in one vectorised pass per
# chunk: nonparametric ones from index samples (the resampled sums are
# column sums of the cosines and sines at the drawn indices; weights enter
# as sampling probabilities, the total weight kept), parametric ones from
# von Mises draws at the estimates.
vm_fit_boot <- function(object, R, parametric, ncores) {
  est <- vm_fit_rad_coef(object)
  fixed <- object$fixed
  n <- object$nobs
  if (parametric) {
    if (isTRUE(object$stats$weighted)) {
      stop("The parametric bootstrap is for unweighted fits.", call. = FALSE)
    }
    fun <- function(m, ...) {
      y <- matrix(rvm(n * m, est[["mu"]], est[["kappa"]]), n, m)
      vm_estimates(colSums(cos(y)), colSums(sin(y)), n, fixed, est[["mu"]],
                   est[["kappa"]], object$bias)
    }
  } else {
    needs_data(object, "The nonparametric bootstrap")
    cy <- cos(object$y)
    sy <- sin(object$y)
    w <- object$weights
    tot <- object$n
    fun <- function(m, ...) {
      # Uniform indices as ceiling(n U): three times faster than
      # sample.int() here, and exact for every n below 2^31 up to the
      # 2^-32 granularity of runif().
      i <- if (is.null(w)) ceiling(stats::runif(n * m) * n)
           else sample.int(n, n * m, replace = TRUE, prob = w)
      f <- tot / n
      vm_estimates(f * .colSums(cy[i], n, m), f * .colSums(sy[i], n, m),
                   tot, fixed, est[["mu"]],
                   est[["kappa"]], object$bias)
    }
  }
  boot_replicates(R, fun, ncores)
}

# Leave-one-out estimates for the BCa acceleration, from the sums.
vm_fit_jack <- function(object) {
  needs_data(object, "The BCa interval")
  w <- if (is.null(object$weights)) 1 else object$weights
  st <- object$stats
  C <- st$sum_cos - w * cos(object$y)
  S <- st$sum_sin - w * sin(object$y)
  est <- vm_fit_rad_coef(object)
  vm_estimates(C, S, st$n - w, object$fixed, est[["mu"]], est[["kappa"]],
               object$bias)
}

# The estimates of a vm_fit with mu in radians of the data's frame, the
# scale of its angles `y`.
vm_fit_rad_coef <- function(object) {
  c(mu = object$mu_rad, kappa = object$coefficients[["kappa"]])
}

confint_vm_fit_boot <- function(object, parm, level, R = 999L,
                                type = c("perc", "bca", "basic"),
                                parametric = FALSE, ncores = 1L, ...) {
  a <- boot_args(R, type, parametric, ncores, level)
  reps <- vm_fit_boot(object, a$R, a$parametric, a$ncores)
  jack <- if (a$type == "bca") vm_fit_jack(object)
  est <- vm_fit_rad_coef(object)
  lims <- lapply(parm, function(p) {
    if (object$fixed[[p]]) return(c(NA_real_, NA_real_))
    lim <- boot_interval(reps[p, ], est[[p]], a$level, a$type,
                         jack = if (!is.null(jack)) jack[p, ],
                         angle = p == "mu")
    if (p == "mu") mu_arc_in_frame(object, lim) else lim
  })
  boot_table(lims, parm, a$level, sum(is.finite(reps[2L, ])), a$R, a$type)
}

# ---- vm_reg ------------------------------------------------------------------

# The data of a vm_reg fit as a data frame that refits reproduce: the
# variables of both formulas for the rows used, the response replaced by
# its angles in radians (column .ondrel_y) and the prior weights as column
# .ondrel_w. Refits go through vm_reg() itself.
reg_boot_data <- function(object) {
  env <- environment(object$terms$full)
  data <- if (is.null(object$call$data)) NULL
          else eval(object$call$data, env)
  raw <- if (is.null(data)) get_all_vars(object$terms$full, data = env)
         else get_all_vars(object$terms$full, data = data)
  rows <- match(rownames(object$model), rownames(raw))
  if (anyNA(rows) || nrow(raw) == 0L) rows <- seq_len(nrow(object$model))
  raw <- raw[rows, , drop = FALSE]
  raw$.ondrel_y <- as.double(object$y)
  raw$.ondrel_w <- object$prior.weights
  rownames(raw) <- NULL
  raw
}

# A refit of a vm_reg model to a data frame `d` made by reg_boot_data(),
# giving value(fit) (by default the coefficients) or NA where it fails or
# does not converge. A replicate is a perturbation of the sample, so each
# refit climbs from the original estimate and from beta = 0 rather than
# repeating the whole global search.
reg_refit_fun <- function(object, value = NULL, size = NULL) {
  f_loc <- stats::formula(object$terms$location)
  f_loc[[2L]] <- quote(.ondrel_y)
  f_kap <- stats::formula(object$terms$kappa)
  ctl <- vm_reg_control()
  if (!is.null(object$call$control)) {
    ctl <- tryCatch(eval(object$call$control, environment(object$terms$full)),
                    error = function(e) ctl)
  }
  ctl$starts <- FALSE
  nms <- names(object$coefficients)
  if (is.null(value)) {
    value <- function(fit) unname(fit$coefficients[nms])
    size <- length(nms)
  }
  start <- unname(object$coefficients)
  start[!is.finite(start)] <- 0
  # The weights are named in the call, to be found in the data frame.
  cl <- as.call(list(quote(vm_reg), f_loc, kappa = f_kap, data = quote(d),
                     weights = as.name(".ondrel_w"), start = start,
                     mu_model = object$mu_model, control = ctl))
  # A failed refit gives NA, one that stopped unconverged NaN, so that
  # callers can count the two apart (is.nan()).
  function(d) {
    fit <- tryCatch(eval(cl), error = function(e) NULL)
    if (is.null(fit)) return(rep(NA_real_, size))
    if (!isTRUE(fit$converged)) return(rep(NaN, size))
    value(fit)
  }
}

vm_reg_boot <- function(object, R, parametric, ncores) {
  d <- reg_boot_data(object)
  refit <- reg_refit_fun(object)
  n <- nrow(d)
  fun <- function(m, ...) {
    vapply(seq_len(m), function(b) {
      db <- d
      if (parametric) {
        db$.ondrel_y <- rvm(n, object$fitted_mu, object$fitted_kappa)
      } else {
        db <- d[sample.int(n, n, replace = TRUE), , drop = FALSE]
      }
      refit(db)
    }, numeric(length(object$coefficients)))
  }
  out <- boot_replicates(R, fun, ncores, chunk = 25L)
  if (!is.matrix(out)) out <- matrix(out, nrow = 1L)
  rownames(out) <- names(object$coefficients)
  out
}

confint_vm_reg_boot <- function(object, parm, level, R = 999L,
                                type = c("perc", "bca", "basic"),
                                parametric = FALSE, ncores = 1L, ...) {
  a <- boot_args(R, type, parametric, ncores, level)
  reps <- vm_reg_boot(object, a$R, a$parametric, a$ncores)
  est <- object$coefficients
  jack <- NULL
  if (a$type == "bca") {
    d <- reg_boot_data(object)
    refit <- reg_refit_fun(object)
    jack <- do.call(cbind, boot_map(seq_len(nrow(d)), function(i)
      refit(d[-i, , drop = FALSE]), a$ncores))
    rownames(jack) <- names(est)
  }
  mu0 <- if (isTRUE(object$has_mu0)) "(Intercept)" else character()
  lims <- lapply(parm, function(p) {
    if (is.na(est[[p]])) return(c(NA_real_, NA_real_))
    j <- if (!is.null(jack)) jack[p, ]
    if (!is.null(j) && anyNA(j)) j <- j[is.finite(j)]
    boot_interval(reps[p, ], est[[p]], a$level, a$type, jack = j,
                  angle = p %in% mu0)
  })
  ok <- colSums(!is.finite(reps)) == 0L
  out <- boot_table(lims, parm, a$level, sum(ok), a$R, a$type)
  if (sum(ok) < a$R) {
    warning(sprintf("%d of %d bootstrap refits failed or did not converge; the intervals use the other %d.",
                    a$R - sum(ok), a$R, sum(ok)), call. = FALSE)
  }
  out
}

# ---- vmf_fit -----------------------------------------------------------------

# Replicates of kappa_hat for a von Mises-Fisher fit: nonparametric ones
# need the directions, found by evaluating the fit's `x` argument again in
# the caller's frame.
vmf_fit_boot <- function(object, R, parametric, ncores, x) {
  p <- object$p
  n <- object$nobs
  if (parametric) {
    mu <- unname(object$mean_direction)
    kappa <- object$kappa
    fun <- function(m, ...) {
      vapply(seq_len(m), function(b) {
        r <- colSums(rvmf(n, mu, kappa))
        sqrt(sum(r^2)) / n
      }, 0)
    }
  } else {
    fun <- function(m, ...) {
      i <- matrix(ceiling(stats::runif(nrow(x) * m) * nrow(x)), nrow(x))
      cnt <- apply(i, 2L, tabulate, nbins = nrow(x))
      r <- crossprod(cnt, x)
      sqrt(rowSums(r^2)) / nrow(x)
    }
  }
  rbar <- boot_replicates(R, fun, ncores)
  k <- rep(NA_real_, length(rbar))
  ok <- rbar > 0 & rbar < 1
  k[ok] <- kappa_mle(rbar[ok], p = p)
  k
}

vmf_boot_data <- function(object, env) {
  x <- tryCatch(as_direction_matrix(eval(object$call$x, env), NULL, "x"),
                error = function(e) NULL)
  if (is.null(x) || !is.null(object$call$weights)) {
    stop(paste0("The nonparametric bootstrap of a von Mises-Fisher fit needs ",
                "the unweighted directions the fit was made from, and `x` of ",
                "the call could not be found; use parametric = TRUE."),
         call. = FALSE)
  }
  x <- x[stats::complete.cases(x), , drop = FALSE]
  x / sqrt(rowSums(x^2))
}

confint_vmf_fit_boot <- function(object, level, R = 999L,
                                 type = c("perc", "bca", "basic"),
                                 parametric = FALSE, ncores = 1L,
                                 env = parent.frame(2L), ...) {
  a <- boot_args(R, type, parametric, ncores, level)
  x <- if (!a$parametric || a$type == "bca") vmf_boot_data(object, env)
  reps <- vmf_fit_boot(object, a$R, a$parametric, a$ncores, x)
  jack <- NULL
  if (a$type == "bca") {
    r <- colSums(x)
    loo <- sqrt(rowSums((matrix(r, nrow(x), ncol(x), byrow = TRUE) - x)^2)) /
      (nrow(x) - 1)
    jack <- kappa_mle(pmin(loo, 1 - 2^-52), p = object$p)
  }
  lim <- boot_interval(reps, object$kappa, a$level, a$type, jack = jack)
  boot_table(list(lim), "kappa", a$level, sum(is.finite(reps)), a$R, a$type)
}
