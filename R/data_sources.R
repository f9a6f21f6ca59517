# Data that live elsewhere: tables of a SQL engine (through DBI/dbplyr) and
# partitions held by the workers of a parallel cluster.
#
# A von Mises or von Mises-Fisher sample enters a fit through additive
# quantities: the sufficient statistics (n, sum w cos y, sum w sin y, or the
# column sums of the unit rows), and for the models fitted by iteration the
# score, the information, the log-likelihood or EM's weighted sums at the
# current parameters. Additive quantities of separate pieces of the data add
# up to those of the whole, so each piece is reduced where it lives and only
# a few numbers per piece travel.

# ---- Generics ----------------------------------------------------------------

vm_stats <- function(n, ...) UseMethod("vm_stats")
vmf_stats <- function(n, ...) UseMethod("vmf_stats")

# ---- Columns named as in dplyr -------------------------------------------------

# The column names that the unevaluated argument `expr` designates: a bare
# name (of a column of the table, or else of a variable holding names), a
# string, or c() of these. NULL stays NULL.
column_names <- function(expr, env, cols, arg) {
  if (is.null(expr)) return(NULL)
  if (is.symbol(expr) && (as.character(expr) %in% cols ||
                          !exists(as.character(expr), envir = env))) {
    return(as.character(expr))
  }
  if (is.call(expr) && identical(expr[[1L]], as.name("c"))) {
    return(unlist(lapply(as.list(expr)[-1L], column_names, env = env,
                         cols = cols, arg = arg)))
  }
  v <- eval(expr, env)
  if (is.null(v)) return(NULL)
  if (!is.character(v) || !length(v) || anyNA(v)) {
    stop(sprintf("`%s` must name columns of the table, as names or strings.",
                 arg), call. = FALSE)
  }
  v
}

# The columns checked against the table: each must exist, and the roles must
# not overlap.
check_columns <- function(roles, cols) {
  all_named <- unlist(roles, use.names = FALSE)
  for (arg in names(roles)) {
    miss <- setdiff(roles[[arg]], cols)
    if (length(miss)) {
      stop(sprintf("`%s`: the table has no column %s.", arg,
                   paste0("\"", miss, "\"", collapse = ", ")), call. = FALSE)
    }
  }
  if (anyDuplicated(all_named)) {
    stop(sprintf("Column \"%s\" is named in more than one role.",
                 all_named[anyDuplicated(all_named)]), call. = FALSE)
  }
}

need_dbplyr <- function() {
  for (pkg in c("dplyr", "dbplyr")) {
    if (!requireNamespace(pkg, quietly = TRUE)) {
      stop(sprintf("Package \"%s\" is needed for sums in a database.", pkg),
           call. = FALSE)
    }
  }
}

# Sums computed by the engine: the rows whose columns `keep` are all
# non-missing, grouped by `by`, reduced to the named aggregate expressions
# `sums` (R calls that dbplyr translates to SQL). Only one row per group
# comes back, sorted by the group columns.
engine_sums <- function(tbl, sums, keep, by) {
  need_dbplyr()
  cond <- Reduce(function(a, b) call("&", a, b),
                 lapply(keep, function(v) call("!", call("is.na", as.name(v)))))
  tbl <- dplyr::filter(tbl, !!cond)
  if (length(by)) tbl <- dplyr::group_by(tbl, !!!lapply(by, as.name))
  out <- as.data.frame(dplyr::collect(dplyr::summarise(tbl, !!!sums)))
  if (length(by) && nrow(out) > 1L) {
    out <- out[do.call(order, unname(out[by])), , drop = FALSE]
  }
  rownames(out) <- NULL
  out
}

# A constant in full precision (dbplyr would write 15 digits).
sql_number <- function(v) dbplyr::sql(sprintf("%.17g", v))

# SUM(...) with missing values skipped, as every SQL engine does; counts are
# sums of 1.0 so that they come back as doubles from every engine.
sql_sum <- function(e) call("sum", e, na.rm = TRUE)
sql_weighted <- function(w, e) if (is.null(w)) e else call("*", as.name(w), e)

# The weight part of the aggregates: the count, the total weight and the
# number of unusable weights.
weight_sums <- function(w) {
  one <- sql_sum(1)
  if (is.null(w)) return(list(nobs = one, n = one))
  wn <- as.name(w)
  list(nobs = one, n = sql_sum(wn),
       bad = sql_sum(call("ifelse", call("|", call("is.na", wn),
                                         call("<", wn, 0)), 1, 0)))
}

check_engine_weights <- function(out, w) {
  if (!is.null(w) && any(out$bad > 0)) {
    stop(sprintf("`weights`: column \"%s\" holds missing or negative weights.",
                 w), call. = FALSE)
  }
  if (!nrow(out) || anyNA(out$n) || any(out$nobs == 0)) {
    stop("The table holds no rows with non-missing data.", call. = FALSE)
  }
}

group_frame <- function(out, by) {
  if (!length(by)) return(NULL)
  g <- out[by]
  rownames(g) <- NULL
  g
}

# ---- von Mises sums in the engine ----------------------------------------------

# The columns named by a lazy-table method's arguments (unevaluated): the
# data columns of argument `arg`, the weights and the groups.
lazy_columns <- function(what, weights, by, env, cols, arg) {
  list(what = column_names(what, env, cols, arg),
       w = column_names(weights, env, cols, "weights"),
       by = column_names(by, env, cols, "by"))
}

vm_stats.tbl_lazy <- function(n, y, weights = NULL, by = NULL, units = NULL,
                              zero = NULL, rotation = NULL, template = NULL,
                              ...) {
  if (...length()) stop("`...` must be empty.", call. = FALSE)
  cols <- colnames(n)
  a <- lazy_columns(substitute(y), substitute(weights), substitute(by),
                    parent.frame(), cols, "y")
  y <- a$what
  w <- a$w
  by <- a$by
  if (length(y) != 1L) stop("`y` must name one column.", call. = FALSE)
  if (length(w) > 1L) stop("`weights` must name one column.", call. = FALSE)
  check_columns(list(y = y, weights = w, by = by), cols)
  frame <- angle_frame(list(), units = units, zero = zero, rotation = rotation,
                       template = template)
  # The angle in radians is zero + s * c * y: the engine takes the sums of
  # cos(c y) and sin(c y), and the sign s and the turn by zero are applied
  # to the sums here.
  c_scale <- angle_scale(frame$units)
  ang <- if (c_scale == 1) as.name(y) else call("*", as.name(y), sql_number(c_scale))
  sums <- c(weight_sums(w),
            list(sum_cos = sql_sum(sql_weighted(w, call("cos", ang))),
                 sum_sin = sql_sum(sql_weighted(w, call("sin", ang)))))
  out <- engine_sums(n, sums, y, by)
  check_engine_weights(out, w)
  s <- if (identical(frame$rotation, "clock")) -1 else 1
  C <- out$sum_cos
  S <- s * out$sum_sin
  if (frame$zero != 0) {
    cz <- cos(frame$zero)
    sz <- sin(frame$zero)
    tmp <- C * cz - S * sz
    S <- C * sz + S * cz
    C <- tmp
  }
  st <- new_vm_stats(as.double(out$n), as.double(C), as.double(S),
                     nobs = as.double(out$nobs), weighted = !is.null(w))
  st$groups <- group_frame(out, by)
  # The frame of the angles goes with the sums into vm_fit().
  st$frame <- frame
  st
}

# ---- von Mises-Fisher sums in the engine ---------------------------------------

vmf_stats.tbl_lazy <- function(n, x, weights = NULL, by = NULL, ...) {
  if (...length()) stop("`...` must be empty.", call. = FALSE)
  cols <- colnames(n)
  a <- lazy_columns(substitute(x), substitute(weights), substitute(by),
                    parent.frame(), cols, "x")
  x <- a$what
  w <- a$w
  by <- a$by
  if (length(x) < 2L) {
    stop("`x` must name at least 2 columns (the coordinates).", call. = FALSE)
  }
  if (length(w) > 1L) stop("`weights` must name one column.", call. = FALSE)
  check_columns(list(x = x, weights = w, by = by), cols)
  # The rows must be unit vectors: the engine returns the largest departure
  # of a squared row length from 1 along with the sums.
  sq <- Reduce(function(a, b) call("+", a, b),
               lapply(x, function(v) call("*", as.name(v), as.name(v))))
  comp <- setNames(lapply(x, function(v) sql_sum(sql_weighted(w, as.name(v)))),
                   paste0("r_", seq_along(x)))
  sums <- c(weight_sums(w), comp,
            list(unit_dev = call("max", call("abs", call("-", sq, 1)),
                                 na.rm = TRUE)))
  out <- engine_sums(n, sums, x, by)
  check_engine_weights(out, w)
  if (any(out$unit_dev > 2 * vmf_unit_tol)) {
    stop(sprintf(paste0("`x` must hold unit vectors in its rows, but a row ",
                        "has squared length 1 %s %s."),
                 "+/-", format(max(out$unit_dev), digits = 7L)), call. = FALSE)
  }
  r <- as.matrix(out[paste0("r_", seq_along(x))])
  storage.mode(r) <- "double"
  dimnames(r) <- list(NULL, x)
  if (!length(by)) return(vmf_stats(as.double(out$n), r[1L, ]))
  new_vmf_stats_groups(as.double(out$n), r, group_frame(out, by),
                       nobs = as.double(out$nobs))
}

new_vmf_stats_groups <- function(n, resultant, groups, nobs = n) {
  structure(list(n = n, resultant = resultant, nobs = nobs, groups = groups),
            class = "vmf_stats")
}

# ---- Grouped statistics ---------------------------------------------------------

is_grouped_stats <- function(x) !is.null(x$groups)

# A fit needs the statistics of one sample: grouped statistics pass if
# they hold a single group, whose resultant becomes a (named) vector.
single_sample_stats <- function(x, arg) {
  if (!is_grouped_stats(x)) return(x)
  if (nrow(x$groups) != 1L) {
    stop(sprintf(paste0("`%s` holds the statistics of %d groups; fit one ",
                        "group at a time, e.g. `%s[1]`."),
                 arg, nrow(x$groups), arg), call. = FALSE)
  }
  if (is.matrix(x$resultant)) x$resultant <- x$resultant[1L, ]
  x
}

# One row per group: the group columns and the statistics.
as.data.frame.vm_stats <- function(x, row.names = NULL, optional = FALSE, ...) {
  d <- data.frame(n = x$n, sum_cos = x$sum_cos, sum_sin = x$sum_sin,
                  nobs = x$nobs)
  if (is_grouped_stats(x)) d <- cbind(x$groups, d)
  d
}

as.data.frame.vmf_stats <- function(x, row.names = NULL, optional = FALSE, ...) {
  r <- if (is.matrix(x$resultant)) x$resultant else t(x$resultant)
  if (is.null(colnames(r))) colnames(r) <- paste0("r", seq_len(ncol(r)))
  d <- cbind(data.frame(n = x$n), as.data.frame(r))
  if (is_grouped_stats(x)) d <- cbind(x$groups, d)
  d
}

# The statistics of the groups selected by `i` (row numbers or a logical
# vector over the groups), still grouped; a fit takes a single group.
# Names select the elements of the list, as for any list.
`[.vm_stats` <- function(x, i) {
  if (is.character(i)) return(unclass(x)[i])
  k <- group_rows(x, i)
  st <- new_vm_stats(x$n[k], x$sum_cos[k], x$sum_sin[k], nobs = x$nobs[k],
                     weighted = x$weighted, scale = x$scale)
  st$groups <- x$groups[k, , drop = FALSE]
  rownames(st$groups) <- NULL
  st$frame <- x$frame
  st
}

`[.vmf_stats` <- function(x, i) {
  if (is.character(i)) return(unclass(x)[i])
  k <- group_rows(x, i)
  g <- x$groups[k, , drop = FALSE]
  rownames(g) <- NULL
  new_vmf_stats_groups(x$n[k], x$resultant[k, , drop = FALSE], g,
                       nobs = x$nobs[k])
}

group_rows <- function(x, i) {
  if (!is_grouped_stats(x)) {
    stop("Only grouped statistics have groups to select.", call. = FALSE)
  }
  k <- seq_len(nrow(x$groups))[i]
  if (!length(k) || anyNA(k)) stop("No such group.", call. = FALSE)
  k
}

# One string per row of a data frame of group values, equal for equal rows.
group_keys <- function(groups) {
  parts <- lapply(groups, function(v) {
    if (is.double(v)) sprintf("%.17g", v) else as.character(v)
  })
  do.call(paste, c(unname(parts), sep = "\r"))
}

# Grouped statistics print as a table, one row per group.
print_grouped_stats <- function(x, digits = getOption("digits")) {
  kind <- if (inherits(x, "vmf_stats")) "von Mises-Fisher" else "von Mises"
  g <- nrow(x$groups)
  cat(sprintf("%s sufficient statistics of %d group%s (by %s)\n", kind, g,
              if (g == 1L) "" else "s", paste(names(x$groups), collapse = ", ")))
  d <- as.data.frame(x)
  if (inherits(x, "vmf_stats")) {
    r <- x$resultant
    d <- cbind(x$groups, data.frame(n = x$n, p = ncol(r),
                                    rbar = sqrt(rowSums(r * r)) / x$n))
  }
  print(format(d, digits = digits), row.names = FALSE)
  invisible(x)
}

# ---- Combining the statistics of separate pieces ---------------------------------

# Statistics of disjoint pieces of one sample add up to those of the whole.
# Grouped statistics add group by group (a group missing from a piece counts
# as empty there); the groups come out sorted.
combine_stats <- function(parts, kind) {
  cls <- paste0(kind, "_stats")
  for (p in parts) {
    if (!inherits(p, cls)) {
      stop(sprintf("Only \"%s\" objects can be combined with one another, not %s.",
                   cls, type_label(p)), call. = FALSE)
    }
  }
  grouped <- vapply(parts, is_grouped_stats, logical(1L))
  if (any(grouped) && !all(grouped)) {
    stop("Grouped and ungrouped statistics cannot be combined.", call. = FALSE)
  }
  if (kind == "vmf") {
    p <- vapply(parts, function(s) NCOL(rbind(s$resultant)), integer(1L))
    if (any(p != p[1L])) {
      stop("Statistics of different dimensions cannot be combined.",
           call. = FALSE)
    }
  }
  fields <- if (kind == "vm") c("n", "sum_cos", "sum_sin", "nobs")
            else c("n", "resultant", "nobs")
  weighted <- any(vapply(parts, function(s) isTRUE(s$weighted), logical(1L)))
  if (!all(grouped)) {
    tot <- lapply(setNames(fields, fields), function(f) {
      Reduce(`+`, lapply(parts, function(s) stats_field(s, f)))
    })
    if (kind == "vm") {
      return(new_vm_stats(tot$n, tot$sum_cos, tot$sum_sin, nobs = tot$nobs,
                          weighted = weighted))
    }
    st <- vmf_stats(tot$n, tot$resultant)
    if (any(vapply(parts, function(s) !is.null(s$nobs), logical(1L)))) {
      st$nobs <- tot$nobs
    }
    return(st)
  }
  by <- names(parts[[1L]]$groups)
  for (s in parts) {
    if (!identical(names(s$groups), by)) {
      stop("Grouped statistics must be grouped by the same columns.",
           call. = FALSE)
    }
  }
  groups <- do.call(rbind, lapply(parts, `[[`, "groups"))
  keys <- group_keys(groups)
  first <- !duplicated(keys)
  ug <- groups[first, , drop = FALSE]
  ord <- do.call(order, unname(ug))
  ug <- ug[ord, , drop = FALSE]
  rownames(ug) <- NULL
  k <- match(keys, keys[first][ord])
  add <- function(f) {
    v <- do.call(rbind, lapply(parts, function(s) {
      x <- stats_field(s, f)
      if (is.matrix(x)) x else cbind(x)
    }))
    # rowsum() adds in the order of the rows: piece by piece, as given.
    out <- rowsum(v, k, reorder = TRUE)
    if (ncol(out) == 1L) as.vector(out) else {
      dimnames(out) <- list(NULL, colnames(parts[[1L]][[f]]))
      out
    }
  }
  if (kind == "vm") {
    st <- new_vm_stats(add("n"), add("sum_cos"), add("sum_sin"),
                       nobs = add("nobs"), weighted = weighted)
    st$groups <- ug
    return(st)
  }
  new_vmf_stats_groups(add("n"), add("resultant"), ug, nobs = add("nobs"))
}

# A field of a statistics object; without a count of observations, n.
# The sums are those of the data: weighted statistics keep theirs divided by
# `scale` (new_vm_stats()), which is multiplied back here, so that pieces
# on different scales add.
stats_field <- function(s, f) {
  v <- s[[f]]
  if (f == "nobs") return(if (is.null(v)) s$n else v)
  if (is.null(s$scale)) v else v * s$scale
}

c.vm_stats <- function(...) {
  with_shared_frame(combine_stats(list(...), "vm"), list(...))
}
c.vmf_stats <- function(...) combine_stats(list(...), "vmf")

Ops.vm_stats <- function(e1, e2) {
  with_shared_frame(stats_plus(.Generic, e1, e2, "vm"),
                    list(e1, if (!missing(e2)) e2))
}
Ops.vmf_stats <- function(e1, e2) stats_plus(.Generic, e1, e2, "vmf")

stats_plus <- function(op, e1, e2, kind) {
  if (op != "+" || missing(e2)) {
    stop(sprintf("Statistics objects can only be added with `+`, not `%s`.",
                 op), call. = FALSE)
  }
  combine_stats(list(e1, e2), kind)
}

# ---- Partitions on a cluster -----------------------------------------------------

# Data held by the workers of a parallel cluster: each worker has, in its
# global environment, a data frame or matrix under the name `name`, its
# partition of the rows. Nothing of the data travels to make the object:
# the workers report the size and the columns of their partitions.
cluster_data <- function(cl, name) {
  if (!inherits(cl, "cluster")) {
    stop(sprintf("`cl` must be a cluster made by package parallel, not %s.",
                 type_label(cl)), call. = FALSE)
  }
  if (!is.character(name) || length(name) != 1L || is.na(name) ||
      !nzchar(name)) {
    stop("`name` must be a single string, the name of the data on the workers.",
         call. = FALSE)
  }
  new_cluster_data(cl, name, owned = FALSE)
}

new_cluster_data <- function(cl, name, owned) {
  shape <- partition_call(list(cl = cl, name = name, label = name),
                          "partition_shape")
  cols <- shape[[1L]]$cols
  for (i in seq_along(shape)) {
    if (!identical(shape[[i]]$cols, cols) ||
        !identical(shape[[i]]$kind, shape[[1L]]$kind)) {
      stop(sprintf(paste0("The partitions \"%s\" of workers 1 and %d differ in ",
                          "their columns or their type."), name, i),
           call. = FALSE)
    }
  }
  structure(list(cl = cl, name = name, label = name,
                 nrows = vapply(shape, `[[`, double(1L), "nrow"),
                 cols = cols, kind = shape[[1L]]$kind, owned = owned),
            class = "cluster_data")
}

# Run on a worker: the size, the columns and the type of its partition.
partition_shape <- function(x) {
  if (!is.data.frame(x) && !is.matrix(x) && !(is.atomic(x) && is.null(dim(x)))) {
    stop(sprintf("the data is %s, not a data frame, matrix or vector",
                 type_label(x)))
  }
  list(nrow = as.double(NROW(x)), cols = colnames(x),
       kind = if (is.data.frame(x)) "data.frame"
              else if (is.matrix(x)) "matrix" else "vector")
}

print.cluster_data <- function(x, ...) {
  cat(sprintf("Data \"%s\" in %d partitions on a cluster of %d workers\n",
              x$label, length(x$nrows), length(x$cl)))
  cat(sprintf("  %s rows in all (%s per partition), %s\n",
              format(sum(x$nrows), big.mark = ","),
              paste(format(range(x$nrows), big.mark = ","), collapse = " to "),
              if (x$kind == "vector") "a vector"
              else sprintf("a %s with %d columns", x$kind, length(x$cols))))
  invisible(x)
}

# The function that a worker is sent to run the package's function named
# `fname`: a small closure of the global environment, not compiled, so
# that the message of each call stays short (a message longer than a few
# kilobytes over a socket with Nagle's algorithm waits for the delayed
# acknowledgement, about 40 ms). `indexed` gives the form of
# parallel::clusterApply(), whose element comes first.
worker_entry <- function(indexed = FALSE) {
  pkg <- environmentName(environment(worker_entry))
  args <- if (indexed) alist(i = , fname = , ... = ) else alist(fname = , ... = )
  body <- if (indexed) bquote(asNamespace(.(pkg))[[fname]](i, ...))
          else bquote(asNamespace(.(pkg))[[fname]](...))
  eval(call("function", as.pairlist(args), body), globalenv())
}

# Run `fun(part, ...)` on every partition and return the list of results in
# the order of the workers. A worker whose call fails, or that is lost,
# stops the caller with a message naming it: no partial result is used.
partition_call <- function(data, fun, ...) {
  res <- tryCatch(
    parallel::clusterCall(data$cl, worker_entry(), "partition_run", data$name,
                          fun, list(...)),
    error = function(e) {
      stop(sprintf(paste0("A worker of the cluster holding \"%s\" was lost or ",
                          "failed (%s); no result is returned."),
                   data$label, conditionMessage(e)), call. = FALSE)
    })
  for (i in seq_along(res)) {
    r <- res[[i]]
    if (!is.list(r) || !identical(r$ok, TRUE)) {
      msg <- if (is.list(r) && is.character(r$message)) r$message
             else "no answer"
      stop(sprintf("Worker %d failed on its partition of \"%s\": %s.", i,
                   data$label, msg), call. = FALSE)
    }
  }
  lapply(res, `[[`, "value")
}

# What the package keeps on a worker: the partitions it made itself (local
# partitions, the data prepared for a fit). The user's partitions are in
# the worker's global environment.
worker_store <- new.env(parent = emptyenv())

# Run on a worker: `fun` (a function, or the name of one of the package)
# on the partition named `name` (in the store, else in the global
# environment), with an error turned into a message for the caller.
partition_run <- function(name, fun, args) {
  tryCatch({
    if (is.character(fun)) fun <- get(fun, mode = "function")
    x <- if (exists(name, envir = worker_store, inherits = FALSE)) {
      get(name, envir = worker_store)
    } else {
      get(name, envir = globalenv(), inherits = FALSE)
    }
    list(ok = TRUE, value = do.call(fun, c(list(x), args)))
  }, error = function(e) list(ok = FALSE, message = conditionMessage(e)))
}

# Map and reduce: `fun(part, ...)` returns additive quantities (a numeric
# vector, matrix or a list of them, the same shape on every partition); they
# are added in the order of the partitions, so the total does not depend on
# which worker answers first. `.combine` names the elements of a list that
# are combined otherwise, by a function of two values applied in the same
# order, e.g. list(range = function(a, b) range(a, b), largest = pmax).
partition_reduce <- function(data, fun, ..., .combine = list()) {
  parts <- partition_call(data, fun, ...)
  add_quantities(parts, data$label, .combine)
}

add_quantities <- function(parts, name, combine = list()) {
  shape <- function(v) {
    if (is.list(v)) lapply(v, shape) else list(length(v), names(v))
  }
  s1 <- shape(parts[[1L]])
  for (i in seq_along(parts)) {
    if (!identical(shape(parts[[i]]), s1)) {
      stop(sprintf(paste0("Worker %d returned quantities of another shape than ",
                          "worker 1 on \"%s\"."), i, name), call. = FALSE)
    }
  }
  if (!is.list(parts[[1L]])) return(Reduce(`+`, parts))
  out <- parts[[1L]]
  for (nm in names(out)) {
    f <- combine[[nm]]
    vals <- lapply(parts, `[[`, nm)
    out[nm] <- list(Reduce(if (is.null(f)) `+` else f, vals))
  }
  out
}

# Run `fun(part, ...)` on every partition once and keep its result on the
# worker under the name `as`, e.g. the model matrices that every iteration
# then reads; returns the cluster data of those results.
partition_prepare <- function(data, fun, as, ...) {
  partition_call(data, "partition_keep", fun, as, list(...))
  new <- data
  new$name <- as
  new
}

partition_keep <- function(x, fun, as, args) {
  assign(as, do.call(fun, c(list(x), args)), envir = worker_store)
  settle_heap()
  TRUE
}

# A forked worker inherits the collection threshold of its parent, which
# large data may have raised to gigabytes: its garbage would grow to that
# before a collection, in every worker. Each full collection at low use
# lowers the threshold by a fifth; a few bring it near the live data (the
# threshold of the vector heap, in MB, is column 4 of gc(), the use column
# 2).
settle_heap <- function() {
  for (i in 1:12) {
    g <- gc(FALSE)
    if (g[2L, 4L] <= max(4 * g[2L, 2L], 256)) break
  }
  invisible(NULL)
}

partition_drop <- function(data, names) {
  try(parallel::clusterCall(data$cl, worker_entry(), "drop_on_worker", names),
      silent = TRUE)
  invisible(NULL)
}

drop_on_worker <- function(names) {
  here <- vapply(names, exists, logical(1L), envir = worker_store,
                 inherits = FALSE)
  rm(list = names[here], envir = worker_store)
  TRUE
}

# A sample of about `size` rows drawn across the partitions, each giving a
# share proportional to its rows (largest remainders). Random rows, with
# seeds from the caller's random stream (so set.seed() makes the sample
# reproducible), or with `spread` rows evenly spread over each partition,
# without random numbers. `take(part, rows)` takes rows of a partition and
# `bind(list)` binds those of all partitions.
partition_sample <- function(data, size, take = "take_rows", bind = bind_rows,
                             spread = FALSE) {
  nr <- data$nrows
  size <- min(size, sum(nr))
  quota <- size * nr / sum(nr)
  m <- floor(quota)
  extra <- size - sum(m)
  if (extra > 0) {
    m[order(m - quota)[seq_len(extra)]] <- m[order(m - quota)[seq_len(extra)]] + 1
  }
  m <- pmin(m, nr)
  seeds <- if (spread) rep(NA_integer_, length(nr))
           else sample.int(.Machine$integer.max, length(nr))
  parts <- tryCatch(
    parallel::clusterApply(data$cl, seq_along(nr), worker_entry(TRUE),
                           "sample_on_worker", data$name, m, seeds, take),
    error = function(e) {
      stop(sprintf(paste0("A worker of the cluster holding \"%s\" was lost or ",
                          "failed (%s); no result is returned."),
                   data$label, conditionMessage(e)), call. = FALSE)
    })
  for (i in seq_along(parts)) {
    if (!identical(parts[[i]]$ok, TRUE)) {
      stop(sprintf("Worker %d failed on its partition of \"%s\": %s.", i,
                   data$label, parts[[i]]$message), call. = FALSE)
    }
  }
  bind(lapply(parts, `[[`, "value"))
}

sample_on_worker <- function(i, name, m, seeds, take) {
  partition_run(name, sample_rows, list(m = m[i], seed = seeds[i],
                                        take = take))
}

sample_rows <- function(x, m, seed, take) {
  take <- get(take, mode = "function")
  n <- partition_rows(x)
  if (is.na(seed)) {
    return(take(x, if (m > 0) unique(round(seq(1, n, length.out = m)))
                   else integer()))
  }
  set.seed(seed)
  take(x, sort(sample.int(n, m)))
}

# The rows of a partition: of a data frame, matrix or vector, or of a list
# with its number of rows in `n` (data prepared for a model).
partition_rows <- function(x) if (is.list(x) && !is.data.frame(x)) x$n else NROW(x)

take_rows <- function(x, i) if (is.null(dim(x))) x[i] else x[i, , drop = FALSE]
bind_rows <- function(parts) {
  if (is.null(dim(parts[[1L]]))) do.call(c, parts) else do.call(rbind, parts)
}

# ---- Local partitions ---------------------------------------------------------------

# The rows of `x` (a data frame or matrix) in `k` contiguous blocks of
# nearly equal size, on a cluster of `k` local workers made for the purpose:
# forked where the platform allows (the workers share the parent's memory
# and take their block from it), else socket workers sent their block once.
# The caller stops the cluster with stop_partitions().
local_partitions <- function(x, k) {
  k <- min(k, NROW(x))
  cuts <- floor(seq(0, NROW(x), length.out = k + 1L))
  blocks <- lapply(seq_len(k), function(i) (cuts[i] + 1):cuts[i + 1L])
  name <- ".ondrel_partition"
  # Sockets without Nagle's delay, for the many short calls of a fit.
  old <- options(socketOptions = "no-delay")
  on.exit(options(old))
  if (.Platform$OS.type == "unix") {
    local_stash$x <- x
    local_stash$blocks <- blocks
    cl <- tryCatch(parallel::makeForkCluster(k), finally = {
      rm(list = c("x", "blocks"), envir = local_stash)
    })
    tryCatch(parallel::clusterApply(cl, seq_len(k), take_block, name),
             error = function(e) {
      parallel::stopCluster(cl)
      stop(e)
    })
  } else {
    cl <- parallel::makePSOCKcluster(k)
    tryCatch(parallel::clusterApply(cl, lapply(blocks, take_rows, x = x),
                                    keep_block, name), error = function(e) {
      parallel::stopCluster(cl)
      stop(e)
    })
  }
  data <- new_cluster_data(cl, name, owned = TRUE)
  data$label <- "data (local partitions)"
  data
}

# The data of local_partitions() while the workers are forked from the
# parent; each forked worker keeps its block only.
local_stash <- new.env(parent = emptyenv())

keep_block <- function(part, name) {
  assign(name, part, envir = worker_store)
  TRUE
}

take_block <- function(i, name) {
  assign(name, take_rows(local_stash$x, local_stash$blocks[[i]]),
         envir = worker_store)
  rm(list = c("x", "blocks"), envir = local_stash)
  settle_heap()
  TRUE
}

stop_partitions <- function(data) {
  if (isTRUE(data$owned)) try(parallel::stopCluster(data$cl), silent = TRUE)
  invisible(NULL)
}

# ---- Mixtures over partitions ----------------------------------------------------------

# The data of a mixture fit in partitions: on each worker, under a name of
# its own, the unit rows X, their weights w and their number n, made from
# the worker's partition by `prepare(part, ...)`. The object stands for the
# matrix X in the mixture code (dim() gives that of the whole), which maps
# its data passes over the partitions; a sample drawn across the
# partitions carries the starts.
new_mix_parts <- function(data, prepare, ...) {
  prep <- partition_prepare(data, prepare, as = ".ondrel_mix", ...)
  cnt <- partition_reduce(prep, "mix_part_counts")
  p <- partition_call(prep, "mix_part_dim")
  if (length(unique(unlist(p))) != 1L) {
    stop("The partitions hold directions of different dimensions.",
         call. = FALSE)
  }
  prep$nrows <- unlist(partition_call(prep, "partition_rows"), use.names = FALSE)
  cache <- new.env(parent = emptyenv())
  structure(list(data = prep, n = cnt[["n"]], n_rows = cnt[["n_rows"]],
                 total = cnt[["total"]], p = p[[1L]], cache = cache),
            class = "mix_parts")
}

dim.mix_parts <- function(x) c(x$n, x$p)
mix_part_dim <- function(x) ncol(x$X)

mix_part_counts <- function(x) {
  c(n = length(x$w), n_rows = sum(x$w > 0), total = sum(x$w))
}

# One EM pass over all the partitions: the additive sums of mix_pass().
mix_parts_pass <- function(X, par, hard) {
  partition_reduce(X$data, "mix_part_pass", par, hard)
}
mix_part_pass <- function(x, par, hard) mix_pass(x$X, x$w, par, hard)

mix_parts_information <- function(X, par, fixed) {
  partition_reduce(X$data, "mix_part_information", par, fixed)
}
mix_part_information <- function(x, par, fixed) {
  mix_information_sums(x$X, x$w, par, fixed)
}

# The sample of the starts, drawn across the partitions once per fit.
mix_parts_sample <- function(X, size) {
  if (is.null(X$cache$sample)) {
    X$cache$sample <- partition_sample(X$data, size, take = "mix_take_rows",
                                       bind = mix_bind_rows)
  }
  X$cache$sample
}

mix_take_rows <- function(x, i) {
  list(X = x$X[i, , drop = FALSE], w = x$w[i], n = length(i))
}
mix_bind_rows <- function(parts) {
  list(X = do.call(rbind, lapply(parts, `[[`, "X")),
       w = unlist(lapply(parts, `[[`, "w"), use.names = FALSE))
}

# The unit rows of a worker's partition, as prepared for vm_mix() (angles
# in the frame of the call) and vmf_mix() (unit vectors), and the split of
# rows already prepared in memory.
mix_prepare_angles <- function(y, frame) {
  if (is.data.frame(y) || is.matrix(y)) {
    if (NCOL(y) != 1L) stop("the partition must hold one column of angles")
    y <- y[[1L]]
  }
  if (!is.numeric(y)) stop("the partition must hold numeric angles")
  r <- to_radians(y, frame)
  r <- r[!is.na(r)]
  if (any(is.infinite(r))) stop("the partition holds infinite angles")
  list(X = cbind(cos(r), sin(r)), w = rep(1, length(r)), n = length(r))
}

mix_prepare_directions <- function(x) {
  ux <- mix_unit_rows(x, "x")
  list(X = ux$x, w = rep(1, nrow(ux$x)), n = nrow(ux$x))
}

mix_prepare_local <- function(m) {
  p <- ncol(m) - 1L
  list(X = m[, seq_len(p), drop = FALSE], w = m[, p + 1L], n = nrow(m))
}

# The mixture fit on data in partitions: `data` of cluster_data(), or the
# rows X with weights w split over `ncores` local workers.
mix_on_parts <- function(data, prepare, ..., fit) {
  X <- new_mix_parts(data, prepare, ...)
  on.exit(partition_drop(X$data, ".ondrel_mix"))
  out <- fit(X)
  if (!is.null(X$cache$sample)) {
    out$notes <- c(out$notes, sprintf(paste0(
      "Starts on a sample of %d of the %s rows drawn across the %d ",
      "partitions; EM on all rows from the distinct optima found there."),
      nrow(X$cache$sample$X), format(X$n), length(X$data$nrows)))
  }
  out$X <- NULL
  out$w <- NULL
  out$partitions <- length(X$data$nrows)
  out
}

mix_on_local_parts <- function(X, w, ncores, fit) {
  data <- local_partitions(cbind(X, w, deparse.level = 0L), ncores)
  on.exit(stop_partitions(data))
  mix_on_parts(data, "mix_prepare_local", fit = fit)
}

# ---- Regression over partitions ----------------------------------------------------------

# vm_reg() on data in partitions. Each worker builds the model frame and
# the matrices of its partition (with the factor levels of all partitions,
# so that every partition has the same columns); two passes give what the
# fit needs of the columns (their largest magnitudes, the R factors of
# their QR decompositions, whose stack has the cross products of the whole,
# for the aliased columns, and their root mean squares for the scaling);
# then the scaled data of the fit stay on the workers and every iteration
# is one pass over them.
reg_on_parts <- function(data, ncores, formula, kappa, weights, subset,
                         na.action, mu_model, start, control, angles = list()) {
  if (!inherits(data, "cluster_data")) {
    if (!is.data.frame(data)) {
      stop("`ncores` > 1 needs the variables in `data`, a data frame.",
           call. = FALSE)
    }
    data <- local_partitions(data, ncores)
    on.exit(stop_partitions(data), add = TRUE)
  }
  full <- formula
  full[[3L]] <- call("+", formula[[3L]], kappa[[2L]])
  # The variables come from the partitions alone.
  environment(full) <- globalenv()
  proto <- partition_call(data, "zero_rows")[[1L]]
  tx <- terms(formula, data = proto)
  tz <- terms(kappa, data = proto)
  environment(tx) <- environment(tz) <- globalenv()
  vars <- all.vars(delete.response(terms(full, data = proto)))
  lv <- partition_call(data, "reg_part_levels", vars)
  xlev <- list()
  for (nm in unique(unlist(lapply(lv, names)))) {
    all_lv <- unique(unlist(lapply(lv, function(l) l[[nm]]$order)))
    present <- unique(unlist(lapply(lv, function(l) l[[nm]]$present)))
    xlev[[nm]] <- all_lv[all_lv %in% present]
  }
  recipe <- list(full = full, tx = tx, tz = tz, weights = weights,
               subset = subset, na.action = na.action, xlev = xlev,
               angles = angles)
  mm <- partition_prepare(data, "reg_part_frame", as = ".ondrel_reg_mm", recipe)
  on.exit(partition_drop(mm, c(".ondrel_reg_mm", ".ondrel_reg_D")),
          add = TRUE)
  a <- partition_call(mm, "reg_part_shape")
  for (i in seq_along(a)) {
    if (!identical(a[[i]]$cols, a[[1L]]$cols)) {
      stop(sprintf(paste0("The model matrices of partitions 1 and %d have ",
                          "different columns (%s vs %s)."), i,
                   paste(unlist(a[[1L]]$cols), collapse = ", "),
                   paste(unlist(a[[i]]$cols), collapse = ", ")),
           call. = FALSE)
    }
  }
  for (i in seq_along(a)) {
    if (!same_frame(a[[i]]$frame, a[[1L]]$frame)) {
      stop(sprintf("The responses of partitions 1 and %d are in different frames (%s vs %s).",
                   i, frame_label(a[[1L]]$frame), frame_label(a[[i]]$frame)),
           call. = FALSE)
    }
  }
  nr <- vapply(a, `[[`, 0, "n")
  if (sum(vapply(a, `[[`, 0, "npos")) < 2) {
    stop(sprintf("The model needs at least 2 observations with positive weight, not %d.",
                 sum(vapply(a, `[[`, 0, "npos"))), call. = FALSE)
  }
  wmax <- max(vapply(a, `[[`, 0, "wmax"))
  mx <- rms_base(Reduce(pmax, lapply(a, `[[`, "xmax")))
  mz <- rms_base(Reduce(pmax, lapply(a, `[[`, "zmax")))
  b <- partition_call(mm, "reg_part_sums", wmax, mx, mz)
  wmean <- sum(vapply(b, `[[`, 0, "wsum")) / sum(vapply(b, `[[`, 0, "npos"))
  Rx <- do.call(rbind, lapply(b, `[[`, "rx"))
  Rz <- do.call(rbind, lapply(b, `[[`, "rz"))
  X0 <- matrix(0, 0L, ncol(Rx), dimnames = list(NULL, a[[1L]]$cols$x))
  Z0 <- matrix(0, 0L, ncol(Rz), dimnames = list(NULL, a[[1L]]$cols$z))
  colnames(Rx) <- colnames(X0)
  colnames(Rz) <- colnames(Z0)
  has_mu0 <- mu_model == "fisher-lee" && attr(tx, "intercept") == 1L
  cols <- reg_columns(X0, Z0, aliased_columns(Rx), aliased_columns(Rz),
                      has_mu0, wmax * wmean)
  N <- sum(nr)
  ssx <- Reduce(`+`, lapply(b, `[[`, "ssx"))
  ssz <- Reduce(`+`, lapply(b, `[[`, "ssz"))
  cols$sx <- rms_from_sums(mx[cols$in_link], ssx[cols$in_link], N)
  cols$sz <- rms_from_sums(mz[!cols$al_z], ssz[!cols$al_z], N)
  Dd <- partition_prepare(mm, "reg_part_data", as = ".ondrel_reg_D", cols,
                          wmax, wmean)
  Dd$nrows <- nr
  partition_drop(mm, ".ondrel_reg_mm")
  meta <- partition_reduce(Dd, "reg_part_meta",
                           .combine = list(zmax = pmax))
  D <- structure(list(data = Dd, n = N, sw = meta$sw, has_mu0 = cols$has_mu0,
                      q = length(cols$in_link), r = sum(!cols$al_z),
                      p_loc = as.integer(cols$has_mu0) + length(cols$in_link),
                      zmax = meta$zmax),
                 class = "reg_parts")
  # The count of observations as in memory, an integer (a double beyond).
  nobs <- sum(vapply(a, `[[`, 0, "npos"))
  if (nobs <= .Machine$integer.max) nobs <- as.integer(nobs)
  fit <- reg_fit_data(D, cols, X0, Z0, start, control, nobs = nobs)
  fit$frame <- a[[1L]]$frame
  fit$terms <- list(location = tx, kappa = tz, full = terms(full, data = proto))
  fit$xlevels <- list(location = xlev[intersect(names(xlev), all.vars(tx))],
                      kappa = xlev[intersect(names(xlev), all.vars(tz))])
  fit$contrasts <- a[[1L]]$contrasts
  fit$x <- X0
  fit$z <- Z0
  fit$n_dropped <- sum(vapply(a, `[[`, 0, "dropped"))
  fit$partitions <- length(nr)
  fit$notes <- c(fit$notes, sprintf(paste0(
    "Fitted on %s observations in %d partitions: the search on a sample of ",
    "%d drawn across them, the climb on all of them; the fit keeps no ",
    "per-observation data."), format(N), length(nr),
    min(N, control$screen_n)))
  fit
}

zero_rows <- function(x) {
  if (is.null(dim(x))) stop("the partition must be a data frame")
  as.data.frame(x)[0L, , drop = FALSE]
}

# Run on a worker: the levels of the factor and character variables of its
# partition, all of them and those present.
reg_part_levels <- function(x, vars) {
  out <- list()
  for (v in intersect(vars, names(x))) {
    u <- x[[v]]
    if (is.factor(u)) {
      out[[v]] <- list(order = levels(u), present = levels(droplevels(u)))
    } else if (is.character(u)) {
      s <- sort(unique(u[!is.na(u)]))
      out[[v]] <- list(order = s, present = s)
    }
  }
  out
}

# Run on a worker: the model frame and the matrices of its partition.
reg_part_frame <- function(x, recipe) {
  if (!is.data.frame(x)) x <- as.data.frame(x)
  args <- list(formula = recipe$full, data = x, xlev = recipe$xlev,
               drop.unused.levels = FALSE,
               na.action = if (is.null(recipe$na.action)) stats::na.omit
                           else recipe$na.action)
  if (!is.null(recipe$weights)) args$weights <- recipe$weights
  if (!is.null(recipe$subset)) args$subset <- recipe$subset
  mf <- do.call(stats::model.frame, args)
  rr <- reg_response(model.response(mf), recipe$angles)
  y <- rr$y
  frame <- rr$frame
  X <- model.matrix(recipe$tx, mf)
  Z <- model.matrix(recipe$tz, mf)
  n <- length(y)
  w <- reg_weights(mf, n, part = TRUE)
  if (any(!is.finite(X)) || any(!is.finite(Z))) stop("the covariates must be finite")
  offx <- reg_offset(recipe$tx, mf, n)
  offz <- reg_offset(recipe$tz, mf, n)
  if (any(!is.finite(offx)) || any(!is.finite(offz))) stop("the offsets must be finite")
  list(y = y, X = X, Z = Z, w = w, offx = offx, offz = offz, n = n,
       frame = frame, dropped = length(attr(mf, "na.action")),
       contrasts = list(location = attr(X, "contrasts"),
                        kappa = attr(Z, "contrasts")))
}

reg_part_shape <- function(x) {
  list(cols = list(x = colnames(x$X), z = colnames(x$Z)), n = x$n,
       npos = sum(x$w > 0), wmax = if (x$n) max(x$w) else 0,
       xmax = if (x$n) col_absmax(x$X) else rep(0, ncol(x$X)),
       zmax = if (x$n) col_absmax(x$Z) else rep(0, ncol(x$Z)),
       dropped = x$dropped, contrasts = x$contrasts, frame = x$frame)
}

# The R factor of a QR decomposition with its columns in their original
# order: a matrix R with crossprod(R) = crossprod(M), of at most ncol(M)
# rows.
unpivoted_r <- function(M) {
  if (nrow(M) == 0L) return(M)
  q <- qr(M)
  qr.R(q)[, order(q$pivot), drop = FALSE]
}

reg_part_sums <- function(x, wmax, mx, mz) {
  wn <- x$w / wmax
  list(wsum = sum(wn[wn > 0]), npos = sum(wn > 0),
       rx = unpivoted_r(x$X), rz = unpivoted_r(x$Z),
       ssx = colSums(sweep_cols(x$X, mx)^2), ssz = colSums(sweep_cols(x$Z, mz)^2))
}

reg_part_data <- function(x, cols, wmax, wmean) {
  wn <- x$w / wmax
  wn <- wn / wmean
  reg_chunked(reg_data(x$y, sweep_cols(x$X[, cols$in_link, drop = FALSE], cols$sx),
                       sweep_cols(x$Z[, !cols$al_z, drop = FALSE], cols$sz), wn,
                       x$offx, x$offz, cols$has_mu0))
}

reg_part_meta <- function(x) {
  list(sw = x$sw, zmax = if (x$n) x$zmax else rep(0, x$r))
}

# One pass over all the partitions at theta, each worker's over its
# partition in chunks (reg_pass_all()), added in the order of the workers.
reg_parts_pass <- function(D, theta, deriv, exact) {
  reg_add_passes(partition_call(D$data, "reg_pass_all", theta, deriv, exact),
                 deriv)
}

reg_parts_summary <- function(D, theta) {
  partition_reduce(D$data, "reg_fit_summary", theta,
                   .combine = list(kmax = max, kmin_small = min))
}

# The screening sample: rows evenly spread over each partition, bound into
# the data of one fit.
reg_parts_sample <- function(D, size) {
  partition_sample(D$data, size, take = "reg_subset", bind = reg_bind,
                   spread = TRUE)
}

reg_bind <- function(parts) {
  cat_rows <- function(nm) do.call(rbind, lapply(parts, `[[`, nm))
  cat_vec <- function(nm) unlist(lapply(parts, `[[`, nm), use.names = FALSE)
  reg_data(cat_vec("y"), cat_rows("X1"), cat_rows("Z"), cat_vec("w"),
           cat_vec("offx"), cat_vec("offz"), parts[[1L]]$has_mu0)
}
