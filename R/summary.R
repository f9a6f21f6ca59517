# Descriptive statistics of a sample of angles: circ_summary().
#
# Everything is computed on the angles in radians of their own frame (as
# read_angles() gives them, doubled for axial data) from the weighted
# trigonometric moments
#
#   C_p = sum w cos(p y) / W,  S_p = sum w sin(p y) / W,  p = 1, 2,
#
# and goes back with write_angles() (directions) or write_lengths() (the
# circular standard deviation and the standard errors, lengths on the
# circle).  The variance, dispersion, skewness and kurtosis are pure
# numbers; for axial data they are those of the doubled angles.

circ_summary <- function(y, weights = NULL, by = NULL,
                         probs = c(0.25, 0.5, 0.75), conf.level = 0.95,
                         R = 0L, units = NULL, zero = NULL, rotation = NULL,
                         template = NULL, axial = FALSE) {
  dname <- deparse1(substitute(y))
  rd <- read_angles(y, units = units, zero = zero, rotation = rotation,
                    template = template, axial = axial, arg = "y")
  x <- rd$x
  frame <- rd$frame
  n_all <- length(x)
  probs <- as_num(probs, "probs")
  if (anyNA(probs) || any(probs < 0 | probs > 1)) {
    stop("`probs` must be numbers between 0 and 1.", call. = FALSE)
  }
  conf.level <- as_num(conf.level, "conf.level")
  if (length(conf.level) != 1L || !(conf.level > 0 && conf.level < 1)) {
    stop("`conf.level` must be a single number between 0 and 1.",
         call. = FALSE)
  }
  R <- as_count(R, "R", min = 0L)
  if (any(is.infinite(x))) {
    stop("`y` must not contain infinite angles.", call. = FALSE)
  }
  if (!is.null(by)) {
    if (is.list(by) && !is.data.frame(by)) by <- interaction(by, drop = TRUE)
    if (length(by) != n_all) {
      stop(sprintf("`by` must have one value per angle (%d), not %d.",
                   n_all, length(by)), call. = FALSE)
    }
  }
  miss <- which(is.na(x) | (if (is.null(by)) FALSE else is.na(by)))
  w <- NULL
  scale <- 1
  if (!is.null(weights)) {
    cw <- check_weights(weights, n_all, miss, "angle")
    miss <- cw$omit
    w <- cw$w
    scale <- cw$scale
  }
  if (length(miss)) {
    x <- x[-miss]
    if (!is.null(by)) by <- by[-miss]
  }
  g <- if (is.null(by)) factor(rep_len("all", length(x)))
       else droplevels(as.factor(by))
  if (!length(x)) stop("`y` holds no non-missing angles.", call. = FALSE)
  lev <- levels(g)
  rows <- lapply(seq_along(lev), function(j) {
    i <- if (length(lev) == 1L) seq_along(x) else which(as.integer(g) == j)
    circ_describe(x[i], if (is.null(w)) NULL else w[i], probs, conf.level, R,
                  scale)
  })
  tab <- do.call(rbind, lapply(rows, `[[`, "row"))
  # Directions and lengths in the user's frame.
  ang <- c("mean", "median", "mean_lower", "mean_upper", "boot_lower",
           "boot_upper",
           grep("^q", names(tab), value = TRUE))
  for (nm in ang) tab[[nm]] <- plain_angles(write_angles(tab[[nm]], frame))
  for (nm in c("sd", "se_mean", "boot_se_mean")) {
    tab[[nm]] <- write_lengths(tab[[nm]], frame)
  }
  if (!is.null(by)) tab <- cbind(group = lev, tab, stringsAsFactors = FALSE)
  medians <- lapply(rows, function(r) {
    lapply(r$median_set, function(m) plain_angles(write_angles(m, frame)))
  })
  names(medians) <- lev
  structure(list(table = tab, median_sets = medians, frame = frame,
                 conf.level = conf.level, R = R, weighted = !is.null(w),
                 n_dropped = length(miss), data.name = dname,
                 grouped = !is.null(by)),
            class = "circ_summary")
}

# The summary row of one sample (radians of the frame; weights divided by
# their largest, `scale`, or NULL).  Weights count as frequencies: the
# standard error is that of a sample of size the total weight.
circ_describe <- function(x, w, probs, conf.level, R, scale = 1) {
  n <- length(x)
  W <- if (is.null(w)) n else sum(w)
  wmean <- if (is.null(w)) function(v) sum(v) / W else function(v) sum(w * v) / W
  C <- wmean(cos(x))
  S <- wmean(sin(x))
  rbar <- sqrt(C * C + S * S)
  m1 <- atan2(S, C)
  # Moments about the mean direction from the deviations d = y - m, in
  # forms without cancellation for concentrated samples: 1 - Rbar =
  # mean(1 - cos d) = mean 2 sin^2(d / 2) (Rbar = mean cos d at the mean
  # direction), 1 - a2 = 2 mean sin^2 d, and a2 - Rbar^4 = 4 v - 6 v^2 +
  # 4 v^3 - v^4 - 2 mean sin^2 d with v = 1 - Rbar.
  # The mean direction refined by the mean of the deviations from it, kept
  # apart from m (a double near m cannot hold it): the deviations are then
  # centred to their own rounding, which the skewness of a concentrated
  # sample (b2 / v^1.5) needs.
  d <- x - m1
  delta_m <- atan2(wmean(sin(d)), wmean(cos(d)))
  d <- d - delta_m
  m1 <- m1 + delta_m
  sd1 <- sin(d)
  sh <- sin(d / 2)
  v <- wmean(2 * sh * sh)                  # 1 - Rbar
  ss <- wmean(sd1 * sd1)                   # mean sin^2 d
  a2 <- 1 - 2 * ss                         # mean cos 2(y - m)
  b2 <- wmean(2 * sd1 * cos(d))            # mean sin 2(y - m)
  kurt_num <- v * (4 + v * (-6 + v * (4 - v))) - 2 * ss
  med <- circ_median(x, w)
  q <- circ_quantile(x, w, probs, med$median)
  names(q) <- sprintf("q%s", format(100 * probs, trim = TRUE))
  # Large-sample standard error of the mean direction (Fisher 1993, 4.21):
  # sigma^2 = delta / n, delta = (1 - a2) / (2 rbar^2); the interval is the
  # arc m +- arcsin(z sigma), the whole circle where z sigma >= 1.
  delta <- ss / rbar^2
  se <- sqrt(delta / (W * scale))
  z <- stats::qnorm((1 + conf.level) / 2)
  half <- if (is.finite(se) && z * se < 1) asin(z * se) else pi
  lo <- m1 - half
  hi <- m1 + half
  boot_se <- NA_real_
  boot_lo <- NA_real_
  boot_hi <- NA_real_
  # A sample without a mean direction (a resultant at the rounding level of
  # its sums) has none of the statistics about it; a single angle has no
  # standard error.
  if (rbar <= 16 * .Machine$double.eps) {
    m1 <- delta <- b2 <- a2 <- kurt_num <- NA_real_
  }
  if (n < 2L || is.na(m1)) se <- lo <- hi <- NA_real_
  if (R > 0L && n > 1L && !is.na(m1)) {
    bt <- circ_boot_mean(x, w, R, m1, conf.level)
    boot_se <- bt$se
    boot_lo <- bt$lower
    boot_hi <- bt$upper
  }
  row <- data.frame(
    n = n, weight = W * scale, mean = m1, median = med$median, rbar = rbar,
    variance = v, sd = sqrt(-2 * log1p(-v)), dispersion = delta,
    skewness = b2 / v^1.5, kurtosis = kurt_num / v^2,
    mardia_skewness = b2, mardia_kurtosis = a2,
    se_mean = se, mean_lower = lo, mean_upper = hi,
    boot_se_mean = boot_se, boot_lower = boot_lo, boot_upper = boot_hi,
    t(q), check.names = FALSE)
  list(row = row, median_set = med$set)
}

# The circular median: the minimisers m of the mean arc distance
#
#   d(m) = sum w (pi - |pi - |y - m||) / W,
#
# equivalently the maximisers of the mean of |pi - |y - m|| (angles reduced
# to [0, 2 pi)).  d is piecewise linear in m with corners at the angles
# and their antipodes, and its slope there changes by +2 w (passing an
# angle) and -2 w (passing an antipode): d is evaluated at every corner by
# summing the slopes from one evaluated directly, and the corners within
# rounding of the least value are evaluated directly again.  The minimisers
# are corners, or arcs between corners where the slope is zero; `set` lists
# them (a single direction, several, or the two ends of an arc, as c(from,
# to) counter-clockwise), and `median` is the direction halfway along the
# arc, or the circular mean of several isolated minimisers (NA where they
# have none).
circ_median <- function(x, w = NULL) {
  n <- length(x)
  if (is.null(w)) w <- rep(1, n)
  x <- x %% (2 * pi)
  if (n == 1L) return(list(median = x, set = list(x)))
  W <- sum(w)
  dist_at <- function(m) {
    vapply(m, function(mm) {
      a <- abs(x - mm)
      sum(w * (pi - abs(pi - a))) / W
    }, 0)
  }
  b <- c(x, (x + pi) %% (2 * pi))
  dw <- c(2 * w, -2 * w)
  o <- order(b)
  b <- b[o]
  dw <- dw[o]
  # The slopes after each corner, up to a constant c fixed by periodicity:
  # the slopes times the gaps sum to zero around the circle.
  gap <- diff(c(b, b[1L] + 2 * pi))
  cs <- cumsum(dw / W)
  slope <- cs - sum(cs * gap) / (2 * pi)
  m0 <- b[1L]
  d0 <- dist_at(m0)
  d <- d0 + c(0, cumsum(slope * gap)[-length(b)])
  # Candidates: the few corners nearest the least summed value, evaluated
  # again directly (the summed slopes err by about sqrt(n) eps pi; corners
  # within a generous bound of that of the least value are candidates).
  cand <- which(d <= min(d) + 64 * sqrt(n) * .Machine$double.eps * pi)
  if (length(cand) > 8L) cand <- cand[order(d[cand])[1:8]]
  cand <- cand[!duplicated(b[cand])]
  dc <- dist_at(b[cand])
  best <- min(dc)
  keep <- sort(cand[dc <= best + 8 * .Machine$double.eps * max(1, best) *
                      sqrt(n)])
  # The last sorted position of each corner's value (the slope after it),
  # and the next distinct corner.
  nb <- length(b)
  last <- vapply(keep, function(j) {
    while (j < nb && b[j + 1L] == b[j]) j <- j + 1L
    j
  }, 1L)
  nxt <- ifelse(last == nb, 1L, last + 1L)
  flat <- abs(slope[last]) <= 1e-9
  set <- list()
  used <- rep(FALSE, length(keep))
  # Arcs: runs of minimising corners joined by zero slopes.
  for (a in seq_along(keep)) {
    if (used[a]) next
    used[a] <- TRUE
    e <- a
    repeat {
      f <- match(nxt[e], keep)
      if (!flat[e] || is.na(f) || used[f]) break
      used[f] <- TRUE
      e <- f
    }
    set[[length(set) + 1L]] <- if (e == a) b[keep[a]]
                               else c(b[keep[a]], b[keep[e]])
  }
  mids <- vapply(set, function(v) {
    if (length(v) == 1L) v else v[1L] + ((v[2L] - v[1L]) %% (2 * pi)) / 2
  }, 0)
  med <- if (length(mids) == 1L) mids
         else {
           cs <- sum(cos(mids))
           ss <- sum(sin(mids))
           if (sqrt(cs^2 + ss^2) < 1e-12 * length(mids)) NA_real_
           else atan2(ss, cs)
         }
  list(median = med, set = set)
}

# Quantiles on the arc: the angles are measured counter-clockwise from the
# antipode of the median (the cut that the median puts furthest from the
# data), the linear quantiles of these taken (type 7 unweighted, the
# inverse of the weighted distribution function otherwise) and turned back.
circ_quantile <- function(x, w, probs, median) {
  if (!length(probs)) return(numeric())
  if (is.na(median)) return(rep(NA_real_, length(probs)))
  cut <- median - pi
  r <- (x - cut) %% (2 * pi)
  q <- if (is.null(w)) stats::quantile(r, probs, names = FALSE, type = 7)
       else {
         o <- order(r)
         cw <- cumsum(w[o]) / sum(w)
         r[o][pmin(findInterval(probs, cw, left.open = TRUE) + 1L, length(r))]
       }
  wrap_to_pi(q + cut)
}

# Bootstrap of the mean direction: R resamples, the deviations of their
# mean directions from the sample's wrapped to (-pi, pi]; the standard
# error is their root mean square and the interval the percentile arc.
circ_boot_mean <- function(x, w, R, m1, conf.level) {
  n <- length(x)
  if (is.null(w)) w <- rep(1, n)
  cw <- w * cos(x)
  sw <- w * sin(x)
  dev <- numeric(0)
  chunk <- max(1L, floor(2e6 / n))
  done <- 0L
  while (done < R) {
    m <- min(chunk, R - done)
    idx <- matrix(sample.int(n, n * m, replace = TRUE), n, m)
    Cb <- colSums(matrix(cw[idx], n, m))
    Sb <- colSums(matrix(sw[idx], n, m))
    dev <- c(dev, wrap_to_pi(atan2(Sb, Cb) - m1))
    done <- done + m
  }
  a <- (1 - conf.level) / 2
  qd <- stats::quantile(dev, c(a, 1 - a), names = FALSE, type = 6)
  list(se = sqrt(mean(dev^2)), lower = m1 + qd[1L], upper = m1 + qd[2L])
}

print.circ_summary <- function(x, digits = max(3L, getOption("digits") - 3L),
                               ...) {
  cat("Circular summary of ", x$data.name, "\n", sep = "")
  cat("Angles in ", frame_label(x$frame),
      if (isTRUE(x$frame$axial)) " (axial)", "\n", sep = "")
  if (x$n_dropped > 0L) cat(x$n_dropped, "observations dropped (missing)\n")
  tab <- x$table
  show <- setdiff(names(tab), c(if (!x$weighted) "weight",
                                if (x$R == 0L) c("boot_se_mean", "boot_lower",
                                                 "boot_upper")))
  cat(sprintf("Interval for the mean direction: %s%% (large-sample%s)\n",
              format(100 * x$conf.level), if (x$R > 0L)
                sprintf("; bootstrap, %d resamples", x$R) else ""))
  out <- tab[show]
  print.data.frame(out, digits = digits, row.names = FALSE, ...)
  multi <- vapply(x$median_sets, function(s) length(s) > 1L ||
                    length(s[[1L]]) > 1L, TRUE)
  for (g in names(x$median_sets)[multi]) {
    s <- x$median_sets[[g]]
    txt <- vapply(s, function(v) if (length(v) == 1L) format(v, digits = digits)
                  else sprintf("arc %s to %s", format(v[1L], digits = digits),
                               format(v[2L], digits = digits)), "")
    cat(sprintf("Median%s not unique; minimisers: %s\n",
                if (x$grouped) paste0(" of ", g) else "",
                paste(txt, collapse = ", ")))
  }
  invisible(x)
}

as.data.frame.circ_summary <- function(x, row.names = NULL, optional = FALSE,
                                       ...) {
  out <- x$table
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

tidy.circ_summary <- function(x, ...) {
  out <- x$table
  names(out)[names(out) == "mean"] <- "estimate"
  names(out)[names(out) == "se_mean"] <- "std.error"
  names(out)[names(out) == "mean_lower"] <- "conf.low"
  names(out)[names(out) == "mean_upper"] <- "conf.high"
  rownames(out) <- NULL
  out
}

glance.circ_summary <- function(x, ...) {
  tab <- x$table
  data.frame(nobs = sum(tab$n), groups = nrow(tab), weighted = x$weighted,
             axial = isTRUE(x$frame$axial))
}
