# Argument checks shared by the wrappers. Each stops with a message that
# names the offending argument, in the caller's terms.

type_label <- function(x) {
  if (is.null(x)) "NULL" else paste0("a ", class(x)[1L], " vector")
}

# A numeric (or logical, for NA) vector, returned as double.
as_num <- function(x, arg) {
  if (!(is.numeric(x) || is.logical(x)) || is.object(x) && !is.numeric(x)) {
    stop(sprintf("`%s` must be a numeric vector, not %s.", arg, type_label(x)),
         call. = FALSE)
  }
  as.double(x)
}

# A numeric vector of length 1 or `n`, returned as double.
as_num_recycled <- function(x, arg, n, n_arg) {
  x <- as_num(x, arg)
  if (length(x) != 1L && length(x) != n) {
    stop(sprintf("`%s` must have length 1 or the length of `%s` (%d), not %d.",
                 arg, n_arg, n, length(x)), call. = FALSE)
  }
  x
}

# A single whole number, returned as integer.
as_count <- function(x, arg) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || x != round(x) ||
      abs(x) > .Machine$integer.max) {
    stop(sprintf("`%s` must be a single whole number.", arg), call. = FALSE)
  }
  as.integer(x)
}

# A single TRUE or FALSE, returned as integer.
as_flag <- function(x, arg) {
  if (!(is.logical(x) || is.numeric(x)) || length(x) != 1L || is.na(x)) {
    stop(sprintf("`%s` must be TRUE or FALSE.", arg), call. = FALSE)
  }
  as.integer(as.logical(x))
}
