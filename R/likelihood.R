vm_density <- function(y, par, log = FALSE, sum = FALSE, ncores = 1L) {
  stop("not implemented yet")
}

vm_score <- function(y, par, sum = FALSE, ncores = 1L) {
  stop("not implemented yet")
}
