vm_fit <- function(y, ...) {
  stop("not implemented yet")
}
