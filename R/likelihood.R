# The von Mises density and score under the link parametrisation
# mu = 2 * atan(par[1]), kappa = exp(par[2]).

# A numeric parameter vector with at least the two link-scale values.
as_vm_par <- function(par) {
  par <- as_num(par, "par")
  if (length(par) < 2L) {
    stop(sprintf("`par` must have at least 2 elements, not %d.", length(par)),
         call. = FALSE)
  }
  par
}

# The angles for the routines, which read only their values: a double vector
# goes as it is, attributes (names, dim) and all, since as.double() would
# copy it in full before the (parallel) work starts.
vm_angles <- function(y) {
  if (is.double(y) && !is.object(y)) return(y)
  # A "circular" y is taken in radians of its own frame, where the density
  # (per radian) and the score are those of the user's angles.
  as_num(frame_angles(y, angle_frame(list(y = y))), "y")
}

vm_density <- function(y, par, log = FALSE, sum = FALSE, ncores = 1L) {
  y <- vm_angles(y)
  par <- as_vm_par(par)
  log <- as_flag(log, "log")
  sum <- as_flag(sum, "sum")
  ncores <- as_count(ncores, "ncores")
  .Call(circ_density, y, par, double(), log, sum, ncores)
}

vm_score <- function(y, par, sum = FALSE, ncores = 1L) {
  y <- vm_angles(y)
  par <- as_vm_par(par)
  sum <- as_flag(sum, "sum")
  ncores <- as_count(ncores, "ncores")
  res <- .Call(circ_score, y, par, double(), sum, ncores)
  colnames(res) <- c("location", "concentration")
  res
}
