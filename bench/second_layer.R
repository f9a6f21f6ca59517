# Second-layer timings: mixtures, von Mises-Fisher fits, goodness of fit,
# uniformity and group tests, regression, bootstrap scaling and memory, side
# by side with independent peers (circular, Directional, Rfast) or with a
# floor written in plain R, all in one process.
#
# Run from the package root, with the package installed:
#   Rscript bench/second_layer.R [--quick | --full] [--limit=SECONDS] [--rows=REGEX] [--mem=MB]
#     --quick          small sizes only (default; a few minutes)
#     --full           every size of the table (n up to 1e7; long)
#     --limit=SECONDS  time limit per row (default 300 quick, 1800 full)
#     --rows=REGEX     only the rows whose label matches REGEX
#     --mem=MB         memory budget of a row; a size whose peak, projected
#                      from the size before it, is above it is skipped
#                      (default half of MemAvailable)
#
# Each line: what was timed, ondrel's time (median of several runs, fewer for
# slow rows), the peer's or floor's time, and a ratio whose meaning is given
# on the line ("peer/ondrel" > 1 means ondrel is faster). Peak memory is R's
# heap as gc() reports it ("max used", Mb, after gc(reset = TRUE)), above
# what was allocated before the call. It counts garbage R had not collected
# yet, so it depends on how large the heap grew in the rows before; memory
# taken in C++ outside R's heap is not seen by it.
suppressPackageStartupMessages(library(ondrel))

args <- commandArgs(trailingOnly = TRUE)
if (any(args %in% c("-h", "--help"))) {
  cat("usage: Rscript bench/second_layer.R [--quick | --full] [--limit=SECONDS] [--rows=REGEX] [--mem=MB]\n")
  quit(save = "no")
}
full <- "--full" %in% args
opt <- function(name, default) {
  a <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(a)) sub(paste0("^--", name, "="), "", a[length(a)]) else default
}
limit <- as.numeric(opt("limit", if (full) 1800 else 300))
rows_re <- opt("rows", "")
mem_budget <- as.numeric(opt("mem", NA))
has <- function(pkg) requireNamespace(pkg, quietly = TRUE)
has_circ <- has("circular")
has_dir <- has("Directional")
has_rfast <- has("Rfast")

cat(sprintf("ondrel %s, R %s, %s mode, per-row limit %g s, %s\n",
            as.character(utils::packageVersion("ondrel")), getRversion(),
            if (full) "full" else "quick", limit, format(Sys.time(), tz = "UTC", usetz = TRUE)))
cat(sprintf("peers: circular %s, Directional %s, Rfast %s\n\n",
            if (has_circ) as.character(utils::packageVersion("circular")) else "not installed",
            if (has_dir) as.character(utils::packageVersion("Directional")) else "not installed",
            if (has_rfast) as.character(utils::packageVersion("Rfast")) else "not installed"))

# ---- helpers ----------------------------------------------------------------

# Median elapsed seconds of up to `runs` calls of f(); the last value is
# kept. A call under 0.05 s is repeated in a loop and the loop's time divided,
# so that the clock's resolution does not decide the ratio; a slow call
# is run once only (over 5 s).
timed <- function(f, runs = 3L) {
  t0 <- proc.time()[["elapsed"]]
  v <- f()
  first <- proc.time()[["elapsed"]] - t0
  if (first > 5) return(list(time = first, value = v, runs = 1L))
  reps <- if (first < 0.05) min(2000L, ceiling(0.2 / max(first, 1e-5))) else 1L
  t <- if (reps == 1L) first else numeric(0)
  while (length(t) < runs) {
    t0 <- proc.time()[["elapsed"]]
    for (i in seq_len(reps)) v <- f()
    t <- c(t, (proc.time()[["elapsed"]] - t0) / reps)
  }
  list(time = stats::median(t), value = v, runs = length(t))
}

# Memory available to new processes (Mb), from /proc/meminfo where it exists.
mem_avail_mb <- function() {
  m <- tryCatch(readLines("/proc/meminfo"), error = function(e) character())
  a <- grep("^MemAvailable:", m, value = TRUE)
  if (length(a)) as.numeric(gsub("[^0-9]", "", a)) / 1024 else Inf
}
# TRUE (with a printed skip) when a projected peak is above the budget:
# --mem, or half of the memory available.
too_big <- function(what, projected_mb) {
  budget <- if (is.na(mem_budget)) mem_avail_mb() / 2 else mem_budget
  if (is.finite(projected_mb) && projected_mb > budget) {
    skip(what, sprintf("projected peak %.0f Mb is over the budget of %.0f Mb (--mem)",
                       projected_mb, budget))
    return(TRUE)
  }
  FALSE
}

# Peak R heap (Mb) above the heap in use before f() is called.
peak_mb <- function(f) {
  g0 <- gc(reset = TRUE)
  base <- sum(g0[, 2L])
  v <- f()
  g1 <- gc()
  list(peak = sum(g1[, 6L]) - base, value = v)
}

# Asymptotic or bootstrap p-value, read from an htest's method.
gof_kind <- function(h) if (grepl("bootstrap", h$method, ignore.case = TRUE))
  sprintf("bootstrap B=%s", format(h$B)) else "asymptotic"

fmt_t <- function(t) {
  if (is.null(t) || is.na(t)) return("--")
  if (t >= 1) sprintf("%.2f s", t) else if (t >= 1e-3) sprintf("%.2f ms", 1e3 * t)
  else sprintf("%.1f us", 1e6 * t)
}

# One printed line.
line <- function(what, t_ondrel, t_peer = NA, peer = "", ratio = NA,
                 ratio_label = "peer/ondrel", note = "") {
  cat(sprintf("%-46s %11s  %-26s %11s  %s%s\n", what, fmt_t(t_ondrel),
              peer, fmt_t(t_peer),
              if (is.na(ratio)) "" else sprintf("%s = %.2f", ratio_label, ratio),
              if (nzchar(note)) paste0("  [", note, "]") else ""))
}
skip <- function(what, why) cat(sprintf("%-46s SKIPPED: %s\n", what, why))

# One row: body() is run under the time limit; an error is printed and the
# script goes on.
row <- function(label, body) {
  if (nzchar(rows_re) && !grepl(rows_re, label)) return(invisible())
  cat(sprintf("== %s\n", label))
  tryCatch({
    setTimeLimit(elapsed = limit, transient = TRUE)
    on.exit(setTimeLimit(elapsed = Inf), add = TRUE)
    body()
  }, error = function(e) {
    cat(sprintf("   ERROR: %s\n", conditionMessage(e)))
  })
  setTimeLimit(elapsed = Inf)
  invisible(gc(verbose = FALSE))
  cat("\n")
}

# Sizes: the full list, or the quick ones.
sizes <- function(full_sizes, quick_sizes) if (full) full_sizes else quick_sizes
ns <- function(n) format(n, scientific = n >= 1e4, digits = 3)

# Random unit vectors in p dimensions.
unit <- function(p) { v <- stats::rnorm(p); v / sqrt(sum(v^2)) }

# A field of a fit, NA where the fit has no such field.
fld <- function(x, nm) if (is.null(x[[nm]])) NA else x[[nm]][1L]

# An argument of f, if f has it; otherwise it goes into control.
mix_args <- function(f, se) {
  if (is.null(se)) return(list())
  if ("se" %in% names(formals(f))) list(se = se) else list(control = list(se = se))
}

# ---- vmf_mix ------------------------------------------------------------------

vmf_mix_data <- function(n, p, K = 3L) {
  set.seed(1)
  mus <- lapply(seq_len(K), function(k) unit(p))
  nk <- rep(n %/% K, K); nk[K] <- n - sum(nk[-K])
  x <- do.call(rbind, lapply(seq_len(K), function(k) rvmf(nk[k], mus[[k]], 2 * p)))
  x[sample.int(n), , drop = FALSE]
}

vmf_mix_row <- function(se) {
  for (n in sizes(c(1e4, 1e5), 1e4)) {
    x <- vmf_mix_data(n, 300L)
    runs <- if (n >= 1e5) 1L else 3L
    a <- c(list(x, 3L), mix_args(vmf_mix, se))
    o <- timed(function() do.call(vmf_mix, a), runs)
    what <- sprintf("vmf_mix p=300 K=3 n=%s%s", ns(n), if (isFALSE(se)) " se=FALSE" else "")
    note <- sprintf("%d iterations, converged %s", as.integer(fld(o$value, "iterations")),
                    format(fld(o$value, "converged")))
    if (has_dir) {
      pr <- timed(function() Directional::mixvmf.mle(x, 3L), runs)
      line(what, o$time, pr$time, "Directional::mixvmf.mle", pr$time / o$time,
           note = note)
    } else {
      line(what, o$time, note = paste(note, "; Directional not installed"))
    }
  }
}
row("vmf_mix default (10 starts, SEs)", function() vmf_mix_row(NULL))
row("vmf_mix se = FALSE", function() {
  f <- names(formals(vmf_mix))
  ok <- "se" %in% f || tryCatch({
    vmf_mix(vmf_mix_data(60, 3L), 2L, control = list(se = FALSE)); TRUE
  }, error = function(e) FALSE)
  if (!ok) return(skip("vmf_mix se = FALSE", "vmf_mix() takes no se switch"))
  vmf_mix_row(FALSE)
})

# ---- vm_mix at n = 1e6, K = 3 against one EM step in plain R ---------------

# A1 inverse (Best and Fisher 1981 approximation), enough for a floor.
a1inv <- function(r) ifelse(r < 0.53, 2 * r + r^3 + 5 * r^5 / 6,
                     ifelse(r < 0.85, -0.4 + 1.39 * r + 0.43 / (1 - r),
                            1 / (r^3 - 4 * r^2 + 3 * r)))
em_step <- function(y, pi, mu, kappa) {
  K <- length(pi)
  n <- length(y)
  L <- matrix(0, n, K)
  for (k in seq_len(K)) {
    L[, k] <- log(pi[k]) + kappa[k] * cos(y - mu[k]) -
      log(2 * base::pi * besselI(kappa[k], 0, expon.scaled = TRUE)) - kappa[k]
  }
  m <- L[cbind(seq_len(n), max.col(L, ties.method = "first"))]
  Z <- exp(L - m)
  s <- rowSums(Z)
  Z <- Z / s
  nk <- colSums(Z)
  C <- colSums(Z * cos(y))
  S <- colSums(Z * sin(y))
  list(pi = nk / n, mu = atan2(S, C), kappa = a1inv(sqrt(C^2 + S^2) / nk),
       loglik = sum(log(s) + m))
}

row("vm_mix K=3 overlapping (mu 0,2,4; kappa 2)", function() {
  n <- if (full) 1e6 else 1e5
  set.seed(2)
  y <- rvm(n, rep(c(0, 2, 4), length.out = n), 2)
  o <- timed(function() vm_mix(y, 3L), if (full) 1L else 3L)
  fl <- timed(function() em_step(y, rep(1 / 3, 3), c(0.1, 2.1, 3.9), c(1.5, 1.5, 1.5)), 3L)
  line(sprintf("vm_mix n=%s K=3", ns(n)), o$time, fl$time, "one EM step in plain R",
       o$time / fl$time, "ondrel/step",
       sprintf("converged %s, %d iterations", format(fld(o$value, "converged")),
               as.integer(fld(o$value, "iterations"))))
})

# ---- vmf_fit ------------------------------------------------------------------

row("vmf_fit n=1e5, p = 3, 100, 300", function() {
  n <- if (full) 1e5 else 1e4
  for (p in c(3L, 100L, 300L)) {
    set.seed(3)
    x <- rvmf(n, unit(p), 2 * p)
    runs <- if (p >= 100) 3L else 5L
    o <- timed(function() vmf_fit(x), runs)
    cs <- timed(function() colSums(x), runs)
    what <- sprintf("vmf_fit p=%d n=%s", p, ns(n))
    if (has_rfast) {
      pr <- timed(function() Rfast::vmf.mle(x), runs)
      line(what, o$time, pr$time, "Rfast::vmf.mle", pr$time / o$time,
           note = sprintf("colSums %s, ondrel/colSums = %.1f", fmt_t(cs$time),
                          o$time / cs$time))
    } else {
      line(what, o$time, cs$time, "colSums(x)", o$time / cs$time, "ondrel/colSums",
           "Rfast not installed")
    }
  }
})

# ---- vm_gof: time and memory ---------------------------------------------------

row("vm_gof kuiper / watson / ad: time and peak memory", function() {
  last <- list()
  for (n in sizes(c(1e4, 1e5), 1e4)) {
    set.seed(4)
    y <- rvm(n, 1, 3)
    fit <- vm_fit(y)
    data_mb <- as.numeric(utils::object.size(y)) / 2^20
    for (test in c("kuiper", "watson", "ad")) {
      what <- sprintf("vm_gof %s n=%s", test, ns(n))
      if (!is.null(last[[test]]) &&
          too_big(what, last[[test]]$peak * n / last[[test]]$n)) next
      m <- peak_mb(function() timed(function() vm_gof(fit, test), 1L))
      o <- if (m$value$time < 1) timed(function() vm_gof(fit, test), 3L) else m$value
      last[[test]] <- list(peak = m$peak, n = n)
      line(what, o$time,
           note = sprintf("%s, peak %.1f Mb above the data (data %.1f Mb)",
                          gof_kind(o$value), m$peak, data_mb))
    }
  }
})

# ---- uniformity tests ------------------------------------------------------------

row("uniformity_test rao", function() {
  for (n in sizes(c(1e4, 1e5), 1e4)) {
    set.seed(5)
    y <- stats::runif(n, 0, 2 * pi)
    o <- timed(function() uniformity_test(y, "rao"), 3L)
    what <- sprintf("uniformity_test rao n=%s", ns(n))
    if (has_circ) {
      yc <- circular::circular(y)
      pr <- timed(function() circular::rao.spacing.test(yc), 3L)
      line(what, o$time, pr$time, "circular::rao.spacing.test", pr$time / o$time)
    } else line(what, o$time, note = "circular not installed")
  }
})

row("uniformity_test rayleigh / kuiper / watson n=1e4", function() {
  n <- 1e4
  set.seed(6)
  y <- stats::runif(n, 0, 2 * pi)
  yc <- if (has_circ) circular::circular(y)
  peers <- list(rayleigh = "rayleigh.test", kuiper = "kuiper.test",
                watson = "watson.test")
  for (test in names(peers)) {
    o <- timed(function() uniformity_test(y, test), 3L)
    what <- sprintf("uniformity_test %s n=%s", test, ns(n))
    if (has_circ) {
      pf <- getExportedValue("circular", peers[[test]])
      pr <- timed(function() pf(yc), 3L)
      line(what, o$time, pr$time, paste0("circular::", peers[[test]]), pr$time / o$time)
    } else line(what, o$time, note = "circular not installed")
  }
})

# ---- vm_test: LR test of a common mean -------------------------------------------

row("vm_test LR common mean, 3 groups", function() {
  for (n in sizes(c(90, 1e5, 3e5), c(90, 1e5))) {
    set.seed(7)
    g <- rep(1:3, length.out = n)
    y <- rvm(n, c(0, 0.1, 0.2)[g], 2)
    runs <- if (n <= 1000) 10L else 3L
    o <- timed(function() vm_test(y, g, "mean", "lr"), runs)
    what <- sprintf("vm_test lr mean n=%s", ns(n))
    if (has_dir) {
      # lr.aov() takes unit vectors; the conversion from angles is timed.
      pr <- timed(function() Directional::lr.aov(cbind(cos(y), sin(y)), g), runs)
      line(what, o$time, pr$time, "Directional::lr.aov", pr$time / o$time,
           note = sprintf("p-values %.4g / %.4g", o$value$p.value, pr$value$p.value))
    } else line(what, o$time, note = "Directional not installed")
  }
})

# ---- vm_reg(y ~ x) against lm.circular -------------------------------------------

row("vm_reg(y ~ x) vs lm.circular c-l", function() {
  for (n in c(200, 1e4)) {
    set.seed(8)
    x <- stats::rnorm(n)
    y <- (1 + 2 * atan(0.8 * x) + rvm(n, 0, 5)) %% (2 * pi)
    d <- data.frame(y = y, x = x)
    runs <- if (n <= 1000) 10L else 3L
    o <- timed(function() vm_reg(y ~ x, data = d), runs)
    what <- sprintf("vm_reg(y ~ x) n=%s", ns(n))
    if (has_circ) {
      yc <- circular::circular(y)
      pr <- timed(function() circular::lm.circular(y = yc, x = matrix(x), init = 0.5,
                                                   type = "c-l"), runs)
      line(what, o$time, pr$time, "circular::lm.circular c-l", pr$time / o$time)
    } else line(what, o$time, note = "circular not installed")
  }
})

# ---- small-sample fits ---------------------------------------------------------------

row("vm_gof default (U^2) n=100", function() {
  set.seed(9)
  y <- rvm(100, 1, 2)
  o <- timed(function() vm_gof(vm_fit(y)), 10L)
  what <- "vm_gof(vm_fit(y)) n=100"
  if (has_circ) {
    yc <- circular::circular(y)
    pr <- timed(function() circular::watson.test(yc, dist = "vonmises"), 10L)
    line(what, o$time, pr$time, "circular::watson.test vm", pr$time / o$time,
         note = gof_kind(o$value))
  } else line(what, o$time, note = "circular not installed")
})

row("vm_fit + summary n=20", function() {
  set.seed(10)
  y <- rvm(20, 1, 2)
  o <- timed(function() summary(vm_fit(y)), 5L)
  what <- "vm_fit + summary n=20"
  if (has_circ) {
    yc <- circular::circular(y)
    pr <- timed(function() circular::mle.vonmises(yc), 5L)
    line(what, o$time, pr$time, "circular::mle.vonmises", pr$time / o$time)
  } else line(what, o$time, note = "circular not installed")
})

# ---- bootstrap scaling --------------------------------------------------------------

row("confint boot R=299, ncores 1 / 4", function() {
  n <- if (full) 3e5 else 3e4
  set.seed(11)
  y <- rvm(n, 1, 2)
  fit <- vm_fit(y)
  runs <- if (full) 1L else 3L
  t1 <- timed(function() confint(fit, method = "boot", R = 299, ncores = 1), runs)
  t4 <- timed(function() confint(fit, method = "boot", R = 299, ncores = 4), runs)
  line(sprintf("confint boot R=299 n=%s ncores=1", ns(n)), t1$time)
  line(sprintf("confint boot R=299 n=%s ncores=4", ns(n)), t4$time, t1$time,
       "the ncores=1 time", t1$time / t4$time, "scaling")
})

# ---- memory of vm_mix -------------------------------------------------------------------

row("vm_mix K=2 peak memory vs the angles", function() {
  n <- if (full) 1e7 else 1e6
  mk <- function(n) { set.seed(12); rvm(n, rep(c(0, 3), length.out = n), 3) }
  if (full) {
    # A run at a tenth of the size first, to see that the full one fits.
    y <- mk(n / 10)
    m0 <- peak_mb(function() vm_mix(y, 2L))
    rm(y)
    if (too_big(sprintf("vm_mix n=%s K=2", ns(n)), 10 * m0$peak)) return()
  }
  y <- mk(n)
  data_mb <- as.numeric(utils::object.size(y)) / 2^20
  m <- peak_mb(function() timed(function() vm_mix(y, 2L), 1L))
  line(sprintf("vm_mix n=%s K=2", ns(n)), m$value$time,
       ratio = m$peak / data_mb, ratio_label = "peak/angles",
       note = sprintf("peak %.1f Mb above the data, angles %.1f Mb", m$peak, data_mb))
})

# ---- vm_reg with a kappa model at scale ---------------------------------------------------

row("vm_reg(y ~ x, kappa = ~ x) large n", function() {
  n <- if (full) 1e7 else 1e6
  goal <- 30 * n / 1e7
  set.seed(13)
  x <- stats::rnorm(n)
  y <- (1 + 2 * atan(0.8 * x) + rvm(n, 0, exp(1 + 0.5 * x))) %% (2 * pi)
  d <- data.frame(y = y, x = x)
  rm(x, y)
  m <- peak_mb(function() timed(function() vm_reg(y ~ x, kappa = ~ x, data = d), 1L))
  o <- m$value
  line(sprintf("vm_reg(y ~ x, kappa = ~ x) n=%s", ns(n)), o$time, goal,
       sprintf("goal %g s", goal), o$time / goal, "ondrel/goal",
       sprintf("peak %.0f Mb above the data", m$peak))
})

cat("done", format(Sys.time(), tz = "UTC", usetz = TRUE), "\n")
