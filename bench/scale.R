# Data where they live: sums in a database, fits over partitions on a
# cluster. Prints the figures of one run, side by side (timings on a shared
# machine are noisy: the ratios are taken in the same run).
#   Rscript bench/scale.R [n_sql] [n_reg]      (defaults 1e7 and 2e7)
# Parts: "sql" (the database path), "same" (partitioned fits equal the
# in-memory ones), "speed" (vm_reg over local partitions); choose with the
# environment variable PARTS, e.g. PARTS=sql,same.
suppressPackageStartupMessages(library(ondrel))

args <- commandArgs(trailingOnly = TRUE)
n_sql <- if (length(args) >= 1L) as.numeric(args[1]) else 1e7
n_reg <- if (length(args) >= 2L) as.numeric(args[2]) else 2e7
parts <- strsplit(Sys.getenv("PARTS", "sql,same,speed"), ",")[[1]]

cat(sprintf("machine: %d cores, %s\n\n", parallel::detectCores(),
            R.version.string))
rel <- function(a, b) max(abs(a - b) / pmax(abs(b), .Machine$double.xmin))
relc <- rel
elapsed <- function(expr) system.time(expr, gcFirst = TRUE)[["elapsed"]]

# ---- 1. Sums in the database --------------------------------------------------
if ("sql" %in% parts && requireNamespace("RSQLite", quietly = TRUE) &&
    requireNamespace("dbplyr", quietly = TRUE)) {
  set.seed(1)
  G <- 7L
  d <- data.frame(y = rvm(n_sql, 1, 2), w = stats::rexp(n_sql),
                  g = sample.int(G, n_sql, TRUE))
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  RSQLite::initExtension(con)
  DBI::dbWriteTable(con, "angles", d)
  tb <- dplyr::tbl(con, "angles")
  t_sql <- elapsed(st <- vm_stats(tb, y))
  t_mem <- elapsed(sm <- vm_stats(d$y))
  e1 <- rel(unlist(st[c("n", "sum_cos", "sum_sin")]),
            unlist(sm[c("n", "sum_cos", "sum_sin")]))
  # Grouped and weighted, against the in-memory sums group by group (R's
  # sum() accumulates in long double).
  t_grp <- elapsed(sg <- vm_stats(tb, y, weights = w, by = g))
  ref <- cbind(n = tapply(d$w, d$g, sum),
               C = tapply(d$w * cos(d$y), d$g, sum),
               S = tapply(d$w * sin(d$y), d$g, sum))
  e2 <- rel(cbind(sg$n, sg$sum_cos, sg$sum_sin) * sg$scale, unname(ref))
  rows_back <- nrow(as.data.frame(sg))
  cat(sprintf(paste0("database path, SQLite, n = %g rows:\n",
                     "  vm_stats(tbl, y) vs in memory: largest relative difference %.2e ",
                     "(goal <= 1e-12) [%.2f s in SQL, %.2f s in memory]\n",
                     "  weighted, by = g (%d groups): %.2e vs tapply; rows back from the ",
                     "engine: %d (one per group) [%.2f s]\n\n"),
              n_sql, e1, t_sql, t_mem, G, e2, rows_back, t_grp))
  DBI::dbDisconnect(con)
  # DuckDB (where installed) reading a CSV file that it scans itself: the
  # rows never enter R.
  if (requireNamespace("duckdb", quietly = TRUE)) {
    csv <- tempfile(fileext = ".csv")
    utils::write.csv(d, csv, row.names = FALSE)
    dcon <- DBI::dbConnect(duckdb::duckdb())
    DBI::dbExecute(dcon, sprintf("CREATE VIEW angles AS SELECT * FROM read_csv_auto('%s')", csv))
    t_duck <- elapsed(sd <- vm_stats(dplyr::tbl(dcon, "angles"), y, weights = w, by = g))
    # The CSV holds the angles to 15 significant digits: the reference is
    # the in-memory sums of the same rounded numbers.
    d15 <- utils::read.csv(csv)
    ref15 <- cbind(n = tapply(d15$w, d15$g, sum),
                   C = tapply(d15$w * cos(d15$y), d15$g, sum),
                   S = tapply(d15$w * sin(d15$y), d15$g, sum))
    cat(sprintf(paste0("  DuckDB on a %.0f MB CSV file, weighted, by = g: %.2e vs tapply ",
                       "of the same file read into R; rows back %d [%.2f s]\n\n"),
                file.size(csv) / 2^20, rel(cbind(sd$n, sd$sum_cos, sd$sum_sin) * sd$scale, unname(ref15)),
                nrow(as.data.frame(sd)), t_duck))
    DBI::dbDisconnect(dcon, shutdown = TRUE)
    unlink(csv)
  } else {
    cat("  (duckdb not installed: its part is skipped)\n\n")
  }
  rm(d)
  invisible(gc())
}

# ---- 1b. Sums on a PostgreSQL server -------------------------------------------
# A throwaway server (as the tests start it), n_pg rows (default 1e6):
#   PARTS=pg Rscript bench/scale.R 0 0 1e6
if ("pg" %in% parts && requireNamespace("RPostgreSQL", quietly = TRUE) &&
    requireNamespace("dbplyr", quietly = TRUE)) {
  n_pg <- if (length(args) >= 3L) as.numeric(args[3]) else 1e6
  source(file.path("tests", "testthat", "helper-postgres.R"))
  pg <- pg_start()
  if (!length(pg)) {
    cat("  (no PostgreSQL server:", attr(pg, "why"), ")\n\n")
  } else {
    set.seed(3)
    G <- 7L
    d <- data.frame(y = rvm(n_pg, 1, 2), w = stats::rexp(n_pg),
                    g = sample.int(G, n_pg, TRUE))
    DBI::dbWriteTable(pg$con, "angles", d, row.names = FALSE)
    tb <- suppressWarnings(dplyr::tbl(pg$con, "angles"))
    t_pg <- elapsed(st <- vm_stats(tb, y))
    sm <- vm_stats(d$y)
    e1 <- rel(unlist(st[c("n", "sum_cos", "sum_sin")]),
              unlist(sm[c("n", "sum_cos", "sum_sin")]))
    t_grp <- elapsed(sg <- vm_stats(tb, y, weights = w, by = g))
    ref <- cbind(tapply(d$w, d$g, sum), tapply(d$w * cos(d$y), d$g, sum),
                 tapply(d$w * sin(d$y), d$g, sum))
    e2 <- rel(cbind(sg$n, sg$sum_cos, sg$sum_sin) * sg$scale, unname(ref))
    fg <- vm_fit(sg)
    e3 <- max(vapply(seq_len(G), function(k) {
      i <- d$g == k
      rel(coef(fg)[k, ], coef(vm_fit(d$y[i], weights = d$w[i])))
    }, 0))
    cat(sprintf(paste0("database path, PostgreSQL server, n = %g rows:\n",
                       "  vm_stats(tbl, y) vs in memory: largest relative difference %.2e ",
                       "(goal <= 1e-12) [%.2f s]\n",
                       "  weighted, by = g (%d groups): %.2e vs tapply [%.2f s]; ",
                       "grouped fit vs the fits of the subsets in memory: %.2e\n\n"),
                n_pg, e1, t_pg, G, e2, t_grp, e3))
    pg$stop()
    rm(d)
    invisible(gc())
  }
}

# ---- 2. The same answer over 4 partitions ----------------------------------------
# Each fit over 4 local partitions against the in-memory fit of the same
# rows together, with the same (tight) tolerances.
if ("same" %in% parts) {
  set.seed(2)
  n <- 2e5
  d <- data.frame(x1 = stats::rnorm(n), x2 = stats::runif(n))
  d$y <- rvm(n, 0.5 + 2 * atan(0.8 * d$x1 - 0.5 * d$x2), exp(1 + 0.5 * d$x1))
  ctl <- vm_reg_control(tol = 1e-12)
  a <- vm_reg(y ~ x1 + x2, kappa = ~ x1, data = d, control = ctl)
  b <- vm_reg(y ~ x1 + x2, kappa = ~ x1, data = d, control = ctl, ncores = 4)
  y <- c(rvm(1.2e5, 0, 6), rvm(0.8e5, 2.5, 12))
  mctl <- list(tol = 1e-15, par_tol = 1e-12, seed = 1)
  ma <- vm_mix(y, 2, control = mctl)
  mb <- vm_mix(y, 2, control = mctl, ncores = 4)
  x <- rbind(rvmf(1.2e5, c(1, 0, 0, 0, 0), 15),
             rvmf(0.8e5, c(0, 0.6, 0.8, 0, 0), 6))
  va <- vmf_mix(x, 2, control = mctl)
  vb <- vmf_mix(x, 2, control = mctl, ncores = 4)
  cf <- function(f) unlist(coef(f))
  # Relative differences; the coordinates of a mean direction near 0 are
  # compared relative to 1 (the length of the direction).
  relc <- function(a, b) max(abs(a - b) / pmax(abs(b), 1e-300))
  relu <- function(a, b) max(abs(a - b) / pmax(abs(b), 1))
  cat("the same answer over 4 local partitions as in memory (goals 1e-10 and 1e-12):\n")
  tab <- data.frame(
    fit = c("vm_reg(y ~ x1 + x2, kappa = ~ x1), n = 2e5",
            "vm_mix(K = 2), n = 2e5", "vmf_mix(K = 2, p = 5), n = 2e5"),
    coef = c(relc(coef(b), coef(a)), relc(cf(mb), cf(ma)), relu(cf(vb), cf(va))),
    loglik = c(relc(as.numeric(logLik(b)), as.numeric(logLik(a))),
               relc(mb$loglik, ma$loglik), relc(vb$loglik, va$loglik)),
    converged = c(b$converged && a$converged, mb$converged && ma$converged,
                  vb$converged && va$converged))
  tab$coef <- sprintf("%.1e", tab$coef)
  tab$loglik <- sprintf("%.1e", tab$loglik)
  print(tab, row.names = FALSE)
  cat("  (vmf_mix: directions relative to 1, the other coefficients relative to themselves)\n\n")
  rm(d, y, x)
  invisible(gc())
}

# ---- 3. Speed-up over local partitions ---------------------------------------------
# Each configuration runs in a fresh R process (the in-memory fit at 2e7
# rows peaks at about 11 GB, and forked workers of a process that has held
# that much would share the machine with its leftovers); the data are made
# the same way in each, and only the fit is timed.
if ("speed" %in% parts) {
  one_run <- function(how) {
    out <- tempfile(fileext = ".rds")
    code <- sprintf(paste0(
      "suppressPackageStartupMessages(library(ondrel)); set.seed(3); n <- %.0f; ",
      "d <- data.frame(x1 = rnorm(n), x2 = runif(n)); ",
      "d$y <- rvm(n, 0.5 + 2 * atan(0.8 * d$x1 - 0.5 * d$x2), exp(1 + 0.5 * d$x1)); ",
      "f <- y ~ x1 + x2; how <- '%s'; ",
      "if (how == 'socket') { ",
      "  cl <- parallel::makePSOCKcluster(4); cuts <- floor(seq(0, n, length.out = 5)); ",
      "  parallel::clusterApply(cl, lapply(1:4, function(i) d[(cuts[i] + 1):cuts[i + 1], ]), ",
      "    function(part) { assign('shard', part, envir = globalenv()); NULL }); ",
      "  parallel::clusterEvalQ(cl, library(ondrel)); data <- cluster_data(cl, 'shard'); rm(d); invisible(gc()) ",
      "}; ",
      "t <- system.time(fit <- switch(how, one = vm_reg(f, kappa = ~ x1, data = d), ",
      "  socket = vm_reg(f, kappa = ~ x1, data = data), ",
      "  vm_reg(f, kappa = ~ x1, data = d, ncores = as.integer(how))))[['elapsed']]; ",
      "saveRDS(list(t = t, coef = coef(fit), iter = fit$iter, conv = fit$converged), '%s')"),
      n_reg, how, out)
    status <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)))
    if (status != 0 || !file.exists(out)) return(list(t = NA, coef = NA, iter = NA, conv = NA))
    readRDS(out)
  }
  r1 <- one_run("one")
  r4 <- one_run("4")
  r8 <- one_run("8")
  rs <- one_run("socket")
  cat(sprintf(paste0("vm_reg(y ~ x1 + x2, kappa = ~ x1) at n = %g (%s iterations of the polish in memory):\n",
                     "  one process           %6.1f s\n",
                     "  ncores = 4 (forked)   %6.1f s  speed-up %.2fx (goal >= 2.5)\n",
                     "  ncores = 8 (forked)   %6.1f s  speed-up %.2fx (goal >= 4)\n",
                     "  4 socket workers holding the shards %6.1f s  speed-up %.2fx\n",
                     "  largest relative coefficient difference to the one-process fit: %.1e, %.1e, %.1e\n",
                     "  all converged: %s\n"),
              n_reg, format(r1$iter), r1$t, r4$t, r1$t / r4$t, r8$t, r1$t / r8$t,
              rs$t, r1$t / rs$t, relc(r4$coef, r1$coef), relc(r8$coef, r1$coef),
              relc(rs$coef, r1$coef), all(c(r1$conv, r4$conv, r8$conv, rs$conv))))
}
