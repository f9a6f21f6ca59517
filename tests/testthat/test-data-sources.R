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
    expect_equal(cbind(st$n, st$sum_cos, st$sum_sin, st$nobs), ref,
                 tolerance = 1e-13)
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
  # A radian sample in SQL gives the fit of the same angles in R.
  expect_equal(coef(vm_fit(vm_stats(db$tbl, y, units = "degrees"))),
               coef(vm_fit(deg$y * pi / 180)), tolerance = 1e-12)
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
  expect_error(vm_stats(db$tbl, y, weights = w), "missing or negative")
  expect_error(vm_stats(db$tbl, y, by = y), "more than one role")
  expect_error(vm_stats(db$tbl, c(y, w)), "one column")
  expect_error(vmf_stats(db$tbl, c(a, b)), "unit vectors")
  expect_error(vm_fit(vm_stats(db$tbl, y, by = a)), "of 2 groups")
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
