\name{bessel_ratio}
\alias{bessel_ratio}
\alias{bessel_ratio_deriv}
\title{Ratio of Modified Bessel Functions and Its Derivative}
\description{
  \code{bessel_ratio()} evaluates
  \deqn{A_p(\kappa) = \frac{I_{p/2}(\kappa)}{I_{p/2-1}(\kappa)},}{
    A_p(kappa) = I_{p/2}(kappa) / I_{p/2-1}(kappa),}
  the ratio of modified Bessel functions of the first kind that is the
  expected mean resultant length of a von Mises-Fisher distribution in
  dimension \eqn{p} (\eqn{p = 2}, the circle, gives
  \eqn{I_1(\kappa)/I_0(\kappa)}{I_1(kappa)/I_0(kappa)}).
  \code{bessel_ratio_deriv()} evaluates its derivative
  \eqn{A_p'(\kappa)}{A_p'(kappa)} with respect to \eqn{\kappa}{kappa}.
}
\usage{
bessel_ratio(kappa, p = 2)
bessel_ratio_deriv(kappa, p = 2, A = NA)
}
\arguments{
  \item{kappa}{numeric vector of concentrations, \eqn{\kappa \ge 0}{kappa >= 0}.}
  \item{p}{numeric vector of dimensions, of length 1 or the length of
    \code{kappa}.}
  \item{A}{numeric vector of values of \eqn{A_p(\kappa)}{A_p(kappa)} already
    at hand, of length 1 or the length of \code{kappa}; \code{NA} (the
    default) asks for it to be computed.}
}
\details{
  For \eqn{\kappa > 10^{-6}}{kappa > 1e-6} the ratio is the sum of the series
  form of Perron's continued fraction, taken until its terms underflow to
  zero; for smaller \eqn{\kappa}{kappa} it is the three-term power series
  \eqn{\kappa/p - \kappa^3/(p^2(p+2)) + 2\kappa^5/((p+2)p^3(p+4))}{kappa/p -
  kappa^3/(p^2 (p+2)) + 2 kappa^5/((p+2) p^3 (p+4))}.
  The terms of the continued-fraction series alternate in sign, so accuracy
  is lost to cancellation as \eqn{\kappa}{kappa} grows (an absolute error of
  about \eqn{10^{-9}}{1e-9} near \eqn{\kappa = 10^4}{kappa = 1e4}), and the
  work grows in proportion to \eqn{\kappa}{kappa}.

  The derivative uses the identity
  \deqn{A_p'(\kappa) = 1 - A_p(\kappa)^2 - (p - 1) A_p(\kappa) / \kappa}{
    A_p'(kappa) = 1 - A_p(kappa)^2 - (p - 1) A_p(kappa) / kappa}
  for \eqn{\kappa > 10^{-6}}{kappa > 1e-6}, with the supplied \code{A} unless
  it is \code{NA}, and the derivative of the power series below that
  threshold (where \code{A} is not used).
}
\value{
  A double vector of the length of \code{kappa}.
}
\seealso{
  \code{\link{kappa_mle}}, which inverts \eqn{A_2}.
}
\examples{
k <- c(0, 0.5, 5, 500)
bessel_ratio(k)
besselI(k, 1, TRUE) / besselI(k, 0, TRUE)   # the same, by R's besselI
bessel_ratio(2, p = 3)                       # coth(2) - 1/2
bessel_ratio_deriv(k)
bessel_ratio_deriv(k, A = bessel_ratio(k))   # reuse A_2 already computed
}
\keyword{math}
