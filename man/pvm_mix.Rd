\name{pvm_mix}
\alias{pvm_mix}
\alias{qvm_mix}
\title{Distribution Function and Quantiles of a von Mises Mixture}
\description{
  The probability of an arc under a mixture of von Mises distributions,
  \eqn{P(\mathrm{from} < Y \le q)}{P(from < Y <= q)}, and its inverse.
}
\usage{
pvm_mix(q, mu, kappa, pi = NULL, lower.tail = TRUE,
        log.p = FALSE, from = NULL, units = NULL, zero = NULL, rotation = NULL,
        template = NULL)
qvm_mix(p, mu, kappa, pi = NULL, lower.tail = TRUE,
        log.p = FALSE, from = NULL, units = NULL, zero = NULL, rotation = NULL,
        template = NULL)
}
\arguments{
  \item{q}{angles.}
  \item{p}{probabilities.}
  \item{mu}{the mean directions of the \eqn{K} components.}
  \item{kappa}{their concentrations, recycled to length \eqn{K}.}
  \item{pi}{their weights, non-negative and rescaled to sum 1; by default
    equal.}
  \item{from}{the start of the arc, an angle in the same frame; by default
    half a turn before the frame's zero (\eqn{-\pi}{-pi} radians,
    \eqn{-180} degrees).}
  \item{lower.tail}{if \code{FALSE}, the probability of the rest of the
    circle, \eqn{P(q < Y \le \mathrm{from} + 2\pi)}{P(q < Y <= from + 2
    pi)}.}
  \item{log.p}{if \code{TRUE}, probabilities as their logarithms.}
  \item{units, zero, rotation, template}{the frame of plain numeric
    angles, as for \code{\link{pvm}}.}
}
\details{
  \code{pvm_mix()} is \eqn{\sum_k \pi_k P_k(\mathrm{from} < Y \le q)}{sum_k
  pi_k P_k(from < Y <= q)}, \eqn{q} taken modulo one turn into
  \eqn{(\mathrm{from}, \mathrm{from} + 2\pi]}{(from, from + 2 pi]}, each
  component's probability from \code{\link{pvm}}. The common origin makes
  the probability-integral transform of a fitted mixture independent of
  the order of its components. \code{qvm_mix()} finds the angle \eqn{q} in
  \eqn{(\mathrm{from}, \mathrm{from} + 2\pi]}{(from, from + 2 pi]} with
  that probability by bisection of the arc's length, all probabilities at
  once, to the spacing of doubles. Probabilities outside \eqn{[0, 1]} give
  \code{NaN} with a warning.

  Against numerical integration of \code{\link{dvm_mix}} (\code{integrate},
  relative tolerance \eqn{10^{-13}}{1e-13}) at 200 angles over the circle
  and three components (\eqn{\kappa = 0.5, 12, 3}{kappa = 0.5, 12, 3}), the
  probabilities agree to \eqn{4.4 \times 10^{-16}}{4.4e-16} absolutely,
  both tails, and \code{qvm_mix()} returns the angles to
  \eqn{3.1 \times 10^{-15}}{3.1e-15}. Being differences of distribution
  functions, the probabilities carry an absolute, not a relative, error of
  that size in the far tails.
}
\value{A numeric vector; for \code{qvm_mix()}, angles in the frame's units.}
\seealso{\code{\link{dvm_mix}}, \code{\link{pvm}}, \code{\link{vm_mix}}}
\examples{
pvm_mix(c(-1, 0, 1), mu = c(0, 2), kappa = c(4, 10), pi = c(0.3, 0.7))
qvm_mix(c(0.25, 0.5, 0.75), mu = c(0, 2), kappa = c(4, 10), pi = c(0.3, 0.7))
# The probability-integral transform of a fitted mixture
set.seed(2)
y <- c(rvm(60, 0, 8), rvm(40, 2.5, 4))
fit <- vm_mix(y, 2)
u <- pvm_mix(y, fit$mu, fit$kappa, fit$pi)
}
\keyword{distribution}
