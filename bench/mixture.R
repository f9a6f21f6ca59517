# Mixtures: vm_mix() and vmf_mix() against an independent optimiser and
# against Directional's mixvmf.mle(), where that package is installed.
#
# Run from the package root, with the package installed:
#   Rscript bench/mixture.R            (all parts)
#   Rscript bench/mixture.R 1 3        (some parts)
# It prints:
#   1. vmf_mix at p in {1e3, 1e4, 1e5}, kappa in {1e4, 1e6}: finite
#      log-likelihood and the adjusted Rand index of the clustering (goal
#      >= 0.99), with what Directional's mixvmf.mle() gives on the same data;
#   2. on small data, the EM optimum against the best of optim (Nelder-Mead
#      then BFGS) on the unconstrained parameters from 200 random starts (goal: equal to 1e-6),
#      and, in 200 replications, the share of estimates within 3 standard
#      errors of the truth (goal >= 99%);
#   3. times: vm_mix at n = 1e6, K = 3, 10 starts (goal < 5 s); vmf_mix at
#      n = 1e5, p = 300, K = 10 per EM iteration against mixvmf.mle() (goal
#      ratio >= 5); a sparse 2e4 x 5e4 document-term matrix with 0.5% non
#      zeros at K = 20 (goal < 30 s);
#   4. whether the log-likelihood was non-decreasing in every run above
#      (printed last);
#   5. the choice of K: over 20 seeds of vm_mix(y, K = 1:8) on single von
#      Mises samples (n = 50 and 500, kappa = 2), how often K = 1 (goal >= 19)
#      and the fewest observations any returned component carries (goal >= 3);
#      over 20 two- and three-component samples at n = 500, how often the
#      true K (goal >= 18);
#   6. vm_mix on overlapping components, n = 1e6, K = 3, mu = 0, 2, 4,
#      kappa = 2: time to a certified maximum (goal < 10 s), and the same
#      digits on ncores = 1 and 2;
#   7. vm_mix, n = 1e7, K = 2: the largest memory in use during the fit
#      against the size of the angles (goal <= 10);
#   8. vmf_mix at p = 300, K = 3, n = 1e4 and 1e5: the default fit, with
#      se = FALSE, and the standard errors on demand (summary()), against
#      Directional::mixvmf.mle() where installed (goals: default within 2x
#      of it; se = FALSE at least 2x faster);
#   9. fits above the true K (two components, n = 400, K = 3) in 40 samples:
#      how often the fit at K = 3 within vm_mix(K = 2:3) ends below the best
#      of 100 starts, how often its table has K = 3 below K = 2, and how
#      often the default K = 3 fit ends below the best with no note.
suppressPackageStartupMessages(library(ondrel))
args <- commandArgs(trailingOnly = TRUE)
parts <- if (length(args)) as.integer(args) else c(1:3, 5:9, 4)
has_dir <- requireNamespace("Directional", quietly = TRUE)
monotone <- list()
record <- function(name, fit) {
  monotone[[name]] <<- isTRUE(fit$monotone) &&
    all(diff(fit$trace) >= -1e-12 * max(1, abs(fit$loglik)))
}

# Adjusted Rand index (Hubert and Arabie 1985).
ari <- function(a, b) {
  tab <- table(a, b)
  c2 <- function(x) sum(x * (x - 1) / 2)
  s <- c2(tab)
  sa <- c2(rowSums(tab))
  sb <- c2(colSums(tab))
  e <- sa * sb / c2(sum(tab))
  (s - e) / ((sa + sb) / 2 - e)
}

unit_matrix <- function(p, K) {
  M <- matrix(0, p, K)
  M[cbind(seq_len(K), seq_len(K))] <- 1
  M
}

# Directional's EM for vMF mixtures: mixvmf.mle() (version 8), mix.vmf()
# in older versions. It needs more than 3p rows in each k-means cluster.
run_directional <- function(x, K) {
  if (!has_dir) return(list(status = "Directional not installed", time = NA))
  ns <- asNamespace("Directional")
  f <- if (exists("mixvmf.mle", ns)) get("mixvmf.mle", ns) else get("mix.vmf", ns)
  t <- system.time(r <- tryCatch(suppressWarnings(f(x, K, n.start = 1)),
                                 error = function(e) e))[["elapsed"]]
  if (inherits(r, "error")) {
    return(list(status = paste("error:", conditionMessage(r)), time = t))
  }
  if (!is.null(r$mess)) return(list(status = r$mess, time = t))
  list(status = sprintf("loglik %s", format(r$loglik, digits = 8L)),
       class = r$pred, time = t, fit = r)
}

if (1 %in% parts) {
  cat("== 1. Large p and kappa: finite log-likelihood, ARI (goal >= 0.99)\n")
  set.seed(1)
  rows <- list()
  # n = 200 throughout, and at p = 1e3 also n = 8000, where Directional's
  # condition of more than 3p rows per cluster holds.
  for (pn in list(c(1e3, 200), c(1e3, 8000), c(1e4, 200), c(1e5, 200))) {
    p <- pn[1]
    M <- unit_matrix(p, 2)
    x <- rvmf_mix(pn[2], M, kappa = c(1e4, 1e6), pi = c(0.5, 0.5))
    truth <- attr(x, "component")
    t <- system.time(fit <- vmf_mix(x, K = 2, control = list(starts = 3)))[["elapsed"]]
    record(sprintf("p=%g n=%g", p, pn[2]), fit)
    d <- run_directional(x, 2)
    rows[[length(rows) + 1L]] <- data.frame(
      p = p, n = pn[2], loglik = fit$loglik, finite = is.finite(fit$loglik),
      ARI = ari(predict(fit, type = "class"), truth),
      kappa1 = fit$kappa[1], kappa2 = fit$kappa[2], seconds = t,
      Directional = d$status,
      Directional_ARI = if (is.null(d$class)) NA else ari(d$class, truth))
  }
  print(do.call(rbind, rows), digits = 6, row.names = FALSE)
}

if (2 %in% parts) {
  cat("\n== 2a. EM optimum against optim() from 200 random starts (goal |diff| <= 1e-6)\n")
  # Nelder-Mead from each random start, polished by BFGS.
  climb <- function(th0, f, ...) {
    if (!is.finite(f(th0, ...))) return(-Inf)
    o <- tryCatch({
      a <- optim(th0, f, ..., control = list(fnscale = -1, maxit = 5000))
      b <- tryCatch(optim(a$par, f, ..., method = "BFGS",
                          control = list(fnscale = -1, maxit = 1000, reltol = 1e-15)),
                    error = function(e) a)
      if (is.finite(b$value) && b$value > a$value) b else a
    }, error = function(e) NULL)
    if (is.null(o) || !is.finite(o$value)) -Inf else o$value
  }
  # The mixture likelihood is unbounded where a component collapses onto one
  # observation (kappa -> Inf); the search is confined to kappa <= 1e4.
  ll_vm <- function(th, y) {
    pi1 <- 1 / (1 + exp(-th[1]))
    k <- exp(th[4:5])
    if (any(k > 1e4)) return(-Inf)
    f <- pi1 * exp(k[1] * (cos(y - th[2]) - 1)) / (2 * pi * besselI(k[1], 0, TRUE)) +
      (1 - pi1) * exp(k[2] * (cos(y - th[3]) - 1)) / (2 * pi * besselI(k[2], 0, TRUE))
    sum(log(f))
  }
  # p = 3: C_3(kappa) = kappa / (4 pi sinh kappa); directions by spherical
  # angles.
  ll_s2 <- function(th, x) {
    pi1 <- 1 / (1 + exp(-th[1]))
    dirn <- function(a, b) c(sin(a) * cos(b), sin(a) * sin(b), cos(a))
    k <- exp(th[6:7])
    if (any(k > 1e4)) return(-Inf)
    lf <- function(m, kk) log(kk) - log(2 * pi) - log(-expm1(-2 * kk)) +
      kk * (pmin(as.vector(x %*% m), 1) - 1)
    l1 <- log(pi1) + lf(dirn(th[2], th[3]), k[1])
    l2 <- log(1 - pi1) + lf(dirn(th[4], th[5]), k[2])
    m <- pmax(l1, l2)
    sum(m + log(exp(l1 - m) + exp(l2 - m)))
  }
  out <- list()
  for (case in 1:3) {
    set.seed(100 + case)
    y <- rvm_mix(150, mu = c(-1, 1.2), kappa = c(3, 8), pi = c(0.4, 0.6))
    fit <- vm_mix(y, K = 2, control = list(tol = 1e-14, par_tol = 1e-10))
    record(sprintf("optim circle %d", case), fit)
    best <- -Inf
    for (s in 1:200) {
      th0 <- c(rnorm(1), runif(2, -pi, pi), log(runif(2, 0.5, 20)))
      best <- max(best, climb(th0, ll_vm, y = as.vector(y)))
    }
    out[[length(out) + 1L]] <- data.frame(data = sprintf("circle %d", case),
                                          EM = fit$loglik, optim_best = best,
                                          diff = fit$loglik - best)
    set.seed(200 + case)
    x <- rvmf_mix(150, cbind(c(1, 0, 0), c(0, 0.6, 0.8)), kappa = c(4, 10),
                  pi = c(0.5, 0.5))
    g <- vmf_mix(x, K = 2, control = list(tol = 1e-14, par_tol = 1e-10))
    record(sprintf("optim sphere %d", case), g)
    best <- -Inf
    for (s in 1:200) {
      th0 <- c(rnorm(1), runif(1, 0, pi), runif(1, -pi, pi), runif(1, 0, pi),
               runif(1, -pi, pi), log(runif(2, 0.5, 20)))
      best <- max(best, climb(th0, ll_s2, x = x))
    }
    out[[length(out) + 1L]] <- data.frame(data = sprintf("sphere %d", case),
                                          EM = g$loglik, optim_best = best,
                                          diff = g$loglik - best)
  }
  print(do.call(rbind, out), digits = 12, row.names = FALSE)

  cat("\n== 2b. Recovery within 3 SE in 200 replications (goal >= 99%)\n")
  truth <- c(pi1 = 0.65, mu1 = 1, mu2 = -2, kappa1 = 12, kappa2 = 5)
  hits <- matrix(NA, 200, 5, dimnames = list(NULL, names(truth)))
  set.seed(7)
  for (r in 1:200) {
    y <- rvm_mix(400, mu = c(1, -2), kappa = c(12, 5), pi = c(0.65, 0.35))
    fit <- vm_mix(y, K = 2, control = list(starts = 3))
    record(sprintf("recovery %d", r), fit)
    est <- c(fit$pi[1], as.vector(fit$mu), fit$kappa)
    se <- c(fit$se$se_pi[1], vapply(fit$se$se_t, `[`, 0, 1L), fit$se$se_kappa)
    d <- est - truth
    d[2:3] <- atan2(sin(d[2:3]), cos(d[2:3]))
    hits[r, ] <- abs(d) <= 3 * se
  }
  print(round(100 * colMeans(hits), 1))
  cat(sprintf("all five within 3 SE: %.1f%% of replications; all estimates: %.1f%%\n",
              100 * mean(apply(hits, 1, all)), 100 * mean(hits)))
}

if (3 %in% parts) {
  cat("\n== 3a. vm_mix, n = 1e6, K = 3, 10 starts, one thread (goal < 5 s)\n")
  set.seed(3)
  for (case in c("separated", "overlapping")) {
    y <- if (case == "separated")
      rvm_mix(1e6, mu = c(-2, 0.2, 2.3), kappa = c(20, 30, 15), pi = c(0.3, 0.4, 0.3))
    else rvm_mix(1e6, mu = c(-2, 0.5, 2.5), kappa = c(8, 20, 4), pi = c(0.3, 0.5, 0.2))
    t <- system.time(fit <- vm_mix(y, K = 3, control = list(se = FALSE)))[["elapsed"]]
    record(paste("n=1e6", case), fit)
    cat(sprintf("%-11s %.2f s, %d full-data iterations, %d/%d starts at the best, converged %s\n",
                case, t, fit$iterations, fit$n_best, fit$n_starts, fit$converged))
  }

  cat("\n== 3b. vmf_mix, n = 1e5, p = 300, K = 10: time per EM iteration (goal ratio >= 5)\n")
  set.seed(4)
  p <- 300
  M <- qr.Q(qr(matrix(rnorm(p * 10), p, 10)))
  x <- rvmf_mix(1e5, M, kappa = 400)
  t <- system.time(fit <- vmf_mix(x, K = 10, control = list(se = FALSE)))[["elapsed"]]
  record("p=300 K=10", fit)
  # One iteration alone: a pass over the data and the M-step.
  par <- ondrel:::mix_internal_par(fit)
  ctl <- fit$control
  fixed <- list(common = FALSE)
  w <- rep(1, nrow(x))
  t1 <- system.time(for (i in 1:3) {
    s <- ondrel:::mix_pass(x, w, par)
    ondrel:::mix_mstep(s, par, fixed, ctl)
  })[["elapsed"]] / 3
  cat(sprintf("ondrel: loglik %s, %.3f s per iteration (whole fit %.1f s, %d full-data iterations, ARI %.4f)\n",
              format(fit$loglik, digits = 8L), t1, t, fit$iterations,
              ari(predict(fit, type = "class"), attr(x, "component"))))
  if (has_dir) {
    d <- run_directional(x, 10)
    it <- if (!is.null(d$fit$iter)) d$fit$iter else NA
    # Its time includes the k-means start, timed apart here and taken off.
    tk <- system.time(stats::kmeans(x, 10, nstart = 1))[["elapsed"]]
    cat(sprintf(paste0("Directional: %s, %.1f s, %s iterations -> %.3f s per iteration ",
                       "(%.3f s without k-means, %.1f s); ratio %.1f (%.1f without k-means)\n"),
                d$status, d$time, format(it), d$time / it, (d$time - tk) / it, tk,
                d$time / it / t1, (d$time - tk) / it / t1))
    if (!is.null(d$class)) cat(sprintf("Directional ARI %.4f\n", ari(d$class, attr(x, "component"))))
  } else cat("Directional not installed: no ratio.\n")

  cat("\n== 3c. Sparse 2e4 x 5e4 document-term matrix, 0.5% non zeros, K = 20 (goal < 30 s)\n")
  set.seed(5)
  n <- 2e4
  V <- 5e4
  K <- 20
  nz <- 250
  topic <- sample.int(K, n, replace = TRUE)
  # Each topic owns a block of 2500 words; 60% of a document's words come
  # from its topic's block, the rest from the whole vocabulary.
  own <- rbinom(n * nz, 1, 0.6) == 1
  ti <- rep(topic, each = nz)
  j <- ifelse(own, (ti - 1L) * 2500L + sample.int(2500L, n * nz, replace = TRUE),
              sample.int(V, n * nz, replace = TRUE))
  d <- Matrix::sparseMatrix(i = rep(seq_len(n), each = nz), j = j,
                            x = rpois(n * nz, 1) + 1, dims = c(n, V))
  d <- Matrix::Diagonal(x = 1 / sqrt(Matrix::rowSums(d^2))) %*% d
  cat(sprintf("non zeros: %.3f%%\n", 100 * Matrix::nnzero(d) / (n * V)))
  for (ss in c(20000L, 5000L)) {
    t <- system.time(fit <- vmf_mix(d, K = K, control = list(subsample = ss, seed = 1)))[["elapsed"]]
    record(sprintf("sparse subsample %d", ss), fit)
    cat(sprintf("subsample %5d: %.1f s, %d full-data iterations, %d/%d starts at the best, ARI %.4f, converged %s\n",
                ss, t, fit$iterations, fit$n_best, fit$n_starts,
                ari(predict(fit, type = "class"), topic), fit$converged))
  }
}

if (5 %in% parts) {
  cat("\n== 5. Choice of K over 1:8 (goals: K = 1 in >= 19 of 20; true K in >= 18 of 20)\n")
  for (n in c(50, 500)) {
    ks <- integer()
    fewest <- Inf
    t <- system.time(for (s in 1:20) {
      set.seed(s)
      fit <- vm_mix(rvm(n, 0, 2), K = 1:8, control = list(seed = s))
      record(sprintf("single n=%d seed %d", n, s), fit)
      ks <- c(ks, fit$K)
      fewest <- min(fewest, fit$component_rows)
    })[["elapsed"]]
    cat(sprintf("single von Mises, n = %3d: K = 1 in %d of 20 (K chosen: %s); fewest rows in a component %.1f; %.1f s per fit\n",
                n, sum(ks == 1L), paste(ks, collapse = " "), fewest, t / 20))
  }
  cases <- list(two = list(mu = c(0, 2.5), kappa = c(4, 6), pi = c(0.5, 0.5)),
                three = list(mu = c(0, 2.1, 4.2), kappa = c(8, 8, 8), pi = rep(1, 3) / 3))
  hit <- 0
  ks <- character()
  t <- system.time(for (cs in names(cases)) for (s in 1:10) {
    set.seed(1000 + s)
    a <- cases[[cs]]
    fit <- vm_mix(rvm_mix(500, a$mu, a$kappa, a$pi), K = 1:8, control = list(seed = s))
    record(sprintf("%s seed %d", cs, s), fit)
    hit <- hit + (fit$K == length(a$mu))
    ks <- c(ks, fit$K)
  })[["elapsed"]]
  cat(sprintf("two (mu 0, 2.5; kappa 4, 6) and three (mu 0, 2.1, 4.2; kappa 8) components, n = 500: true K in %d of 20 (K chosen: %s); %.1f s per fit\n",
              hit, paste(ks, collapse = " "), t / 20))
}

if (6 %in% parts) {
  cat("\n== 6. vm_mix, n = 1e6, K = 3, mu = 0, 2, 4, kappa = 2 (goal: certified in < 10 s)\n")
  set.seed(1)
  y <- rvm_mix(1e6, c(0, 2, 4), 2, rep(1, 3) / 3)
  fits <- list()
  for (nc in 1:2) {
    t <- system.time(fits[[nc]] <- vm_mix(y, K = 3, ncores = nc,
                                          control = list(seed = 1)))[["elapsed"]]
    f <- fits[[nc]]
    record(sprintf("n=1e6 overlapping ncores %d", nc), f)
    cat(sprintf("ncores = %d: %.2f s, %d full-data M-steps, certified %s, loglik %s, kappa %s\n",
                nc, t, f$iterations, f$certified, format(f$loglik, digits = 15),
                paste(format(f$kappa, digits = 10), collapse = " ")))
  }
  cat(sprintf("identical digits on ncores 1 and 2: %s\n",
              identical(unlist(coef(fits[[1]])), unlist(coef(fits[[2]]))) &&
                identical(fits[[1]]$loglik, fits[[2]]$loglik)))
}

if (7 %in% parts) {
  cat("\n== 7. vm_mix, n = 1e7, K = 2: memory (goal: at most 10 times the angles)\n")
  set.seed(1)
  y <- as.vector(rvm_mix(1e7, c(0, 2.5), c(3, 3), c(0.4, 0.6)))
  gc(reset = TRUE)
  base <- sum(gc()[, 2])
  t <- system.time(f <- vm_mix(y, K = 2, control = list(seed = 1)))[["elapsed"]]
  peak <- sum(gc()[, 6])
  size <- as.double(object.size(y)) / 2^20
  cat(sprintf("angles %.1f MB; largest memory in use during the fit %.1f MB (%.1f MB at its start, the angles included): the fit added %.1f times the angles; %.1f s, certified %s\n",
              size, peak, base, (peak - base) / size, t, f$certified))
}

if (8 %in% parts) {
  cat("\n== 8. vmf_mix, p = 300, K = 3 (goals: default <= 2x Directional; se = FALSE >= 2x faster)\n")
  set.seed(8)
  p <- 300
  M <- diag(p)[, 1:3]
  # A first call, which loads and compiles what the fits use.
  invisible(vmf_mix(rvmf_mix(300, M, 200), K = 3, control = list(seed = 1)))
  for (n in c(1e4, 1e5)) {
    x <- rvmf_mix(n, M, kappa = c(200, 300, 400), pi = c(0.3, 0.3, 0.4))
    truth <- attr(x, "component")
    attr(x, "component") <- NULL
    t1 <- system.time(f <- vmf_mix(x, K = 3, control = list(seed = 1)))[["elapsed"]]
    t2 <- system.time(g <- vmf_mix(x, K = 3, control = list(seed = 1, se = FALSE)))[["elapsed"]]
    t3 <- system.time(s <- summary(f))[["elapsed"]]
    record(sprintf("p=300 K=3 n=%g", n), f)
    cat(sprintf("n = %g: ondrel default (10 starts) %.2f s, se = FALSE %.2f s, standard errors on demand (summary) %.1f s, loglik %s, ARI %.4f\n",
                n, t1, t2, t3, format(f$loglik, digits = 10),
                ari(predict(f, type = "class"), truth)))
    if (has_dir) {
      # Its default (5 starts) and one start, after a call that loads it.
      invisible(Directional::mixvmf.mle(x[1:500, ], 3, n.start = 1))
      td <- system.time(dd <- Directional::mixvmf.mle(x, 3))[["elapsed"]]
      d <- run_directional(x, 3)
      cat(sprintf("  Directional default %.2f s (loglik %s), n.start = 1 %.2f s; ratios ondrel / Directional default: default %.2f, se = FALSE %.2f; against n.start = 1: %.2f, %.2f\n",
                  td, format(dd$loglik, digits = 10), d$time, t1 / td, t2 / td,
                  t1 / d$time, t2 / d$time))
    } else cat("  Directional not installed: no ratio.\n")
  }
}

if (9 %in% parts) {
  cat("\n== 9. Fits above the true K: default against the best of 100 starts, and the table monotone\n")
  below <- 0
  worst <- 0
  silent <- 0
  nonmono <- 0
  uncert <- 0
  for (s in 1:40) {
    set.seed(500 + s)
    y <- rvm_mix(400, mu = c(0, 2.5), kappa = c(4, 6), pi = c(0.5, 0.5))
    f <- vm_mix(y, K = 2:3, control = list(seed = s))
    l3 <- f$selection$loglik[2]
    b <- vm_mix(y, K = 3, control = list(seed = 1000 + s, starts = 100))
    record(sprintf("above true K %d", s), b)
    gap <- if (is.na(l3)) NA else b$loglik - l3
    if (!is.na(gap) && gap > 1e-6) {
      below <- below + 1
      worst <- max(worst, gap)
    }
    if (!is.na(l3) && l3 < f$selection$loglik[1] - 1e-8) nonmono <- nonmono + 1
    g <- vm_mix(y, K = 3, control = list(seed = s))
    record(sprintf("K = 3 default %d", s), g)
    if (!g$singular && b$loglik - g$loglik > 1e-6 && g$converged && !length(g$notes)) silent <- silent + 1
    if (!g$singular && !g$certified) uncert <- uncert + 1
  }
  cat(sprintf("two-component samples (n = 400), K = 3: the fit within vm_mix(K = 2:3) below the best of 100 starts in %d of 40 (by at most %.3g); K = 3 below K = 2 in %d tables; default K = 3 fits below the best with no note %d, not certified %d\n",
              below, worst, nonmono, silent, uncert))
}

if (4 %in% parts) {
  cat("\n== 4. Log-likelihood non-decreasing in every run above\n")
  cat(sprintf("%d runs, %d monotone\n", length(monotone), sum(unlist(monotone))))
  if (!all(unlist(monotone))) print(names(monotone)[!unlist(monotone)])
}
