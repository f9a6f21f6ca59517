# Argument checks shared by the wrappers. Each stops with a message that
# names the offending argument, in the caller's terms.

# What `x` is, for an error message: "a character vector", "a data frame",
# "an object of class \"lm\"", "NULL".
type_label <- function(x) {
  article <- function(w) paste(if (grepl("^[aeiou]", w)) "an" else "a", w)
  if (is.null(x)) return("NULL")
  if (is.data.frame(x)) return("a data frame")
  if (is.factor(x)) return("a factor")
  if (is.function(x)) return("a function")
  if (is.environment(x)) return("an environment")
  if (is.object(x)) {
    return(sprintf("an object of class \"%s\"", class(x)[1L]))
  }
  if (is.list(x)) return("a list")
  if (is.atomic(x)) {
    kind <- switch(typeof(x), double = "numeric", integer = "integer",
                   typeof(x))
    shape <- if (is.matrix(x)) "matrix" else if (is.array(x)) "array"
             else "vector"
    return(article(paste(kind, shape)))
  }
  article(typeof(x))
}

# A numeric (or logical, for NA) vector, returned as double.
as_num <- function(x, arg) {
  if (!(is.numeric(x) || is.logical(x)) || is.object(x) && !is.numeric(x) ||
      is.factor(x)) {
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

# A single whole number, returned as integer; with `min` given, at least
# that.
as_count <- function(x, arg, min = NULL) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || x != round(x) ||
      abs(x) > .Machine$integer.max) {
    stop(sprintf("`%s` must be a single whole number.", arg), call. = FALSE)
  }
  if (!is.null(min) && x < min) {
    stop(sprintf("`%s` must be at least %d.", arg, min), call. = FALSE)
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

# The names, dim and dimnames of `like` put on `value`, as R's vectorised
# math functions keep them.
keep_shape <- function(value, like) {
  if (!is.null(dim(like))) {
    dim(value) <- dim(like)
    dimnames(value) <- dimnames(like)
  } else if (!is.null(names(like))) {
    names(value) <- names(like)
  }
  value
}

# R's convention for a result outside the domain: NaN in place, and one
# warning if any NaN arose from arguments that were not missing.
nan_with_warning <- function(value, produced) {
  if (any(produced, na.rm = TRUE)) {
    warning(simpleWarning("NaNs produced", call = sys.call(-1L)))
  }
  value
}

# The first element of a character argument, which must be one of
# `choices` (as a method's `scale =` or `part =`).
as_choice <- function(x, arg, choices) {
  if (!is.character(x) || length(x) < 1L || is.na(x[1L]) ||
      !x[1L] %in% choices) {
    q <- sprintf('"%s"', choices)
    stop(sprintf("`%s` must be %s or %s.", arg,
                 paste(q[-length(q)], collapse = ", "), q[length(q)]),
         call. = FALSE)
  }
  x[1L]
}

