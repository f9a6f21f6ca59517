\name{kappa_mle}
\alias{kappa_mle}
\title{Maximum-Likelihood Concentration of a von Mises Sample}
\description{
  Solves \eqn{A_2(\kappa) = I_1(\kappa)/I_0(\kappa) = \rho}{A_2(kappa) =
  I_1(kappa)/I_0(kappa) = rho} for \eqn{\kappa}{kappa}: the maximum-likelihood
  estimate of the von Mises concentration of a sample whose mean resultant
  length is \eqn{\rho}{rho}.
}
\usage{
kappa_mle(rho, maxit = 100L)
}
\arguments{
  \item{rho}{numeric vector of mean resultant lengths,
    \eqn{0 \le \rho < 1}{0 <= rho < 1}.}
  \item{maxit}{a single whole number, the largest number of iterations per
    element.}
}
\details{
  Each element is solved on its own by the Newton-Fourier method. The root
  is bracketed by the Amos-type bounds of \code{\link{kappa_bounds}} at
  order 0. \eqn{A_2} is increasing and concave, so Newton steps from the
  lower end stay below the root, while steps from the upper end that use the
  slope taken at the lower end stay above it; the bracket shrinks
  quadratically. The iteration stops as soon as the two ends agree to a
  relative \eqn{10^{-6}}{1e-6} (usually after one to four iterations), or
  after \code{maxit} iterations, and the midpoint of the last bracket is
  returned.

  The result is within a relative \eqn{10^{-6}}{1e-6} of the root, and
  usually far closer, for \eqn{\kappa}{kappa} up to about
  \eqn{10^8}{1e8} (\eqn{\rho}{rho} within about \eqn{10^{-8}}{1e-8} of 1).
  Closer to 1 the derivative of the ratio is lost to rounding and the
  iteration stops with the bracket it has. If the two ends cross by more
  than the tolerance, the line \samp{DAMN IT, no convergence!} is written to
  the console and the midpoint is returned all the same.
  \eqn{\rho = 0}{rho = 0} gives 0; \eqn{\rho = 1} and \code{NA} give \code{NaN};
  \code{maxit} of 0 or less returns the midpoint of the bounds.
}
\value{
  A double vector of the length of \code{rho}.
}
\seealso{
  \code{\link{vm_fit}} for the whole fit of a sample;
  \code{\link{bessel_ratio}}, \code{\link{kappa_bounds}}.
}
\examples{
rho <- c(0.3, 0.5, 0.9, 0.999)
k <- kappa_mle(rho)
k
bessel_ratio(k) - rho   # close to zero
}
\keyword{math}
