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
  e2 <- rel(cbind(sg$n, sg$sum_cos, sg$sum_sin), unname(ref))
  rows_back <- nrow(as.data.frame(sg))
  cat(sprintf(paste0("database path, SQLite, n = %g rows:\n",
                     "  vm_stats(tbl, y) vs in memory: largest relative difference %.2e ",
                     "(goal <= 1e-12) [%.2f s in SQL, %.2f s in memory]\n",
                     "  weighted, by = g (%d groups): %.2e vs tapply; rows back from the ",
                     "engine: %d (one per group) [%.2f s]\n\n"),
              n_sql, e1, t_sql, t_mem, G, e2, rows_back, t_grp))
  DBI::dbDisconnect(con)
  rm(d)
  invisible(gc())
}
