\name{kappa_mle}
\alias{kappa_mle}
\title{Maximum-Likelihood Concentration from the Mean Resultant Length}
\description{
  Solves \eqn{A_p(\kappa) = I_{p/2}(\kappa)/I_{p/2-1}(\kappa) = \rho}{A_p(kappa)
  = I_{p/2}(kappa)/I_{p/2-1}(kappa) = rho} for \eqn{\kappa}{kappa}: the
  maximum-likelihood estimate of the concentration of a von Mises
  (\eqn{p = 2}) or von Mises-Fisher sample in dimension \eqn{p} whose mean
  resultant length is \eqn{\rho}{rho}.
}
\usage{
kappa_mle(rho, p = 2, maxit = 100L)
}
\arguments{
  \item{rho}{numeric vector (or matrix) of mean resultant lengths,
    \eqn{0 \le \rho \le 1}{0 <= rho <= 1}.}
  \item{p}{numeric vector of dimensions, of length 1 or the length of
    \code{rho}: any finite \eqn{p > 0}{p > 0} (the accuracy below is
    measured from \eqn{p = 1}{p = 1} to \eqn{10^{308}}{1e308}).}
  \item{maxit}{a single whole number, at least 1: the largest number of
    Newton iterations per element.}
}
\details{
  The root is bracketed by the Amos-type bounds of \code{\link{kappa_bounds}}
  at order \eqn{\nu = p/2 - 1}{nu = p/2 - 1}. For \eqn{p = 2} the
  Newton-Fourier solver of the compiled library (good to a relative
  \eqn{10^{-6}}{1e-6}) gives the first iterate, for other \eqn{p} the
  midpoint of the bounds. Safeguarded Halley-Newton steps on
  \code{\link{bessel_ratio}} and \code{\link{bessel_ratio_deriv}}, with
  bisection of the bracket as the fallback, bring it to within a few units
  in the last place, vectorised over the elements. From
  \eqn{p = 2^{60}}{p = 2^60} on, where the ratio is
  \eqn{z/(1 + \sqrt{1 + z^2})}{z / (1 + sqrt(1 + z^2))},
  \eqn{z = \kappa/\nu}{z = kappa / nu}, to a relative
  \eqn{O(1/\nu)}{O(1/nu)} below \eqn{2^{-59}}{2^-59}, the estimate is the
  root of that, \eqn{\kappa = 2\nu\rho/(1 - \rho^2)}{kappa = 2 nu rho /
  (1 - rho^2)}, without iteration.

  The last step chooses the double: the first one, in the order of a
  bisection over the bit patterns of all positive doubles, at which the
  computed \eqn{A_p}{A_p} reaches \eqn{\rho}{rho}. Only the few nodes of
  that bisection near the root are evaluated. Because all values of
  \eqn{\rho}{rho} share the same bisection, the result is non-decreasing in
  \eqn{\rho}{rho}, also over runs of consecutive doubles and where the
  computed ratio is not monotone in its last bits.

  The relative error is at most
  \eqn{4 \epsilon (1 + c)}{4 eps (1 + cond)}, with
  \eqn{\epsilon = 2^{-53}}{eps = 2^-53} and the condition number
  \eqn{c = \rho / (\kappa A_p'(\kappa))}{cond = rho / (kappa A_p'(kappa))}
  of the root (about 1 for small \eqn{\rho}{rho}, about \eqn{2\kappa}{2
  kappa} near 1), for \eqn{\rho}{rho} from 0 to \eqn{1 - 2^{-53}}{1 - 2^-53}:
  against 50-digit roots (mpmath) at \eqn{p}{p} = 1, 2, 3, 10, 100,
  \eqn{10^4}{1e4}, \eqn{10^6}{1e6}, \eqn{10^{10}}{1e10},
  \eqn{10^{16}}{1e16}, \eqn{10^{17}}{1e17}, \eqn{10^{19}}{1e19},
  \eqn{10^{100}}{1e100} and \eqn{10^{308}}{1e308} the largest error is
  0.36 of that bound (0.25 up to \eqn{p = 10^{100}}{p = 1e100}).
  For small \eqn{\rho}{rho}, \eqn{\kappa \approx p\rho}{kappa ~ p rho}.
  Where the root lies beyond the largest double (at large \eqn{p}: for
  \eqn{p = 10^{308}}{p = 1e308} from \eqn{\rho \approx 0.7598}{rho ~
  0.7598}) the result is \code{Inf}, as in overflow.

  \eqn{\rho = 0}{rho = 0} gives 0 and \eqn{\rho = 1}{rho = 1} gives
  \code{Inf}. Values of \eqn{\rho}{rho} outside \eqn{[0, 1]}, and
  \eqn{p \le 0}{p <= 0}, give \code{NaN} with one warning; \code{NaN}
  gives \code{NaN} and \code{NA} gives \code{NA}. Nothing is written to the
  console.
}
\value{
  A double vector with the length, names and dimensions of \code{rho}.
}
\references{
  Amos, D. E. (1974). Computation of modified Bessel functions and their
  ratios. \emph{Mathematics of Computation}, \bold{28}, 239--251.
}
\seealso{
  \code{\link{vm_fit}} for the whole fit of a sample;
  \code{\link{bessel_ratio}}, \code{\link{kappa_bounds}}.
}
\examples{
rho <- c(0.3, 0.5, 0.9, 0.999)
k <- kappa_mle(rho)
k
bessel_ratio(k) - rho        # zero, or a unit in the last place
kappa_mle(0.5, p = 3)        # the sphere: coth(k) - 1/k = 0.5
kappa_mle(c(0, 1, 1e-10))    # 0, Inf, and about 2e-10
}
\keyword{math}
