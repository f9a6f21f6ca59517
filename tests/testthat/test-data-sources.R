# Sums in a database and data in partitions on a cluster. The expected
# values are the same sums taken in R over the whole data (tapply, colSums).

sqlite_table <- function(d, name = "t") {
  skip_if_not_installed("RSQLite")
  skip_if_not_installed("dbplyr")
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  RSQLite::initExtension(con)  # COS, SIN, SQRT, ...
  DBI::dbWriteTable(con, name, d)
  list(con = con, tbl = dplyr::tbl(con, name))
}

set.seed(24)
angles_df <- local({
  n <- 600
  d <- data.frame(y = rnorm(n, 1.3, 0.7), w = rexp(n),
                  g = sample(c("b", "a", "c"), n, TRUE),
                  h = sample(1:2, n, TRUE))
  d$y[c(5, 77)] <- NA
  d
})

test_that("grouped weighted sums in SQL equal tapply over the rows", {
  db <- sqlite_table(angles_df)
  on.exit(DBI::dbDisconnect(db$con))
  d <- angles_df[!is.na(angles_df$y), ]
  key <- list(d$g, d$h)
  by_group <- function(v, f) as.vector(t(tapply(v, key, f)))  # g, then h
  ref <- cbind(by_group(d$w, sum), by_group(d$w * cos(d$y), sum),
               by_group(d$w * sin(d$y), sum), by_group(d$w, length))
  for (st in list(vm_stats(db$tbl, y, weights = w, by = c(g, h)),
                  vm_stats(db$tbl, "y", weights = "w", by = c("g", "h")))) {
    expect_s3_class(st, "vm_stats")
    expect_equal(st$groups, data.frame(g = rep(c("a", "b", "c"), each = 2),
                                       h = rep(1:2, 3)))
    # The weighted sums are kept on the scale of the largest weight.
    expect_equal(cbind(cbind(st$n, st$sum_cos, st$sum_sin) * st$scale, st$nobs),
                 ref, tolerance = 1e-13)
    expect_true(st$weighted)
  }
  # Ungrouped and unweighted, the in-memory statistics; a variable holding
  # the column name works as in dplyr.
  col <- "y"
  expect_equal(unclass(vm_stats(db$tbl, col))[c("n", "sum_cos", "sum_sin")],
               unclass(vm_stats(d$y))[c("n", "sum_cos", "sum_sin")],
               tolerance = 1e-13)
  out <- capture.output(print(vm_stats(db$tbl, y, by = g)))
  expect_match(out[1], "of 3 groups \\(by g\\)")
})

test_that("angle units, zero and rotation are applied to the sums in SQL", {
  deg <- data.frame(y = c(10, 200, 355, 47.5, 91))
  db <- sqlite_table(deg)
  on.exit(DBI::dbDisconnect(db$con))
  cases <- list(list(units = "degrees", zero = 0, rotation = "counter"),
                list(units = "degrees", zero = pi / 2, rotation = "clock"),
                list(units = "hours", zero = -1, rotation = "counter"))
  for (a in cases) {
    r <- a$zero + (if (a$rotation == "clock") -1 else 1) *
      deg$y * switch(a$units, degrees = pi / 180, hours = pi / 12)
    st <- vm_stats(db$tbl, y, units = a$units, zero = a$zero,
                   rotation = a$rotation)
    # The turn by `zero` is applied to the sums: equal to a few units in
    # the last place of the resultant.
    expect_lt(max(abs(c(st$sum_cos - sum(cos(r)), st$sum_sin - sum(sin(r))))),
              4 * .Machine$double.eps * length(r))
  }
  # A sample in degrees in SQL gives the fit of the same angles in R, its
  # frame carried into the fit.
  expect_equal(coef(vm_fit(vm_stats(db$tbl, y, units = "degrees"))),
               coef(vm_fit(deg$y, units = "degrees")), tolerance = 1e-12)
  expect_error(vm_stats(db$tbl, y, units = "grad"), "`units`")
})

test_that("vMF column sums in SQL, grouped, equal those in R", {
  x <- rvmf(300, c(0.6, 0, 0.8), 4)
  d <- data.frame(x, g = rep(c(2, 1), 150), w = runif(300))
  db <- sqlite_table(d)
  on.exit(DBI::dbDisconnect(db$con))
  st <- vmf_stats(db$tbl, c(X1, X2, X3), weights = w, by = g)
  expect_equal(st$groups, data.frame(g = c(1, 2)))
  for (k in 1:2) {
    i <- d$g == k
    expect_equal(st$resultant[k, ], colSums(x[i, ] * d$w[i]),
                 tolerance = 1e-13, ignore_attr = TRUE)
    expect_equal(st$n[k], sum(d$w[i]), tolerance = 1e-14)
  }
  expect_equal(colnames(st$resultant), c("X1", "X2", "X3"))
  one <- vmf_stats(db$tbl, c("X1", "X2", "X3"))
  expect_equal(unname(one$resultant), colSums(x), tolerance = 1e-13)
  expect_equal(coef(vmf_fit(st[2])),
               coef(vmf_fit(x[d$g == 2, ], weights = d$w[d$g == 2])),
               tolerance = 1e-12, ignore_attr = TRUE)
})

test_that("SQL statistics refuse what would give a wrong answer", {
  d <- data.frame(y = c(1, 2, 3), w = c(1, NA, 2), a = c(1, 0, 0),
                  b = c(0, 2, 1))
  db <- sqlite_table(d)
  on.exit(DBI::dbDisconnect(db$con))
  expect_error(vm_stats(db$tbl, z), "no column \"z\"")
  expect_error(vm_stats(db$tbl, y, weights = w), "missing, negative or infinite")
  expect_error(vm_stats(db$tbl, y, by = y), "more than one role")
  expect_error(vm_stats(db$tbl, c(y, w)), "one column")
  expect_error(vmf_stats(db$tbl, c(a, b)), "unit vectors")
  expect_s3_class(vm_fit(vm_stats(db$tbl, y, by = a)), "vm_fit_groups")
})

test_that("statistics of pieces combine into those of the whole", {
  y <- angles_df$y[!is.na(angles_df$y)]
  g <- angles_df$g[!is.na(angles_df$y)]
  i <- seq_along(y) <= 200
  whole <- vm_stats(y)
  for (st in list(c(vm_stats(y[i]), vm_stats(y[!i])),
                  vm_stats(y[i]) + vm_stats(y[!i]))) {
    expect_equal(unclass(st)[c("n", "sum_cos", "sum_sin", "nobs")],
                 unclass(whole)[c("n", "sum_cos", "sum_sin", "nobs")],
                 tolerance = 1e-14)
  }
  # Weighted pieces (each kept on the scale of its largest weight) add as
  # the weighted sums of the whole.
  w <- seq_along(y) / 7
  cw <- c(vm_stats(y[i], weights = w[i]), vm_stats(y[!i], weights = 100 * w[!i]))
  expect_equal(coef(vm_fit(cw)),
               coef(vm_fit(y, weights = c(w[i], 100 * w[!i]))), tolerance = 1e-13)
  expect_equal(cw$n * cw$scale, sum(w[i]) + 100 * sum(w[!i]), tolerance = 1e-14)
  x <- rvmf(50, c(1, 0), 2)
  v <- c(vmf_stats(20, colSums(x[1:20, ])), vmf_stats(30, colSums(x[21:50, ])))
  expect_equal(v$resultant, colSums(x), tolerance = 1e-14)
  expect_equal(v$n, 50)

  # Grouped: a group absent from one piece counts as empty there.
  db1 <- sqlite_table(data.frame(y = y[i], g = g[i]))
  db2 <- sqlite_table(data.frame(y = y[!i & g != "c"], g = g[!i & g != "c"]))
  on.exit({
    DBI::dbDisconnect(db1$con)
    DBI::dbDisconnect(db2$con)
  })
  keep <- i | g != "c"
  st <- vm_stats(db2$tbl, y, by = g) + vm_stats(db1$tbl, y, by = g)
  expect_equal(st$groups$g, c("a", "b", "c"))
  expect_equal(st$sum_sin, as.vector(tapply(sin(y[keep]), g[keep], sum)),
               tolerance = 1e-13)
  expect_equal(st$nobs, unname(as.vector(table(g[keep]))))
  expect_error(st + whole, "Grouped and ungrouped")
  expect_error(whole - whole, "only be added")
  expect_error(c(whole, v), "Only \"vm_stats\"")
})

test_that("map-reduce over local partitions equals the sums over the whole", {
  skip_on_cran()
  set.seed(7)
  d <- data.frame(a = rnorm(301), b = runif(301))
  cd <- local_partitions(d, 2L)
  on.exit(stop_partitions(cd))
  expect_equal(cd$nrows, c(150, 151))
  pass <- function(x, beta) {
    m <- cbind(1, as.matrix(x))
    list(xtx = crossprod(m), s = sum(m %*% beta))
  }
  got <- partition_reduce(cd, pass, c(1, 2, 3))
  m <- cbind(1, as.matrix(d))
  expect_equal(got$xtx, crossprod(m), tolerance = 1e-14)
  expect_equal(got$s, sum(m %*% c(1, 2, 3)), tolerance = 1e-14)
  # Fixed order of the reduction: the same total bit for bit, every time.
  expect_identical(partition_reduce(cd, pass, c(1, 2, 3)), got)

  # The sample across partitions: reproducible, rows of the data, shares
  # in proportion to the partitions.
  set.seed(1)
  s1 <- partition_sample(cd, 40)
  set.seed(1)
  expect_identical(partition_sample(cd, 40), s1)
  expect_equal(nrow(s1), 40)
  expect_equal(sum(as.integer(rownames(s1)) <= 150), 20)
  expect_true(all(s1$a %in% d$a))

  # A worker that fails or is lost stops the caller with a clear error.
  boom <- function(x) if (nrow(x) == 151) stop("disk full") else 1
  expect_error(partition_reduce(cd, boom), "Worker 2 failed .*disk full")
  odd <- function(x) if (nrow(x) == 151) c(1, 2) else 1
  expect_error(partition_reduce(cd, odd), "another shape")
  die <- function(x) if (nrow(x) == 151) tools::pskill(Sys.getpid()) else 1
  expect_error(partition_reduce(cd, die), "lost or failed")
})

# A heteroscedastic regression sample: mean direction and concentration
# depending on covariates, with a factor.
reg_sample <- function(n, seed) {
  set.seed(seed)
  d <- data.frame(x1 = rnorm(n), x2 = runif(n),
                  f = sample(c("a", "b", "c"), n, TRUE), w = rexp(n))
  d$y <- rvm(n, 0.5 + 2 * atan(0.8 * d$x1 - 0.5 * d$x2 + (d$f == "b")),
             exp(1 + 0.5 * d$x1))
  d
}

expect_same_reg <- function(part, whole) {
  expect_equal(coef(part), coef(whole), tolerance = 1e-10)
  expect_equal(as.numeric(logLik(part)), as.numeric(logLik(whole)),
               tolerance = 1e-12)
  expect_equal(vcov(part), vcov(whole), tolerance = 1e-8)
  expect_true(part$converged)
}

test_that("vm_reg over local partitions equals the fit in memory", {
  skip_on_cran()
  d <- reg_sample(3000, 11)
  for (ctl in list(vm_reg_control(tol = 1e-12),
                   vm_reg_control(tol = 1e-12, screen_n = 600L))) {
    whole <- vm_reg(y ~ x1 + x2 + f, kappa = ~ x1, data = d, weights = w,
                    control = ctl)
    part <- vm_reg(y ~ x1 + x2 + f, kappa = ~ x1, data = d, weights = w,
                   control = ctl, ncores = 2L)
    expect_same_reg(part, whole)
  }
  expect_equal(part$partitions, 2L)
  expect_match(part$notes, "in 2 partitions", all = FALSE)
  expect_equal(predict(part, newdata = d[1:5, ], type = "mu"),
               predict(whole, newdata = d[1:5, ], type = "mu"),
               tolerance = 1e-10)
  expect_error(residuals(part), "data in partitions")
  expect_error(confint(part, method = "profile"), "data in partitions")
  expect_error(vm_reg(d$y ~ d$x1, ncores = 2L), "`data`, a data frame")
})

test_that("mixtures over partitions equal the fits in memory", {
  skip_on_cran()
  set.seed(5)
  y <- c(rvm(700, 0, 6), rvm(500, 2.5, 12))
  ctl <- list(tol = 1e-15, par_tol = 1e-12, seed = 1)
  x <- rbind(rvmf(600, c(1, 0, 0), 15), rvmf(400, c(0, 0.6, 0.8), 6))
  cl <- parallel::makePSOCKcluster(2L)
  on.exit(parallel::stopCluster(cl))
  parallel::clusterApply(cl, list(list(y = y[1:600], x = x[1:500, ]),
                                  list(y = y[-(1:600)], x = x[-(1:500), ])),
                         function(d) {
    assign("ys", data.frame(y = d$y), envir = globalenv())
    assign("xs", d$x, envir = globalenv())
    NULL
  })
  fits <- list(list(vm_mix(y, 2L, control = ctl),
                    vm_mix(cluster_data(cl, "ys"), 2L, control = ctl)),
               list(vmf_mix(x, 2L, control = ctl),
                    vmf_mix(cluster_data(cl, "xs"), 2L, control = ctl)))
  for (f in fits) {
    expect_equal(unlist(coef(f[[2]])), unlist(coef(f[[1]])), tolerance = 1e-8)
    expect_equal(f[[2]]$loglik, f[[1]]$loglik, tolerance = 1e-12)
    expect_equal(f[[2]]$se, f[[1]]$se, tolerance = 1e-6)
    expect_true(f[[2]]$converged)
    expect_match(f[[2]]$notes, "drawn across the 2 partitions", all = FALSE)
  }
  expect_error(fitted(fits[[1]][[2]]), "partitions")
})

test_that("cluster_data describes the partitions the workers hold", {
  skip_on_cran()
  cl <- parallel::makePSOCKcluster(2L)
  on.exit(parallel::stopCluster(cl))
  parallel::clusterApply(cl, 1:2, function(i) {
    assign("shard", data.frame(u = seq_len(i * 10)), envir = globalenv())
    NULL
  })
  cd <- cluster_data(cl, "shard")
  expect_equal(cd$nrows, c(10, 20))
  expect_output(print(cd), "30 rows in all")
  expect_equal(partition_reduce(cd, function(x) sum(x$u)), 55 + 210)
  expect_error(cluster_data(cl, "none"), "Worker 1 failed .*none")
  expect_error(cluster_data(list(), "shard"), "`cl` must be a cluster")
  expect_error(cluster_data(cl, 3), "`name`")

  # Shards made on the workers, the first without level "c" of f: the fit
  # equals that of the rows together.
  d <- reg_sample(2000, 12)
  d$f[1:900][d$f[1:900] == "c"] <- "b"
  parallel::clusterApply(cl, list(d[1:900, ], d[901:2000, ]), function(p) {
    assign("shard", p, envir = globalenv())
    NULL
  })
  ctl <- vm_reg_control(tol = 1e-12)
  whole <- vm_reg(y ~ x1 + x2 + f, kappa = ~ x1, data = d, control = ctl)
  expect_same_reg(vm_reg(y ~ x1 + x2 + f, kappa = ~ x1, control = ctl,
                         data = cluster_data(cl, "shard")), whole)

  # A worker failing in the middle of the fit: an error naming it, no fit.
  parallel::clusterEvalQ(cl[2], {
    calls <- 0
    trace("reg_pred", where = asNamespace("ondrel"), print = FALSE,
          tracer = quote({
            calls <<- calls + 1
            if (calls > 1) stop("disk error")
          }))
  })
  expect_error(vm_reg(y ~ x1 + x2 + f, kappa = ~ x1, control = ctl,
                      data = cluster_data(cl, "shard")),
               "Worker 2 failed on its partition of \"shard\": disk error")
})

# ---- Faults on the data paths -------------------------------------------------

# A table of SQLite tables that hold what a numeric column must not, each
# with the error it must give (before, a text value counted as 0).
test_that("values that are not numbers or usable weights are errors naming the column", {
  skip_if_not_installed("RSQLite")
  skip_if_not_installed("dbplyr")
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  on.exit(DBI::dbDisconnect(con))
  RSQLite::initExtension(con)
  set.seed(3)
  base <- data.frame(y = rvm(100, 1, 2), w = rexp(100), g = rep(c("a", "b"), 50))
  cases <- list(
    list(sql = "INSERT INTO t VALUES ('abc', 1, 'a'), ('north', 1, 'b')",
         call = quote(vm_stats(tb, y)), err = "`y`: column \"y\" holds 2 values"),
    list(sql = "INSERT INTO t VALUES ('1.5abc', 1, 'a')",
         call = quote(vm_stats(tb, y, by = g)), err = "`y`: column \"y\" holds 1 value"),
    list(sql = "INSERT INTO t VALUES (1, 'north', 'a')",
         call = quote(vm_stats(tb, y, weights = w)), err = "`weights`: column \"w\" holds 1"),
    list(sql = "UPDATE t SET w = 0",
         call = quote(vm_stats(tb, y, weights = w)), err = "`weights`: .* all zero"),
    list(sql = "UPDATE t SET w = 9e999 WHERE g = 'a'",
         call = quote(vm_stats(tb, y, weights = w)), err = "infinite weights"),
    list(sql = "UPDATE t SET w = 0",
         call = quote(vm_stats(tb, y, weights = w, by = g)), err = "`weights`: .* all zero"))
  for (cs in cases) {
    DBI::dbWriteTable(con, "t", base, overwrite = TRUE)
    DBI::dbExecute(con, cs$sql)
    tb <- dplyr::tbl(con, "t")
    expect_error(eval(cs$call), cs$err)
  }
  # A text column in a role that takes numbers, and a text value among the
  # coordinates of directions.
  DBI::dbWriteTable(con, "s", data.frame(y = c("1", "2", "x"), a = 1, b = 0),
                    overwrite = TRUE)
  expect_error(vm_stats(dplyr::tbl(con, "s"), y), "column \"y\" is not numeric")
  DBI::dbExecute(con, "INSERT INTO s VALUES (1, 'abc', 1)")
  expect_error(vmf_stats(dplyr::tbl(con, "s"), c(a, b)), "`x`: column \"a\" holds 1")
})

test_that("weights beyond the largest double add and fit as in memory", {
  set.seed(4)
  y <- rvm(40, 2, 3)
  w <- runif(40, 0.5, 1) * 1e307
  whole <- vm_fit(y, weights = w)
  # Two pieces whose total weight overflows a double.
  cw <- c(vm_stats(y[1:20], weights = w[1:20]), vm_stats(y[21:40], weights = w[21:40]))
  expect_true(is.finite(cw$n) && cw$n * cw$scale == Inf)
  expect_equal(coef(vm_fit(cw)), coef(whole), tolerance = 1e-13)
  expect_equal(sqrt(diag(vcov(vm_fit(cw)))), sqrt(diag(vcov(whole))), tolerance = 1e-13)
  skip_if_not_installed("RSQLite")
  skip_if_not_installed("dbplyr")
  db <- sqlite_table(data.frame(y = y, w = w, a = cos(y), b = sin(y)))
  on.exit(DBI::dbDisconnect(db$con))
  expect_equal(coef(vm_fit(vm_stats(db$tbl, y, weights = w))), coef(whole),
               tolerance = 1e-13)
  # The statistics of directions carry no scale: an honest error.
  expect_error(vmf_stats(db$tbl, c(a, b), weights = w), "more than the largest double")
})

test_that("grouped keys keep a missing key, the string \"NA\" and odd strings apart", {
  g1 <- c("a\r", "a", NA, "NA", "a|1:b")
  g2 <- c("b", "\rb", "x", "x", "x")
  mk <- function(i) {
    st <- new_vm_stats(rep(1, length(i)), rep(0.5, length(i)), rep(0.1, length(i)),
                       nobs = rep(1, length(i)))
    st$groups <- data.frame(g1 = g1[i], g2 = g2[i])
    st
  }
  st <- c(mk(1:5), mk(c(5, 3, 1)))
  expect_equal(length(st), 5L)
  expect_equal(st$nobs[match(c("a\r", "a|1:b"), st$groups$g1)], c(2, 2))
  expect_equal(st$nobs[is.na(st$groups$g1)], 2)
  expect_equal(st$nobs[st$groups$g1 %in% "NA"], 1)
  s1 <- c(mk(3), mk(4))
  expect_equal(length(s1), 2L)
})

test_that("partitioned fits survive empty partitions, late levels and large partitions", {
  skip_on_cran()
  cl <- parallel::makePSOCKcluster(2L)
  on.exit(parallel::stopCluster(cl))
  put <- function(parts) {
    parallel::clusterApply(cl, parts, function(p) {
      assign("shard", p, envir = globalenv())
      NULL
    })
  }
  d <- reg_sample(400, 21)
  ctl <- vm_reg_control(tol = 1e-12)
  whole <- vm_reg(y ~ x1 + f, kappa = ~ x1, data = d, control = ctl)
  # An empty partition (before: "subscript out of bounds").
  put(list(d[0, ], d))
  expect_same_reg(vm_reg(y ~ x1 + f, kappa = ~ x1, control = ctl,
                         data = cluster_data(cl, "shard")), whole)
  # The first level of a character covariate only in the later partition:
  # the same reference level, the same coefficient names.
  o <- order(d$f == "a")
  put(list(d[o[1:250], ], d[o[251:400], ]))
  expect_false("a" %in% d$f[o[1:250]])
  part <- vm_reg(y ~ x1 + f, kappa = ~ x1, control = ctl,
                 data = cluster_data(cl, "shard"))
  expect_identical(names(coef(part)), names(coef(whole)))
  expect_same_reg(part, whole)
  # Four pieces, each with some of the levels only, "a" in the last two.
  o <- order(factor(d$f, c("c", "b", "a")), d$x1)
  four <- vm_reg(y ~ x1 + f, kappa = ~ x1 + f, data = d[o, ], control = ctl,
                 ncores = 4L)
  whole4 <- vm_reg(y ~ x1 + f, kappa = ~ x1 + f, data = d, control = ctl)
  expect_identical(names(coef(four)), names(coef(whole4)))
  expect_same_reg(four, whole4)
  # vm_gof() of a fit that keeps no observations says so in one sentence.
  expect_error(vm_gof(part), "vm_gof\\(\\) needs the observations; .*partitions")
  # Partitions of more than 2^31 / 20000 rows (before: an integer overflow
  # in the sample of the starts).
  set.seed(8)
  y <- c(rvm(1.1e5, 0, 4), rvm(1.1e5, 2.5, 8))
  mctl <- list(seed = 1, tol = 1e-15, par_tol = 1e-12)
  expect_equal(unlist(coef(vm_mix(y, 2L, control = mctl, ncores = 2L))),
               unlist(coef(vm_mix(y, 2L, control = mctl))), tolerance = 1e-8)
})

# ---- Grouped statistics are a table of groups ---------------------------------

test_that("grouped fits equal the fits of the separate subsets", {
  set.seed(9)
  d <- data.frame(y = rvm(90, 2, 2), w = rexp(90),
                  g = sample(c("a", "b", "NA"), 90, TRUE), h = rep(1:2, 45))
  d$g[1:12] <- NA
  key <- ifelse(is.na(d$g), "<missing>", d$g)
  st <- vm_stats(d$y[d$g %in% "a"])
  # Grouped statistics from the rows: c() of the one-group statistics.
  one <- function(i, wts) {
    s <- vm_stats(d$y[i], weights = if (wts) d$w[i])
    s$groups <- data.frame(g = d$g[i][1L])
    s
  }
  for (wts in c(FALSE, TRUE)) {
    sg <- do.call(c, lapply(split(seq_len(90), key), one, wts = wts))
    expect_equal(length(sg), 4L)
    # Sorted as order() sorts, the missing key last.
    expect_equal(sg$groups$g, c(sort(c("a", "b", "NA")), NA))
    for (bias in c(FALSE, TRUE)) {
      fg <- vm_fit(sg, bias = bias, units = "degrees")
      expect_s3_class(fg, "vm_fit_groups")
      tab <- as.data.frame(fg)
      for (k in 1:4) {
        i <- which(key %in% sg$groups$g[k] | is.na(sg$groups$g[k]) & is.na(d$g))
        f1 <- vm_fit(d$y[i] * 180 / pi, weights = if (wts) d$w[i], bias = bias,
                     units = "degrees")
        expect_equal(unname(coef(fg)[k, ]), unname(coef(f1)), tolerance = 1e-12)
        expect_equal(c(tab$se_mu[k], tab$se_kappa[k]),
                     unname(sqrt(diag(vcov(f1)))), tolerance = 1e-12)
        expect_equal(c(tab$mu_low[k], tab$mu_high[k], tab$kappa_low[k],
                       tab$kappa_high[k]),
                     as.vector(t(confint(f1, method = "wald"))), tolerance = 1e-12)
        expect_equal(fg$loglik[k], as.numeric(logLik(f1)), tolerance = 1e-12)
      }
    }
  }
  # Groups selected by position, by key, and the missing key apart from "NA".
  expect_equal(sg["NA"]$nobs, sum(d$g %in% "NA"))
  expect_equal(sg[NA_character_]$nobs, 12)
  expect_equal(length(sg[c("a", "b")]), 2L)
  expect_equal(sg[2:3]$groups$g, sg$groups$g[2:3])
  expect_error(sg["zz"], "No group has the key \"zz\"")
  expect_error(sg[7], "4 groups")
  expect_s3_class(vm_fit(sg["a"]), "vm_fit")
  out <- capture.output(print(vm_fit(sg)))
  expect_match(out[1], "fits of 4 groups \\(by g\\)")
  expect_true(any(grepl("<NA>", out)))
  expect_error(vm_fit(sg, kappa = 1), "held fixed")
  skip_if_not_installed("generics")
  td <- generics::tidy(vm_fit(sg), conf.int = TRUE)
  expect_equal(names(td), c("g", "term", "estimate", "std.error", "conf.low",
                            "conf.high"))
  expect_equal(nrow(td), 8L)
  expect_equal(nrow(generics::glance(vm_fit(sg))), 4L)
})

test_that("grouped vMF fits equal the fits of the separate subsets", {
  set.seed(10)
  x <- rbind(rvmf(40, c(1, 0, 0), 5), rvmf(30, c(0, 0.6, 0.8), 20), rvmf(2, c(0, 1, 0), 1))
  g <- rep(c(2, 1, 3), c(40, 30, 2))
  sg <- do.call(c, lapply(split(seq_len(72), g), function(i) {
    s <- vmf_stats(length(i), colSums(x[i, , drop = FALSE]))
    s$groups <- data.frame(g = g[i][1L])
    s$resultant <- rbind(s$resultant)
    s$nobs <- length(i)
    s
  }))
  fg <- vmf_fit(sg)
  expect_s3_class(fg, "vmf_fit_groups")
  for (k in 1:3) {
    f1 <- vmf_fit(x[g == k, , drop = FALSE])
    expect_equal(unname(coef(fg)[k, ]), unname(coef(f1)), tolerance = 1e-12)
    expect_equal(fg$se_kappa[k], sqrt(f1$var_kappa), tolerance = 1e-12)
  }
  expect_equal(nrow(as.data.frame(fg)), 3L)
})

test_that("statistics of cluster partitions equal those in memory, and fit", {
  skip_on_cran()
  cl <- parallel::makePSOCKcluster(2L)
  on.exit(parallel::stopCluster(cl))
  set.seed(12)
  d <- data.frame(y = rvm(300, 20, 3) * 180 / pi, w = rexp(300),
                  g = sample(c("p", "q"), 300, TRUE))
  d$y[4] <- NA
  d$w[9] <- NA
  x <- rvmf(300, c(0, 0.6, 0.8), 4)
  parts <- split(seq_len(300), rep(1:2, c(120, 180)))
  parallel::clusterApply(cl, parts, function(i, d, u) {
    assign("shard", d[i, ], envir = globalenv())
    assign("angles", d$y[i], envir = globalenv())
    assign("dirs", u[i, ], envir = globalenv())
    NULL
  }, d = d, u = x)
  cd <- cluster_data(cl, "shard")
  sg <- vm_stats(cd, y, weights = w, by = g, units = "degrees")
  fg <- vm_fit(sg, units = "degrees")
  for (k in 1:2) {
    i <- d$g == c("p", "q")[k]
    expect_equal(unname(coef(fg)[k, ]),
                 unname(coef(vm_fit(d$y[i], weights = d$w[i], units = "degrees"))),
                 tolerance = 1e-12)
  }
  expect_equal(coef(vm_fit(cluster_data(cl, "angles"), units = "degrees")),
               coef(vm_fit(d$y, units = "degrees")), tolerance = 1e-12)
  expect_equal(coef(vmf_fit(cluster_data(cl, "dirs"))), coef(vmf_fit(x)),
               tolerance = 1e-12)
  expect_error(vmf_stats(cd, c(y, w), by = g), "Worker 1 failed .*unit vectors")
  expect_error(vm_fit(cd), "vm_stats\\(data, column\\)")
  expect_error(vm_stats(cd, zz), "no column \"zz\"")
  expect_error(vm_stats(cd, g), "`y`: column \"g\" is a character vector, not numeric")
})

# ---- A database server beside the embedded engine -----------------------------

test_that("the SQL path on a PostgreSQL server gives the statistics in memory", {
  pg <- local_postgres()
  on.exit(pg$stop())
  set.seed(13)
  n <- 5000
  d <- data.frame(y = rvm(n, 2, 1.5) * 180 / pi, w = rexp(n) * 1e306,
                  g = sample(c("a", "b", "NA"), n, TRUE), a = 0, b = 0)
  d$g[1:40] <- NA
  d$y[7] <- NA
  d$a <- cos(d$y * pi / 180)
  d$b <- sin(d$y * pi / 180)
  DBI::dbWriteTable(pg$con, "angles", d, row.names = FALSE)
  tb <- suppressWarnings(dplyr::tbl(pg$con, "angles"))
  ok <- !is.na(d$y)
  # The total weight exceeds the largest double: PostgreSQL would stop on
  # the overflow of its sum.
  expect_equal(sum(d$w[ok]), Inf)
  sg <- vm_stats(tb, y, weights = w, by = g, units = "degrees")
  expect_equal(sg$groups$g, c(sort(c("a", "b", "NA")), NA))
  fg <- vm_fit(sg, units = "degrees")
  for (k in 1:4) {
    i <- ok & (d$g %in% sg$groups$g[k] | is.na(sg$groups$g[k]) & is.na(d$g))
    expect_equal(sg$nobs[k], sum(i))
    f1 <- vm_fit(d$y[i], weights = d$w[i], units = "degrees")
    expect_equal(unname(coef(fg)[k, ]), unname(coef(f1)), tolerance = 1e-12)
    expect_equal(sg$sum_sin[k] * sg$scale, sum(d$w[i] * sin(d$y[i] * pi / 180)),
                 tolerance = 1e-12)
  }
  one <- vm_stats(tb, y)
  expect_equal(c(one$n, one$sum_cos, one$sum_sin),
               c(sum(ok), sum(cos(d$y[ok])), sum(sin(d$y[ok]))), tolerance = 1e-12)
  v <- vmf_stats(tb, c(a, b), by = g)
  expect_equal(unname(v["a"]$resultant[1, ]),
               unname(colSums(cbind(d$a, d$b)[ok & d$g %in% "a", ])), tolerance = 1e-12)
  # A text column where numbers belong, and what the engine refuses.
  expect_error(vm_stats(tb, g), "`y`: column \"g\" is not numeric")
  expect_error(vm_stats(tb, y, weights = g), "`weights`: column \"g\" is not numeric")
  DBI::dbExecute(pg$con, "UPDATE angles SET w = 0")
  expect_error(vm_stats(tb, y, weights = w), "all zero")
})
