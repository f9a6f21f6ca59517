\name{dvm_mix}
\alias{dvm_mix}
\alias{rvm_mix}
\title{The Mixture of von Mises Distributions}
\description{
  Density and random draws of a finite mixture of von Mises distributions
  on the circle.
}
\usage{
dvm_mix(x, mu, kappa, pi = NULL, log = FALSE, units = NULL, zero = NULL,
        rotation = NULL, template = NULL)
rvm_mix(n, mu, kappa, pi = NULL, units = NULL, zero = NULL, rotation = NULL,
        template = NULL)
}
\arguments{
  \item{x}{angles (radians unless the frame arguments say otherwise, or a
    \code{"circular"} object of package \pkg{circular}). The density is
    per radian, as \code{\link{dvm}}'s.}
  \item{units, zero, rotation, template}{the frame of plain numbers, as in
    \code{\link{dvm}}; draws come back in it (degrees in \eqn{[0, 360)},
    hours in \eqn{[0, 24)}, radians in \eqn{(-\pi, \pi]}{(-pi, pi]}).}
  \item{n}{number of draws (or a vector, whose length is used).}
  \item{mu}{the mean directions of the \eqn{K} components (in the frame of
    \code{x} where that is a \code{"circular"} object).}
  \item{kappa}{their concentrations, recycled to length \eqn{K}.}
  \item{pi}{their weights, non-negative and rescaled to sum 1; by default
    equal.}
  \item{log}{if \code{TRUE}, the log-density.}
}
\details{
  \code{dvm_mix()} is \eqn{\sum_k \pi_k f(x; \mu_k, \kappa_k)}{sum_k pi_k
  f(x; mu_k, kappa_k)} with the von Mises densities of \code{\link{dvm}}
  (with respect to arc length in radians), added as log-sum-exp of their
  logarithms, so that the log-density stays finite far in the tails at
  large concentrations. \code{rvm_mix()} draws the components with
  probabilities \code{pi} and then the angles from them by
  \code{\link{rvm}}, in \eqn{(-\pi, \pi]}{(-pi, pi]} (or in the frame of a
  \code{"circular"} \code{mu}).
}
\value{
  \code{dvm_mix()}: a numeric vector. \code{rvm_mix()}: the angles, with
  the drawn components in the attribute \code{"component"}.
}
\seealso{\code{\link{vm_mix}}, \code{\link{dvm}}}
\examples{
dvm_mix(c(0, 1, 2), mu = c(0, 2), kappa = c(4, 10), pi = c(0.3, 0.7))
integrate(dvm_mix, -pi, pi, mu = c(0, 2), kappa = c(4, 10))
y <- rvm_mix(5, mu = c(0, 2), kappa = c(4, 10))
attr(y, "component")
}
\keyword{distribution}
