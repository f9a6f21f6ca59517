# Bootstrap machinery: reproducible parallel replicates, resampling that
# respects the weights of a fit, and the bootstrap confidence intervals of
# confint(method = "boot") for vm_fit, vm_reg, vmf_fit and vm_mix.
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
# concatenated) in chunk order. With a progress bar the chunks go to the
# workers in rounds of at most `ncores` at a time, the bar moving between
# rounds; an interrupt ends the forked workers (mclapply's cleanup) and
# restores the caller's generator.
boot_replicates <- function(R, fun, ncores = 1L, chunk = boot_chunk_size,
                            progress = NULL, label = "bootstrap") {
  sizes <- rep(chunk, R %/% chunk)
  if (R %% chunk > 0L) sizes <- c(sizes, R %% chunk)
  firsts <- cumsum(c(1L, sizes))[seq_along(sizes)]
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
    fun(sizes[k], firsts[k])
  }
  ncores <- min(ncores, length(sizes))
  fork <- ncores > 1L && .Platform$OS.type != "windows"
  pb <- progress_start(R, label, progress)
  on.exit(pb$done(), add = TRUE)
  res <- vector("list", length(sizes))
  # Without a bar the workers take all chunks in one call (one fork each);
  # with one, in rounds of a chunk per worker, the bar moving between them.
  step <- if (!fork) 1L else if (show_progress(progress)) ncores
          else length(sizes)
  for (from in seq.int(1L, length(sizes), by = step)) {
    ks <- from:min(from + step - 1L, length(sizes))
    res[ks] <- if (fork) {
      parallel::mclapply(ks, one, mc.cores = ncores, mc.set.seed = FALSE)
    } else {
      lapply(ks, one)
    }
    pb$tick(sum(sizes[ks]))
  }
  bad <- vapply(res, function(r) inherits(r, "try-error") || is.null(r), NA)
  if (any(bad)) {
    r <- res[[which(bad)[1L]]]
    stop("A bootstrap worker failed: ",
         if (is.null(r)) "it returned nothing (killed?)" else as.character(r),
         call. = FALSE)
  }
  if (is.matrix(res[[1L]])) do.call(cbind, res) else unlist(res)
}

# A chunk size for replicates that each touch `size` values: at most 250
# replicates and about 2^22 values per chunk, so that a chunk's temporaries
# stay small and a large sample still gives chunks enough for many cores.
# It depends on the sample only, never on ncores.
boot_chunk_for <- function(size) {
  as.integer(max(1, min(boot_chunk_size, floor(2^22 / max(size, 1)))))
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
boot_args <- function(R, type, parametric, ncores, level, progress = NULL) {
  R <- as_count(R, "R", min = 2L)
  if (!is.character(type) || length(type) < 1L || anyNA(type) ||
      !type[1L] %in% c("perc", "bca", "basic")) {
    stop('`type` must be "perc", "bca" or "basic".', call. = FALSE)
  }
  check_level(level)
  if (!is.null(progress)) as_flag(progress, "progress")
  list(R = R, type = type[1L],
       parametric = as_flag(parametric, "parametric") == 1L,
       ncores = as_count(ncores, "ncores", min = 1L), level = level,
       progress = progress)
}

# ---- Resampling with weights ---------------------------------------------------

# How a weighted sample is resampled. Only observations of positive weight
# take part (a weight of 0 removes an observation from the fit, and so from
# its resamples). Whole-number weights are frequencies, as in the fit (an
# angle of weight 3 counts as three): a resample is one of the expanded
# data, `size` = the total weight draws with probabilities w / sum(w).
# Other weights are relative: `size` = the number of observations kept,
# drawn with probabilities w / sum(w), which do not depend on the weights'
# scale. Unweighted, every observation once, size n.
boot_design <- function(w, n) {
  if (is.null(w)) {
    return(list(keep = seq_len(n), prob = NULL, size = n, freq = TRUE,
                mult = rep(1, n)))
  }
  keep <- which(w > 0)
  wk <- w[keep]
  tot <- sum(wk)
  freq <- all(wk == round(wk)) && tot <= .Machine$integer.max
  prob <- wk / max(wk)
  # Equal weights: an unweighted resample of the rows kept.
  if (!freq && all(wk == wk[1L])) prob <- NULL
  list(keep = keep, prob = if (freq && all(wk == 1)) NULL else prob,
       size = if (freq) as.integer(tot) else length(keep), freq = freq,
       mult = if (freq) wk else rep(1, length(keep)))
}

# The weights of a leave-one-out pass over the observations a design keeps:
# `out`, what leaving one out takes from the sums (one unit of a frequency
# weight, else its relative weight w / max(w)), and `all`, the weight of
# each in the full sums.
boot_jack_weights <- function(des, w) {
  if (des$freq) return(list(out = rep(1, length(des$keep)), all = des$mult))
  r <- w[des$keep] / max(w[des$keep])
  list(out = r, all = r)
}

# Whether a design draws multinomial counts (one binomial per observation)
# rather than indices: where the total weight is much larger than the
# number of observations, as for grouped data.
boot_multinomial <- function(des) {
  !is.null(des$prob) && des$size > 8 * length(des$keep)
}

# Counts of each kept observation in k resamples of a design: an m x k
# matrix.
boot_counts <- function(des, k) {
  m <- length(des$keep)
  size <- des$size
  if (boot_multinomial(des)) return(stats::rmultinom(k, size, des$prob))
  i <- boot_indices(des, k)
  matrix(tabulate(i + rep((seq_len(k) - 1L) * m, each = size), m * k), m, k)
}

# Indices (1..m) of the draws of k resamples, `size` per resample, in one
# vector. Uniform indices as ceiling(m U): three times faster than
# sample.int() here, and exact for every m below 2^31 up to the 2^-32
# granularity of runif().
boot_indices <- function(des, k) {
  m <- length(des$keep)
  if (is.null(des$prob)) ceiling(stats::runif(des$size * k) * m)
  else sample.int(m, des$size * k, replace = TRUE, prob = des$prob)
}

# The sums over k resamples of the columns of V (values of the kept
# observations, one row each): a k x ncol(V) matrix, and a function telling
# for given resamples whether all their draws are one and the same row of
# `key` (a degenerate resample, with a resultant of length 1). Draws of
# indices gather the values (one pass per column); multinomial counts give
# the sums as one matrix product.
boot_sums <- function(V, des, k) {
  size <- des$size
  m <- nrow(V)
  if (boot_multinomial(des)) {
    cnt <- stats::rmultinom(k, size, des$prob)
    return(list(sums = crossprod(cnt, V), single = function(j, key)
      vapply(j, function(b) nrow(unique(key[cnt[, b] > 0, , drop = FALSE])) == 1L, NA)))
  }
  i <- boot_indices(des, k)
  sums <- vapply(seq_len(ncol(V)), function(c) .colSums(V[, c][i], size, k),
                 numeric(k))
  if (!is.matrix(sums)) sums <- matrix(sums, k)
  list(sums = sums, single = function(j, key)
    vapply(j, function(b) {
      ib <- i[(b - 1L) * size + seq_len(size)]
      nrow(unique(key[ib, , drop = FALSE])) == 1L
    }, NA))
}

# The weights of a fit's call evaluated again in `env`, without the rows
# the fit dropped (its na.action): NULL where they cannot be found or are
# not `n` non-negative numbers with a positive sum. A fit that does not keep
# its weights as given is resampled with these only once the caller has
# checked them against the fit.
boot_call_weights <- function(object, env, n) {
  if (is.null(object$call$weights)) return(NULL)
  w <- tryCatch(as.double(eval(object$call$weights, env)),
                error = function(e) NULL)
  if (!is.null(w) && length(object$na.action)) w <- w[-object$na.action]
  if (is.null(w) || length(w) != n || anyNA(w) || any(w < 0) ||
      !isTRUE(sum(w) > 0)) {
    return(NULL)
  }
  w
}

# ---- Intervals ------------------------------------------------------------------

# Quantiles of type 6 (those of stats::quantile(type = 6)) of values that
# may hold Inf (a resample with a resultant of length 1 has kappa_hat =
# Inf): an interpolation towards Inf is Inf, one at an exact order
# statistic is that statistic.
boot_quantile <- function(t, probs) {
  t <- sort(t)
  N <- length(t)
  h <- (N + 1) * probs
  j <- floor(h)
  g <- h - j
  lo <- t[pmin(pmax(j, 1), N)]
  hi <- t[pmin(pmax(j + 1, 1), N)]
  ifelse(g == 0 | lo == hi | j < 1 | j >= N, ifelse(j >= N, t[N], lo),
         lo + g * (hi - lo))
}

# Bootstrap interval of one parameter from its replicates `t` (NA dropped;
# Inf kept, as a value of the estimate), the estimate `t0` and, for BCa, the
# jackknife values `jack` with their multiplicities `jack_w` (each
# observation's number of units in the sample: its frequency weight, or 1).
# Angles are centred on the estimate (wrapped to (-pi, pi]) before the
# quantiles are taken, so that an interval is an arc through t0 that may
# cross +-pi. A parameter bounded below by `lower` (kappa >= 0) has no end
# below it, whatever the type.
boot_interval <- function(t, t0, level, type, jack = NULL, angle = FALSE,
                          lower = -Inf, jack_w = NULL) {
  t <- t[!is.na(t)]
  if (length(t) == 0L) return(c(NA_real_, NA_real_))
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
    if (is.null(jack_w)) jack_w <- rep(1, length(jack))
    ok <- is.finite(jack)
    acc <- if (all(ok)) {
      d <- sum(jack_w * jack) / sum(jack_w) - jack
      sum(jack_w * d^3) / (6 * sum(jack_w * d^2)^1.5)
    } else NaN
    if (!is.finite(acc)) acc <- 0
    zq <- stats::qnorm(probs)
    probs <- stats::pnorm(z0 + (z0 + zq) / (1 - acc * (z0 + zq)))
    if (!all(is.finite(probs))) probs <- c(a2, 1 - a2)
  }
  q <- boot_quantile(t, probs)
  lim <- if (type == "basic") 2 * c0 - rev(q) else q
  if (angle) lim <- t0 + lim
  lim[is.nan(lim)] <- NA_real_
  pmax(lim, lower)
}

# The result of confint(method = "boot"): a matrix with one row per
# parameter and the usual percentage labels, with a record of how it was
# made (attributes "boot", the replicates asked for and used, and "type"),
# printed as a plain matrix followed by that record.
boot_table <- function(lims, parm, level, R_used, R, type, parametric = FALSE) {
  a <- (1 - level) / 2
  out <- matrix(unlist(lims), length(parm), 2L, byrow = TRUE,
                dimnames = list(parm, paste(format(100 * c(a, 1 - a),
                                                   trim = TRUE, digits = 3L),
                                            "%")))
  attr(out, "boot") <- c(R = R, used = R_used)
  attr(out, "type") <- type
  attr(out, "parametric") <- parametric
  class(out) <- c("boot_confint", "matrix", "array")
  out
}

print.boot_confint <- function(x, digits = getOption("digits"), ...) {
  b <- attr(x, "boot")
  m <- unclass(x)
  attr(m, "boot") <- attr(m, "type") <- attr(m, "parametric") <- NULL
  print(m, digits = digits, ...)
  cat(sprintf("(%s bootstrap, %s; %d of %d replicates used)\n",
              if (isTRUE(attr(x, "parametric"))) "parametric" else "nonparametric",
              c(perc = "percentile", bca = "BCa", basic = "basic")[[attr(x, "type")]],
              b[["used"]], b[["R"]]))
  invisible(x)
}

# ---- vm_fit ------------------------------------------------------------------

# The estimates (mu, kappa) of many samples from their sums: columns of
# C and S (one per sample), n the (weighted) size. `fixed` and `bias` as in
# the fit, the bias correction at the fit's total weight `n_bias`.
# Resultants of length 0 give kappa 0 and mu from atan2(0, 0) = 0; those
# flagged `single` (every draw the same angle) give kappa = Inf, as the
# MLE of such a sample is.
vm_estimates <- function(C, S, n, fixed, mu0, kappa0, bias, n_bias = n,
                         single = NULL) {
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
    if (!is.null(single)) {
      # Only a resample near Rbar = 1 can be one repeated angle.
      near <- which(cbar > 1 - 1e-9)
      if (length(near)) {
        one <- single(near)
        kappa[near[one]] <- if (fixed[["mu"]]) {
          ifelse(cbar[near[one]] > 0, Inf, 0)
        } else Inf
      }
    }
    if (bias) kappa <- vapply(kappa, best_fisher, 0, n = n_bias)
  }
  rbind(mu = mu, kappa = kappa)
}

# Replicates of (mu_hat, kappa_hat) for a vm_fit, in one vectorised pass per
# chunk: nonparametric ones from resamples of the observations of positive
# weight as boot_design() makes them (their sums are gathered or one matrix
# product), parametric ones from von Mises draws at the estimates.
vm_fit_boot <- function(object, R, parametric, ncores, progress = NULL) {
  est <- vm_fit_rad_coef(object)
  fixed <- object$fixed
  if (parametric) {
    if (isTRUE(object$stats$weighted)) {
      stop("The parametric bootstrap is for unweighted fits.", call. = FALSE)
    }
    n <- object$nobs
    fun <- function(m, ...) {
      y <- matrix(rvm(n * m, est[["mu"]], est[["kappa"]]), n, m)
      vm_estimates(.colSums(cos(y), n, m), .colSums(sin(y), n, m), n, fixed,
                   est[["mu"]], est[["kappa"]], object$bias)
    }
    return(boot_replicates(R, fun, ncores, boot_chunk_for(n), progress))
  }
  needs_data(object, "The nonparametric bootstrap")
  des <- boot_design(object$weights, length(object$y))
  y <- object$y[des$keep]
  V <- cbind(cos(y), sin(y))
  key <- matrix(y)
  fun <- function(m, ...) {
    s <- boot_sums(V, des, m)
    vm_estimates(s$sums[, 1L], s$sums[, 2L], des$size, fixed, est[["mu"]],
                 est[["kappa"]], object$bias, n_bias = object$n,
                 single = function(j) s$single(j, key))
  }
  boot_replicates(R, fun, ncores, boot_chunk_for(des$size), progress)
}

# Leave-one-out estimates for the BCa acceleration, from the sums, with
# their multiplicities: for frequency weights one unit of an observation
# is left out (and that value counts w_i times), otherwise the whole
# observation.
vm_fit_jack <- function(object) {
  needs_data(object, "The BCa interval")
  des <- boot_design(object$weights, length(object$y))
  y <- object$y[des$keep]
  jw <- boot_jack_weights(des, object$weights)
  w <- jw$out
  wt <- jw$all
  C <- sum(wt * cos(y)) - w * cos(y)
  S <- sum(wt * sin(y)) - w * sin(y)
  est <- vm_fit_rad_coef(object)
  out <- vm_estimates(C, S, sum(wt) - w, object$fixed, est[["mu"]],
                      est[["kappa"]], object$bias, n_bias = object$n)
  attr(out, "mult") <- des$mult
  out
}

# The estimates of a vm_fit with mu in radians of the data's frame, the
# scale of its angles `y`.
vm_fit_rad_coef <- function(object) {
  c(mu = object$mu_rad, kappa = object$coefficients[["kappa"]])
}

# Whether the sample shows no mean direction, by the rule of fit_se() (a
# standard error of mu above pi / 2 radians) for the resamples, whose size
# is the number of angles: the scale of the weights does not enter, as it
# does not enter the resamples.
boot_no_direction <- function(object) {
  k <- object$coefficients[["kappa"]]
  se <- 1 / sqrt(object$nobs * k * bessel_ratio(k))
  !(is.finite(se) && se <= pi / 2)
}

confint_vm_fit_boot <- function(object, parm, level, R = 999L,
                                type = c("perc", "bca", "basic"),
                                parametric = FALSE, ncores = 1L,
                                progress = NULL, ...) {
  a <- boot_args(R, type, parametric, ncores, level, progress)
  reps <- vm_fit_boot(object, a$R, a$parametric, a$ncores, a$progress)
  jack <- if (a$type == "bca") vm_fit_jack(object)
  est <- vm_fit_rad_coef(object)
  lims <- lapply(parm, function(p) {
    if (object$fixed[[p]]) return(c(NA_real_, NA_real_))
    # Resamples of a sample without a mean direction scatter their means
    # at random: no interval, as for the Wald interval.
    if (p == "mu" && boot_no_direction(object)) {
      warning(paste0("The sample shows no mean direction: the bootstrap ",
                     "interval for mu is not defined (NA)."), call. = FALSE)
      return(c(NA_real_, NA_real_))
    }
    lim <- boot_interval(reps[p, ], est[[p]], a$level, a$type,
                         jack = if (!is.null(jack)) jack[p, ],
                         angle = p == "mu", lower = if (p == "kappa") 0 else -Inf,
                         jack_w = attr(jack, "mult"))
    if (p == "mu") mu_arc_in_frame(object, lim) else lim
  })
  boot_table(lims, parm, a$level, sum(!is.na(reps[2L, ])), a$R, a$type,
             a$parametric)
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
  # The variables found again must give the fit's model frame: data changed
  # since the fit would otherwise be resampled in their place.
  mf <- tryCatch(stats::model.frame(object$terms$full, raw,
                                    na.action = stats::na.pass),
                 error = function(e) NULL)
  same <- !is.null(mf) && nrow(mf) == nrow(object$model)
  if (same) {
    for (v in setdiff(intersect(names(mf), names(object$model)),
                      names(mf)[1L])) {
      a <- mf[[v]]
      b <- object$model[[v]]
      ok <- if (is.numeric(a) && is.numeric(b)) {
        isTRUE(all.equal(unname(as.matrix(a)), unname(as.matrix(b)),
                         tolerance = 1e-12, check.attributes = FALSE))
      } else identical(as.character(a), as.character(b))
      if (!ok) {
        same <- FALSE
        break
      }
    }
  }
  if (!same) {
    stop(paste0("The data of the regression's call no longer give its model ",
                "frame (they were changed or cannot be found since the fit); ",
                "refit before resampling."), call. = FALSE)
  }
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
                     mu_model = object$mu_model, control = ctl,
                     units = "radians"))
  # A failed refit gives NA, one that stopped unconverged NaN, so that
  # callers can count the two apart (is.nan()).
  function(d) {
    fit <- tryCatch(eval(cl), error = function(e) NULL)
    if (is.null(fit)) return(rep(NA_real_, size))
    if (!isTRUE(fit$converged)) return(rep(NaN, size))
    value(fit)
  }
}

# Replicates of the coefficients of a regression. A nonparametric resample
# is the rows of positive weight with multinomial counts as boot_design()
# draws them, the counts becoming the rows' weights (for frequency weights,
# the expanded data's resample; rows drawn 0 times left out); a parametric
# one keeps the rows and weights and draws new responses.
vm_reg_boot <- function(object, R, parametric, ncores, progress = NULL) {
  d <- reg_boot_data(object)
  refit <- reg_refit_fun(object)
  n <- nrow(d)
  des <- boot_design(d$.ondrel_w, n)
  dk <- d[des$keep, , drop = FALSE]
  fun <- function(m, ...) {
    cnt <- if (!parametric) boot_counts(des, m)
    vapply(seq_len(m), function(b) {
      if (parametric) {
        db <- d
        db$.ondrel_y <- rvm(n, object$fitted_mu, object$fitted_kappa)
      } else {
        pick <- cnt[, b] > 0
        db <- dk[pick, , drop = FALSE]
        db$.ondrel_w <- cnt[pick, b]
      }
      refit(db)
    }, numeric(length(object$coefficients)))
  }
  out <- boot_replicates(R, fun, ncores, chunk = 25L, progress = progress)
  if (!is.matrix(out)) out <- matrix(out, nrow = 1L)
  rownames(out) <- names(object$coefficients)
  out
}

confint_vm_reg_boot <- function(object, parm, level, R = 999L,
                                type = c("perc", "bca", "basic"),
                                parametric = FALSE, ncores = 1L,
                                progress = NULL, ...) {
  a <- boot_args(R, type, parametric, ncores, level, progress)
  reps <- vm_reg_boot(object, a$R, a$parametric, a$ncores, a$progress)
  est <- object$coefficients
  jack <- NULL
  if (a$type == "bca") {
    # Leave one out of the rows of positive weight: one unit of a
    # frequency weight (its value counted w_i times), else the row.
    d <- reg_boot_data(object)
    refit <- reg_refit_fun(object)
    des <- boot_design(d$.ondrel_w, nrow(d))
    jack <- do.call(cbind, boot_map(des$keep, function(i) {
      di <- d[des$keep, , drop = FALSE]
      j <- match(i, des$keep)
      if (des$freq && di$.ondrel_w[j] > 1) {
        di$.ondrel_w[j] <- di$.ondrel_w[j] - 1
      } else {
        di <- di[-j, , drop = FALSE]
      }
      refit(di)
    }, a$ncores))
    rownames(jack) <- names(est)
    mult <- des$mult
  }
  mu0 <- if (isTRUE(object$has_mu0)) "(Intercept)" else character()
  lims <- lapply(parm, function(p) {
    if (is.na(est[[p]])) return(c(NA_real_, NA_real_))
    j <- if (!is.null(jack)) jack[p, ]
    jw <- if (!is.null(jack)) mult
    if (!is.null(j) && anyNA(j)) {
      jw <- jw[is.finite(j)]
      j <- j[is.finite(j)]
    }
    boot_interval(reps[p, ], est[[p]], a$level, a$type, jack = j,
                  angle = p %in% mu0, jack_w = jw)
  })
  ok <- colSums(!is.finite(reps)) == 0L
  out <- boot_table(lims, parm, a$level, sum(ok), a$R, a$type, a$parametric)
  if (sum(ok) < a$R) {
    warning(sprintf("%d of %d bootstrap refits failed or did not converge; the intervals use the other %d.",
                    a$R - sum(ok), a$R, sum(ok)), call. = FALSE)
  }
  out
}

# ---- vmf_fit ------------------------------------------------------------------

# The directions a von Mises-Fisher fit resamples: the rows it kept (unit
# to 1e-8, rescaled here), with the weights of its call, which the fit
# does not keep: they are evaluated again in `env` and accepted only if
# they give the fit's resultant again (data changed since the fit give an
# error, never an interval for other data).
vmf_boot_data <- function(object, env) {
  if (is.null(object$x)) {
    stop(paste0("The nonparametric bootstrap of a von Mises-Fisher fit needs ",
                "the directions; this fit was made from sufficient statistics ",
                "(use parametric = TRUE)."), call. = FALSE)
  }
  x <- object$x
  len <- sqrt(row_sums_sq(x))
  w <- NULL
  if (!is.null(object$call$weights)) {
    w <- boot_call_weights(object, env, nrow(x))
    ok <- !is.null(w) &&
      norm2(as.vector(crossprod(w / len, x)) - object$resultant) <=
        1e-8 * sum(w)
    if (!ok) {
      stop(paste0("The weights of the call no longer give this fit's ",
                  "resultant (they were changed or cannot be found since the ",
                  "fit); refit, or use parametric = TRUE."), call. = FALSE)
    }
  }
  list(x = x / len, w = w)
}

# Replicates of (angle between the replicate's mean direction and mu_hat,
# kappa_hat) of a von Mises-Fisher fit, a 2 x R matrix: nonparametric ones
# from resamples of the rows of positive weight (boot_design()), the
# resultants from gathered sums or one matrix product of the counts with
# the rows; parametric ones from draws at the estimates. The angle is
# 2 asin(|m - mu_hat| / 2), exact for small angles.
vmf_fit_boot <- function(object, R, parametric, ncores, data = NULL,
                         progress = NULL) {
  p <- object$p
  mu <- unname(object$mean_direction)
  stat <- function(r, size, single = NULL) {
    len <- sqrt(rowSums(r^2))
    rbar <- len / size
    m <- r / len
    ang <- 2 * asin(pmin(sqrt(rowSums((m - rep(mu, each = nrow(m)))^2)) / 2, 1))
    k <- rep(NA_real_, length(rbar))
    ok <- rbar > 0 & rbar < 1
    k[ok] <- kappa_mle(pmin(rbar[ok], 1 - 2^-52), p = p)
    if (!is.null(single)) {
      near <- which(rbar > 1 - 1e-9)
      if (length(near)) k[near[single(near)]] <- Inf
    }
    rbind(angle = ang, kappa = k)
  }
  if (parametric) {
    n <- object$nobs
    if (n != round(n) || n > .Machine$integer.max) {
      stop("The parametric bootstrap needs a whole number of observations.",
           call. = FALSE)
    }
    fun <- function(m, ...) {
      r <- t(vapply(seq_len(m), function(b) colSums(rvmf(n, mu, object$kappa)),
                    numeric(p)))
      stat(r, n)
    }
    return(boot_replicates(R, fun, ncores, boot_chunk_for(n * p), progress))
  }
  des <- boot_design(data$w, nrow(data$x))
  x <- data$x[des$keep, , drop = FALSE]
  fun <- function(m, ...) {
    s <- boot_sums(x, des, m)
    stat(s$sums, des$size, function(j) s$single(j, x))
  }
  boot_replicates(R, fun, ncores, boot_chunk_for(des$size * p), progress)
}

# Leave-one-out values of (angle, kappa) for the BCa acceleration of
# kappa, with their multiplicities.
vmf_fit_jack <- function(object, data) {
  des <- boot_design(data$w, nrow(data$x))
  x <- data$x[des$keep, , drop = FALSE]
  jw <- boot_jack_weights(des, data$w)
  w <- jw$out
  wt <- jw$all
  r <- as.vector(crossprod(wt, x))
  loo <- matrix(r, nrow(x), ncol(x), byrow = TRUE) - w * x
  rbar <- sqrt(rowSums(loo^2)) / (sum(wt) - w)
  list(kappa = kappa_mle(pmin(rbar, 1 - 2^-52), p = object$p), mult = des$mult)
}

confint_vmf_fit_boot <- function(object, parm, level, R = 999L,
                                 type = c("perc", "bca", "basic"),
                                 parametric = FALSE, ncores = 1L,
                                 progress = NULL, env = parent.frame(2L), ...) {
  a <- boot_args(R, type, parametric, ncores, level, progress)
  data <- if (!a$parametric || a$type == "bca") vmf_boot_data(object, env)
  reps <- vmf_fit_boot(object, a$R, a$parametric, a$ncores, data, a$progress)
  jack <- if (a$type == "bca") vmf_fit_jack(object, data)
  lims <- lapply(parm, function(pm) {
    if (pm == "mu") {
      # The cone: the level-quantile of the replicates' angles from mu_hat.
      ang <- reps["angle", !is.na(reps["angle", ])]
      return(c(0, min(boot_quantile(ang, a$level), pi)))
    }
    boot_interval(reps["kappa", ], object$kappa, a$level, a$type,
                  jack = jack$kappa, lower = 0, jack_w = jack$mult)
  })
  boot_table(lims, parm, a$level, sum(!is.na(reps["kappa", ])), a$R, a$type,
             a$parametric)
}

# ---- Mixtures -------------------------------------------------------------------

# Bootstrap intervals of a von Mises mixture: each replicate refits the
# mixture from the estimates (the components keep their labels: a refit
# climbs from the fitted ones, and a replicate whose components swap is
# matched back to the nearest estimate by the sum of chord distances),
# from resampled angles (nonparametric, the weights as in every fit) or
# angles drawn from the fitted mixture (parametric). Replicates whose refit
# fails or does not converge are left out, with a warning.
confint_mix_boot <- function(object, parm, level, R = 199L,
                             type = c("perc", "bca", "basic"),
                             parametric = FALSE, ncores = 1L,
                             progress = NULL, env = parent.frame(), ...) {
  a <- boot_args(R, type, parametric, ncores, level, progress)
  if (a$type == "bca") {
    stop('The bootstrap of a mixture gives "perc" or "basic" intervals.',
         call. = FALSE)
  }
  if (!inherits(object, "vm_mix") || is.null(object$y)) {
    stop(paste0("The bootstrap of a mixture needs the angles of a vm_mix() ",
                "fit made in memory; use method = \"wald\"."), call. = FALSE)
  }
  K <- object$K
  r <- object$y
  m0 <- atan2(object$mu_internal[2L, ], object$mu_internal[1L, ])
  ctl <- object$control
  ctl$se <- FALSE
  ctl$starts <- 1L
  ctl$seed <- NULL
  start <- list(pi = object$pi, mu = m0, kappa = object$kappa)
  fixed_mu <- if (object$fixed[["mu"]]) m0
  fixed_kappa <- if (object$fixed[["kappa"]]) object$kappa
  des <- boot_design(mix_call_weights(object, env), length(r))
  rk <- r[des$keep]
  refit <- function(y, w) {
    fit <- tryCatch(suppressWarnings(
      vm_mix(y, K = K, weights = w, start = start, control = ctl,
             mu = fixed_mu, kappa = fixed_kappa,
             common_kappa = object$common_kappa, hard = object$hard)),
      error = function(e) NULL)
    if (is.null(fit) || !isTRUE(fit$converged)) return(rep(NA_real_, 3L * K))
    m <- atan2(fit$mu_internal[2L, ], fit$mu_internal[1L, ])
    # Labels matched to the estimate's: each estimated component takes the
    # nearest refitted one (greedy, by chord distance of the means).
    d <- outer(m0, m, function(u, v) 2 - 2 * cos(u - v))
    ord <- integer(K)
    for (k in order(apply(d, 1L, min))) {
      j <- which.min(replace(d[k, ], ord[ord > 0L], Inf))
      ord[k] <- j
    }
    c(fit$pi[ord], m[ord], fit$kappa[ord])
  }
  fun <- function(mm, ...) {
    vapply(seq_len(mm), function(b) {
      if (a$parametric) {
        y <- as.vector(rvm_mix(length(r), m0, object$kappa, object$pi))
        refit(y, NULL)
      } else {
        cnt <- boot_counts(des, 1L)[, 1L]
        pick <- cnt > 0
        refit(rk[pick], if (all(cnt[pick] == 1)) NULL else cnt[pick])
      }
    }, numeric(3L * K))
  }
  reps <- boot_replicates(a$R, fun, a$ncores, chunk = 25L, progress = a$progress)
  if (!is.matrix(reps)) reps <- matrix(reps, ncol = a$R)
  rownames(reps) <- c(paste0("pi", seq_len(K)), paste0("mu", seq_len(K)),
                      paste0("kappa", seq_len(K)))
  est <- c(object$pi, m0, object$kappa)
  names(est) <- rownames(reps)
  ok <- colSums(is.na(reps)) == 0L
  lims <- lapply(parm, function(pm) {
    lim <- boot_interval(reps[pm, ok], est[[pm]], a$level, a$type,
                         angle = startsWith(pm, "mu"),
                         lower = if (startsWith(pm, "mu")) -Inf else 0)
    if (startsWith(pm, "pi")) lim <- pmin(lim, 1)
    if (startsWith(pm, "mu")) {
      k <- as.integer(sub("^mu", "", pm))
      # The arc about the estimate in the frame's units and sense.
      lim <- as.vector(unclass(object$mu))[k] +
        frame_sign(object$frame) * write_lengths(lim - m0[k], object$frame)
      lim <- sort(lim)
    }
    lim
  })
  if (sum(ok) < a$R) {
    warning(sprintf("%d of %d bootstrap refits failed or did not converge; the intervals use the other %d.",
                    a$R - sum(ok), a$R, sum(ok)), call. = FALSE)
  }
  boot_table(lims, parm, a$level, sum(ok), a$R, a$type, a$parametric)
}

# The weights of a mixture fit as the user gave them, so that whole-number
# frequencies are resampled as such: the fit's own where they are whole
# numbers; else those of the call, evaluated again in `env` and accepted
# where they are proportional to the fit's (a fit may keep its weights
# rescaled); else the fit's, read as relative weights, with a warning.
mix_call_weights <- function(object, env) {
  w <- object$w
  if (all(w == 1)) return(NULL)
  if (all(w == round(w))) return(w)
  u <- boot_call_weights(object, env, length(w))
  if (!is.null(u) && isTRUE(all.equal(u / max(u), w / max(w), tolerance = 1e-12))) {
    return(u)
  }
  warning(paste0("The weights of the call could not be found again; the ",
                 "bootstrap reads the fit's weights as relative weights ",
                 "(not frequencies)."), call. = FALSE)
  w
}
