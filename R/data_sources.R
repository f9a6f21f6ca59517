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
sql_weighted <- function(w, e, wscale = 1) {
  if (is.null(w)) return(e)
  wn <- if (wscale == 1) as.name(w) else call("/", as.name(w), sql_number(wscale))
  call("*", wn, e)
}

# The number of non-missing values of column `v` that are not numbers. An
# engine that types its columns (PostgreSQL, DuckDB) has none where the
# column is numeric, but SQLite keeps a string such as 'abc' or '1.5abc'
# in a REAL column, and its arithmetic reads that as 0: such a value is not
# equal to itself cast to a number.
sql_not_numeric <- function(v) {
  sql_sum(call("ifelse", call("==", call("as.numeric", as.name(v)), as.name(v)),
               0, 1))
}

# The weight part of the aggregates: the count, the total weight (divided
# by `wscale`), the number of unusable weights and the largest weight.
weight_sums <- function(w, wscale = 1) {
  one <- sql_sum(1)
  if (is.null(w)) return(list(nobs = one, n = one))
  wn <- as.name(w)
  list(nobs = one, n = sql_sum(sql_weighted(w, 1, wscale)),
       bad = sql_sum(call("ifelse", call("|", call("|", call("is.na", wn),
                                                   call("<", wn, 0)),
                                         call(">", wn, sql_number(.Machine$double.xmax))),
                          1, 0)),
       wmax = call("max", wn, na.rm = TRUE))
}

# The columns of the roles in `cols` must be numeric: their type as the
# engine reports it (a query of no rows), and in SQLite, which does not
# enforce the type of a column, the count of the values that are not
# numbers (sums of the columns named in `count`, returned by the engine
# along with the sums).
check_engine_types <- function(tbl, roles) {
  proto <- as.data.frame(dplyr::collect(utils::head(tbl, 0L)))
  for (arg in names(roles)) {
    for (v in roles[[arg]]) {
      if (!is.numeric(proto[[v]]) && !is.logical(proto[[v]])) {
        stop(sprintf("`%s`: column \"%s\" is not numeric (it holds %s values).",
                     arg, v, class(proto[[v]])[1L]), call. = FALSE)
      }
    }
  }
}

not_numeric_sums <- function(roles) {
  v <- unlist(roles, use.names = FALSE)
  setNames(lapply(v, sql_not_numeric), paste0("nonnum_", seq_along(v)))
}

check_not_numeric <- function(out, roles) {
  k <- 0L
  for (arg in names(roles)) {
    for (v in roles[[arg]]) {
      k <- k + 1L
      bad <- sum(out[[paste0("nonnum_", k)]], na.rm = TRUE)
      if (bad > 0) {
        stop(sprintf(paste0("`%s`: column \"%s\" holds %s value%s that %s not ",
                            "a number (text in a numeric column)."),
                     arg, v, format(bad), if (bad == 1) "" else "s",
                     if (bad == 1) "is" else "are"), call. = FALSE)
      }
    }
  }
}

check_engine_weights <- function(out, w) {
  if (!nrow(out) || any(out$nobs == 0)) {
    stop("The table holds no rows with non-missing data.", call. = FALSE)
  }
  if (!is.null(w) && any(out$bad > 0)) {
    stop(sprintf("`weights`: column \"%s\" holds missing, negative or infinite weights.",
                 w), call. = FALSE)
  }
  if (!is.null(w) && !(sum(out$n) > 0)) {
    stop(sprintf("`weights`: the weights in column \"%s\" are all zero.", w),
         call. = FALSE)
  }
}

# The sums of the engine, checked: `make_sums(wscale)` gives the named
# aggregates with the weights divided by `wscale`. Weighted sums are taken
# on the scale of the largest weight (as check_weights() does in memory),
# so that a total weight beyond the largest double neither overflows (to
# Inf in SQLite, an error in PostgreSQL) nor changes the estimates: a first
# query checks the columns and finds the largest weight, the second takes
# the sums, divided by it (`scale`).
engine_stats <- function(tbl, make_sums, keep, by, roles, w) {
  need_dbplyr()
  check_engine_types(tbl, roles)
  scale <- 1
  if (!is.null(w)) {
    chk <- engine_sums(tbl, c(weight_sums(w)[c("nobs", "bad", "wmax")],
                              not_numeric_sums(roles)), keep, NULL)
    check_not_numeric(chk, roles)
    chk$n <- if (isTRUE(chk$wmax > 0)) 1 else 0
    check_engine_weights(chk, w)
    scale <- as.double(chk$wmax)
    out <- engine_sums(tbl, make_sums(scale), keep, by)
  } else {
    out <- engine_sums(tbl, c(make_sums(1), not_numeric_sums(roles)), keep, by)
    check_not_numeric(out, roles)
  }
  check_engine_weights(out, NULL)
  list(out = out, scale = scale)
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
  # (the range of the numbers as numbers: SQLite orders text in a REAL
  # column above every number, and that text is an error of its own)
  y_num <- call("*", as.name(y), 1.0)
  make_sums <- function(ws) {
    c(weight_sums(w, ws)[c("nobs", "n")],
      list(sum_cos = sql_sum(sql_weighted(w, call("cos", ang), ws)),
           sum_sin = sql_sum(sql_weighted(w, call("sin", ang), ws)),
           y_min = call("min", y_num, na.rm = TRUE),
           y_max = call("max", y_num, na.rm = TRUE)))
  }
  es <- engine_stats(n, make_sums, y, by, list(y = y, weights = w), w)
  out <- es$out
  # Angles in degrees read as radians, as for angles in memory (the range
  # is all that comes back).
  check_range_fit(c(min(as.double(out$y_min)), max(as.double(out$y_max))), frame,
                  given = !is.null(units) || !is.null(template))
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
                     nobs = as.double(out$nobs), weighted = !is.null(w),
                     scale = es$scale)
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
  make_sums <- function(ws) {
    comp <- setNames(lapply(x, function(v) sql_sum(sql_weighted(w, as.name(v), ws))),
                     paste0("r_", seq_along(x)))
    c(weight_sums(w, ws)[c("nobs", "n")], comp,
      list(unit_dev = call("max", call("abs", call("-", sq, 1)), na.rm = TRUE)))
  }
  es <- engine_stats(n, make_sums, x, by, list(x = x, weights = w), w)
  out <- es$out
  # The statistics of directions carry no scale: the sums are the weighted
  # sums themselves, which must be finite.
  out$n <- out$n * es$scale
  for (k in seq_along(x)) out[[paste0("r_", k)]] <- out[[paste0("r_", k)]] * es$scale
  if (!all(is.finite(out$n))) {
    stop(sprintf(paste0("`weights`: the weights in column \"%s\" add up to more ",
                        "than the largest double; divide them by a constant."), w),
         call. = FALSE)
  }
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

# One row per group: the group columns and the statistics, the weighted
# sums on their own scale (those kept divided by `scale` multiplied back).
as.data.frame.vm_stats <- function(x, row.names = NULL, optional = FALSE, ...) {
  s <- x$scale
  d <- data.frame(n = x$n * s, sum_cos = x$sum_cos * s, sum_sin = x$sum_sin * s,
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

# Grouped statistics are a table of groups: length() is their number (1
# for the statistics of one sample), and `[` selects groups by position, by
# a logical vector or by key. A key is the value of the group column as a
# string (for several columns, their values joined by "."), and NA selects
# the group whose key is missing. Names select the fields of ungrouped
# statistics, as for any list.
# summary() of statistics is the statistics themselves (their print is the
# table of groups).
summary.vm_stats <- function(object, ...) object
summary.vmf_stats <- function(object, ...) object

length.vm_stats <- function(x) if (is_grouped_stats(x)) nrow(x$groups) else 1L
length.vmf_stats <- function(x) if (is_grouped_stats(x)) nrow(x$groups) else 1L

`[.vm_stats` <- function(x, i) {
  if (is.character(i) && !is_grouped_stats(x)) return(unclass(x)[i])
  k <- group_rows(x, i)
  st <- new_vm_stats(x$n[k], x$sum_cos[k], x$sum_sin[k], nobs = x$nobs[k],
                     weighted = x$weighted, scale = x$scale)
  st$groups <- x$groups[k, , drop = FALSE]
  rownames(st$groups) <- NULL
  st$frame <- x$frame
  st
}

`[.vmf_stats` <- function(x, i) {
  if (is.character(i) && !is_grouped_stats(x)) return(unclass(x)[i])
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
  g <- nrow(x$groups)
  if (is.character(i) || (is.logical(i) && all(is.na(i)))) {
    lab <- group_labels(x$groups)
    k <- unlist(lapply(as.character(i), function(key) {
      hit <- if (is.na(key)) which(is.na(lab)) else which(lab == key)
      if (!length(hit)) {
        stop(sprintf("No group has the key %s.",
                     if (is.na(key)) "NA" else sprintf("\"%s\"", key)),
             call. = FALSE)
      }
      hit
    }))
    return(k)
  }
  if (!(is.numeric(i) || is.logical(i))) {
    stop("Groups are selected by position, a logical vector or key.",
         call. = FALSE)
  }
  if (is.numeric(i) && any(abs(i) > g, na.rm = TRUE)) {
    stop(sprintf("There are %d groups, not %s.", g, format(max(abs(i)))),
         call. = FALSE)
  }
  k <- seq_len(g)[i]
  if (!length(k) || anyNA(k)) stop("No such group.", call. = FALSE)
  k
}

# The key of each group as a string: the value of its column, or the values
# of its columns joined by "." (a missing one written "NA", so that the
# groups p.NA and q.NA stay apart); NA where the whole key is missing.
group_labels <- function(groups) {
  lab <- do.call(paste, c(unname(lapply(groups, as.character)), sep = "."))
  lab[Reduce(`&`, lapply(groups, is.na))] <- NA_character_
  lab
}

# One string per row of a data frame of group values, equal for equal rows
# and only for them: each value is written with its length before it, so
# that no value can run into the next whatever characters it holds, and a
# missing value is written apart from every string (the key NA is not the
# string "NA").
group_keys <- function(groups) {
  parts <- lapply(groups, function(v) {
    s <- if (is.double(v)) sprintf("%.17g", v) else as.character(v)
    ifelse(is.na(v), "-", paste0(nchar(s, type = "bytes"), ":", s))
  })
  do.call(paste, c(unname(parts), sep = "|"))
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
  print(d, digits = digits, row.names = FALSE)
  if (!is.null(x$frame)) {
    cat(sprintf("of angles in %s (sums over radians counter-clockwise from east)\n",
                frame_label(x$frame)))
  }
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
  # The pieces add on the largest of their scales, so that a total beyond
  # the largest double stays finite.
  top <- max(vapply(parts, function(s) if (is.null(s$scale)) 1 else s$scale,
                    double(1L)))
  if (!all(grouped)) {
    tot <- lapply(setNames(fields, fields), function(f) {
      Reduce(`+`, lapply(parts, function(s) stats_field(s, f, top)))
    })
    if (kind == "vm") {
      return(new_vm_stats(tot$n, tot$sum_cos, tot$sum_sin, nobs = tot$nobs,
                          weighted = weighted, scale = top))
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
      x <- stats_field(s, f, top)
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
                       nobs = add("nobs"), weighted = weighted, scale = top)
    st$groups <- ug
    return(st)
  }
  new_vmf_stats_groups(add("n"), add("resultant"), ug, nobs = add("nobs"))
}

# A field of a statistics object; without a count of observations, n.
# Weighted statistics keep their sums divided by `scale` (new_vm_stats());
# here they are given on the scale `top` (at least each piece's), so that
# pieces on different scales add without overflow.
stats_field <- function(s, f, top = 1) {
  v <- s[[f]]
  if (f == "nobs") return(if (is.null(v)) s$n else v)
  if (is.null(s$scale)) v / top else v * (s$scale / top)
}

c.vm_stats <- function(...) {
  with_shared_frame(combine_stats(list(...), "vm"), list(...))
}
c.vmf_stats <- function(...) combine_stats(list(...), "vmf")

Ops.vm_stats <- function(e1, e2) {
  # (the sum first: it checks the operator and the operands)
  st <- stats_plus(.Generic, e1, e2, "vm")
  with_shared_frame(st, list(e1, e2))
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
# With `.skip_empty`, a partition of no rows is not called (a model's
# quantities of no observations are zero, and its code need not handle an
# empty piece), and the list holds the results of the others only.
partition_call <- function(data, fun, ..., .skip_empty = FALSE) {
  res <- tryCatch(
    on_cluster(data$cl, parallel::clusterCall(data$cl, worker_entry(),
                                              "partition_run", data$name,
                                              fun, list(...), .skip_empty)),
    error = function(e) {
      stop(sprintf(paste0("A worker of the cluster holding \"%s\" was lost or ",
                          "failed (%s); no result is returned."),
                   data$label, conditionMessage(e)), call. = FALSE)
    })
  for (i in seq_along(res)) {
    r <- res[[i]]
    if (!is.list(r) || !identical(r$ok, TRUE)) {
      msg <- if (is.list(r) && is.character(r$message)) sub("\\.$", "", r$message)
             else "no answer"
      stop(sprintf("Worker %d failed on its partition of \"%s\": %s.", i,
                   data$label, msg), call. = FALSE)
    }
  }
  if (.skip_empty) {
    res <- res[!vapply(res, function(r) isTRUE(r$empty), logical(1L))]
    if (!length(res)) {
      stop(sprintf("Every partition of \"%s\" is empty.", data$label),
           call. = FALSE)
    }
  }
  lapply(res, `[[`, "value")
}

# A call to the workers of `cl` that an interrupt (Ctrl-C) may stop while
# they compute: the workers then finish their call and send its answer,
# which the next call would read as its own. On an interrupt each worker is
# brought back in step before the interrupt goes on: it is sent a marker,
# and where the stale answer comes first, the marker's answer is read after
# it. The cluster stays usable, its workers idle.
on_cluster <- function(cl, expr) {
  withCallingHandlers(expr, interrupt = function(cond) {
    cluster_sync(cl)
    message("Interrupted: the workers finished their current call; the cluster is ready.")
  })
}

cluster_sync <- function(cl) {
  for (i in seq_along(cl)) {
    tag <- sprintf("ondrel-sync-%d-%s", i, format(Sys.time(), "%H%M%OS6"))
    got <- tryCatch(parallel::clusterCall(cl[i], identity, tag)[[1L]],
                    error = function(e) NULL)
    if (!identical(got, tag)) {
      # The stale answer was read in place of the marker's, which follows.
      try(unserialize(cl[[i]]$con), silent = TRUE)
    }
  }
  invisible(NULL)
}

# What the package keeps on a worker: the partitions it made itself (local
# partitions, the data prepared for a fit). The user's partitions are in
# the worker's global environment.
worker_store <- new.env(parent = emptyenv())

# Run on a worker: `fun` (a function, or the name of one of the package)
# on the partition named `name` (in the store, else in the global
# environment), with an error turned into a message for the caller.
partition_run <- function(name, fun, args, skip_empty = FALSE) {
  tryCatch({
    if (is.character(fun)) fun <- get(fun, mode = "function")
    x <- if (exists(name, envir = worker_store, inherits = FALSE)) {
      get(name, envir = worker_store)
    } else {
      get(name, envir = globalenv(), inherits = FALSE)
    }
    if (skip_empty && partition_rows(x) == 0) return(list(ok = TRUE, empty = TRUE))
    list(ok = TRUE, value = do.call(fun, c(list(x), args)))
  }, error = function(e) list(ok = FALSE, message = conditionMessage(e)))
}

# Map and reduce: `fun(part, ...)` returns additive quantities (a numeric
# vector, matrix or a list of them, the same shape on every partition); they
# are added in the order of the partitions, so the total does not depend on
# which worker answers first. Empty partitions add nothing and are skipped. `.combine` names the elements of a list that
# are combined otherwise, by a function of two values applied in the same
# order, e.g. list(range = function(a, b) range(a, b), largest = pmax).
partition_reduce <- function(data, fun, ..., .combine = list()) {
  parts <- partition_call(data, fun, ..., .skip_empty = TRUE)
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
  # Counts as doubles: size * rows exceeds the integers at 2^31.
  nr <- as.double(data$nrows)
  size <- min(as.double(size), sum(nr))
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
    on_cluster(data$cl, parallel::clusterApply(data$cl, seq_along(nr),
                                               worker_entry(TRUE),
                                               "sample_on_worker", data$name,
                                               m, seeds, take)),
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
  # Partitions that give no rows to the sample are left out of it.
  bind(lapply(parts[m > 0], `[[`, "value"))
}

sample_on_worker <- function(i, name, m, seeds, take) {
  if (m[i] == 0) return(list(ok = TRUE, value = NULL))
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

# The columns of the partitions, without their rows: a data frame of no
# rows with the types of worker 1's partition (a formula's terms are made
# on it).
partition_prototype <- function(data) {
  partition_call(data, "zero_rows")[[1L]]
}

zero_rows <- function(x) {
  if (is.null(dim(x))) stop("the partition must be a data frame")
  as.data.frame(x)[0L, , drop = FALSE]
}

# The levels of the factor and character variables `vars`, read from all
# the partitions before any fit, so that every partition codes them alike
# and as the whole data in memory would be coded: the levels of a factor in
# the order of its levels (the union over the partitions, in the order in
# which they first appear), those of a character variable sorted as
# factor() sorts them here; only levels present in some partition are kept.
partition_levels <- function(data, vars) {
  lv <- partition_call(data, "levels_on_worker", vars)
  out <- list()
  for (nm in unique(unlist(lapply(lv, names)))) {
    this <- lapply(lv, `[[`, nm)
    this <- this[!vapply(this, is.null, logical(1L))]
    order <- unique(unlist(lapply(this, `[[`, "order")))
    present <- unique(unlist(lapply(this, `[[`, "present")))
    if (all(vapply(this, `[[`, logical(1L), "character"))) order <- sort(order)
    out[[nm]] <- order[order %in% present]
  }
  out
}

# Run on a worker: the levels of the factor and character variables of its
# partition, all of them and those present.
levels_on_worker <- function(x, vars) {
  out <- list()
  for (v in intersect(vars, names(x))) {
    u <- x[[v]]
    if (is.factor(u)) {
      out[[v]] <- list(order = levels(u), present = levels(droplevels(u)),
                       character = FALSE)
    } else if (is.character(u)) {
      s <- unique(u[!is.na(u)])
      out[[v]] <- list(order = s, present = s, character = TRUE)
    }
  }
  out
}

# ---- Sufficient statistics over partitions -------------------------------------

# vm_stats() and vmf_stats() of data in partitions, with the columns named
# as for a lazy table: each worker reduces its partition to the statistics
# of its groups, and the pieces are combined as c() combines them. The
# statistics are those of the same rows in memory: missing angles and rows
# with a missing weight are dropped.
vm_stats.cluster_data <- function(n, y, weights = NULL, by = NULL, units = NULL,
                                  zero = NULL, rotation = NULL, template = NULL,
                                  ...) {
  if (...length()) stop("`...` must be empty.", call. = FALSE)
  a <- lazy_columns(if (!missing(y)) substitute(y), substitute(weights),
                    substitute(by), parent.frame(), n$cols, "y")
  if (missing(y) && n$kind == "vector") a$what <- character()
  else if (length(a$what) != 1L) stop("`y` must name one column.", call. = FALSE)
  if (length(a$w) > 1L) stop("`weights` must name one column.", call. = FALSE)
  if (n$kind == "vector" && (length(a$w) || length(a$by))) {
    stop("`weights` and `by` need partitions with columns.", call. = FALSE)
  }
  check_columns(list(y = a$what, weights = a$w, by = a$by), n$cols)
  frame <- angle_frame(list(), units = units, zero = zero, rotation = rotation,
                       template = template)
  parts <- partition_call(n, "vm_stats_on_worker", a$what, a$w, a$by, frame,
                          .skip_empty = TRUE)
  # Angles in degrees read as radians, as for angles in memory (by the
  # range of each partition).
  rg <- unlist(lapply(parts, function(p) p$y_range))
  if (length(rg)) {
    check_range_fit(range(rg), frame, given = !is.null(units) || !is.null(template))
  }
  parts <- lapply(parts, function(p) {
    if (!is.null(p)) p$y_range <- NULL
    p
  })
  st <- stats_of_pieces(parts, "vm", a$w)
  # The sums are over radians counter-clockwise from east; the frame of the
  # angles goes with them into vm_fit(), as for a lazy table.
  st$frame <- frame
  st
}

vmf_stats.cluster_data <- function(n, x, weights = NULL, by = NULL, ...) {
  if (...length()) stop("`...` must be empty.", call. = FALSE)
  a <- lazy_columns(if (!missing(x)) substitute(x), substitute(weights),
                    substitute(by), parent.frame(), n$cols, "x")
  if (missing(x) && n$kind == "matrix") a$what <- n$cols
  if (missing(x) && n$kind == "matrix" && is.null(n$cols)) a$what <- NA_character_
  if (length(a$what) < 2L && !identical(a$what, NA_character_)) {
    stop("`x` must name at least 2 columns (the coordinates).", call. = FALSE)
  }
  if (length(a$w) > 1L) stop("`weights` must name one column.", call. = FALSE)
  if (!identical(a$what, NA_character_)) {
    check_columns(list(x = a$what, weights = a$w, by = a$by), n$cols)
  }
  parts <- partition_call(n, "vmf_stats_on_worker", a$what, a$w, a$by,
                          .skip_empty = TRUE)
  stats_of_pieces(parts, "vmf", a$w)
}

# The statistics of partitions that hold the sample itself (a vector of
# angles, a matrix of directions), for vm_fit() and vmf_fit() of
# cluster_data(); partitions with columns name them through vm_stats().
# A template is read here into the units, zero and rotation it stands for
# (those given as well take precedence), as vm_fit() reads it.
stats_of_partitions <- function(data, kind, units = NULL, zero = NULL,
                                rotation = NULL, template = NULL) {
  if (kind == "vm" && data$kind != "vector") {
    stop(paste0("The partitions hold a table: take its sums with ",
                "`vm_stats(data, column)` and fit those."), call. = FALSE)
  }
  if (kind == "vmf" && data$kind != "matrix") {
    stop(paste0("The partitions hold no matrix of directions: take the sums ",
                "with `vmf_stats(data, c(columns))` and fit those."), call. = FALSE)
  }
  if (kind == "vmf") return(vmf_stats(data))
  tp <- angle_templates[[if (is.null(template)) "none"
                         else check_template(template)]]
  st <- vm_stats(data, units = if (is.null(units)) tp$units else units,
                 zero = if (is.null(zero)) tp$zero else zero,
                 rotation = if (is.null(rotation)) tp$rotation else rotation)
  if (!is.null(template)) st$frame$template <- template
  st
}

stats_of_pieces <- function(parts, kind, w) {
  parts <- parts[!vapply(parts, is.null, logical(1L))]
  if (!length(parts)) {
    stop("The partitions hold no rows with non-missing data.", call. = FALSE)
  }
  st <- combine_stats(parts, kind)
  if (!is.null(w) && !(sum(st$n) > 0)) {
    stop(sprintf("`weights`: the weights in column \"%s\" are all zero.", w),
         call. = FALSE)
  }
  if (kind == "vmf" && !all(is.finite(st$n))) {
    stop(sprintf(paste0("`weights`: the weights in column \"%s\" add up to more ",
                        "than the largest double; divide them by a constant."), w),
         call. = FALSE)
  }
  st
}

# Run on a worker: the column `v` of its partition, which must be numeric.
worker_column <- function(x, v, arg) {
  u <- if (is.matrix(x)) x[, v] else x[[v]]
  if (!is.numeric(u) || is.factor(u)) {
    stop(sprintf("`%s`: column \"%s\" is %s, not numeric", arg, v, type_label(u)))
  }
  as.double(u)
}

# The weights of the rows kept (`keep` drops rows with a missing value), NA
# weights dropping theirs; NULL without weights.
worker_weights <- function(x, w, keep) {
  if (is.null(w)) return(list(w = NULL, keep = keep))
  u <- worker_column(x, w, "weights")
  if (any(u < 0 | u == Inf, na.rm = TRUE)) {
    stop(sprintf("`weights`: column \"%s\" holds negative or infinite weights", w))
  }
  keep <- keep & !is.na(u)
  list(w = u[keep], keep = keep)
}

# The groups of the rows kept, as a data frame of the distinct keys (in the
# order of first appearance) and the group of each row.
worker_groups <- function(x, by, keep) {
  if (!length(by)) return(NULL)
  g <- as.data.frame(x)[keep, by, drop = FALSE]
  key <- group_keys(g)
  first <- !duplicated(key)
  u <- g[first, , drop = FALSE]
  rownames(u) <- NULL
  list(groups = u, k = match(key, key[first]))
}

vm_stats_on_worker <- function(x, y, w, by, frame) {
  yv <- if (length(y)) worker_column(x, y, "y") else {
    if (!is.numeric(x)) stop("`y`: the partition is not numeric")
    as.double(x)
  }
  r <- to_radians(yv, frame)
  if (any(is.infinite(r))) stop("`y` holds infinite angles")
  ww <- worker_weights(x, w, !is.na(r))
  keep <- ww$keep
  if (!any(keep)) return(NULL)
  r <- r[keep]
  top <- 1
  wt <- rep(1, length(r))
  if (!is.null(w)) {
    top <- max(ww$w)
    wt <- if (top > 0) ww$w / top else ww$w
    if (!(top > 0)) top <- 1
  }
  M <- cbind(wt, wt * cos(r), wt * sin(r), 1)
  g <- worker_groups(x, by, keep)
  if (!is.null(g)) M <- rowsum(M, g$k, reorder = FALSE)
  st <- new_vm_stats(M[, 1L], M[, 2L], M[, 3L], nobs = M[, 4L],
                     weighted = !is.null(w), scale = top)
  if (is.null(g)) {
    st$n <- sum(M[, 1L])
    st$sum_cos <- sum(M[, 2L])
    st$sum_sin <- sum(M[, 3L])
    st$nobs <- nrow(M)
  } else {
    st$groups <- g$groups
  }
  st$y_range <- range(yv[keep])
  st
}

vmf_stats_on_worker <- function(x, cols, w, by) {
  X <- if (identical(cols, NA_character_)) x
       else do.call(cbind, lapply(cols, worker_column, x = x, arg = "x"))
  X <- as.matrix(X)
  storage.mode(X) <- "double"
  if (!identical(cols, NA_character_)) colnames(X) <- cols
  len <- sqrt(row_sums_sq(X))
  ww <- worker_weights(x, w, !is.na(len))
  keep <- ww$keep
  if (!any(keep)) return(NULL)
  X <- X[keep, , drop = FALSE]
  len <- len[keep]
  check_unit_rows(X, "x", len)
  wt <- if (is.null(w)) rep(1, nrow(X)) else ww$w
  M <- cbind(wt, (wt / len) * X, 1)
  g <- worker_groups(x, by, keep)
  p <- ncol(X)
  if (is.null(g)) {
    tot <- colSums(M)
    st <- vmf_stats(tot[[1L]], stats::setNames(tot[1L + seq_len(p)], colnames(X)))
    st$nobs <- tot[[p + 2L]]
    return(st)
  }
  M <- rowsum(M, g$k, reorder = FALSE)
  r <- M[, 1L + seq_len(p), drop = FALSE]
  dimnames(r) <- list(NULL, colnames(X))
  new_vmf_stats_groups(M[, 1L], r, g$groups, nobs = M[, p + 2L])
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

