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
bessel_ratio_deriv(kappa, p = 2, A)
}
\arguments{
  \item{kappa}{numeric vector, matrix or array of concentrations,
    \eqn{\kappa \ge 0}{kappa >= 0}; \code{Inf} gives the limits
    \eqn{A_p = 1}{A_p = 1} and \eqn{A_p' = 0}{A_p' = 0}.}
  \item{p}{numeric vector of dimensions \eqn{p > 0}, of length 1 or the
    length of \code{kappa}.}
  \item{A}{optional numeric vector of values of \eqn{A_p(\kappa)}{A_p(kappa)}
    already at hand, of length 1 or the length of \code{kappa}. If it is
    missing, or \code{NA} for an element, the derivative is evaluated on
    its own to full accuracy; otherwise the identity below is evaluated at
    the given \code{A}.}
}
\details{
  For \eqn{\kappa \le 10^{-6}}{kappa <= 1e-6} the ratio is the three-term
  power series
  \eqn{\kappa/p - \kappa^3/(p^2(p+2)) + 2\kappa^5/((p+2)p^3(p+4))}{kappa/p -
  kappa^3/(p^2 (p+2)) + 2 kappa^5/((p+2) p^3 (p+4))}.
  Above that threshold it is evaluated to the last bits of a double at a
  bounded cost: by the power series of \eqn{I_1} and \eqn{I_0} (for
  \eqn{p = 2} and \eqn{\kappa < 25}{kappa < 25}) or the series form of
  Perron's continued fraction, both summed in extended precision, and for
  large \eqn{\kappa}{kappa} by Hankel's asymptotic expansion of the two
  Bessel functions. The relative error is below \eqn{10^{-15}}{1e-15} for
  \eqn{p} up to about 5000; for larger \eqn{p} it grows in a band of
  \eqn{\kappa}{kappa} below \eqn{0.35 (p/2)^2}{0.35 (p/2)^2} (about
  \eqn{10^{-14}}{1e-14} at \eqn{p = 10^4}{p = 1e4}). \eqn{\kappa = \infty}{kappa = Inf}
  gives \code{NaN}.

  The derivative uses the identity
  \deqn{A_p'(\kappa) = 1 - A_p(\kappa)^2 - (p - 1) A_p(\kappa) / \kappa}{
    A_p'(kappa) = 1 - A_p(kappa)^2 - (p - 1) A_p(kappa) / kappa}
  for \eqn{\kappa > 10^{-6}}{kappa > 1e-6}, with the supplied \code{A} unless
  it is \code{NA}, and the derivative of the power series below that
  threshold (where \code{A} is not used). For large \eqn{\kappa}{kappa} the
  derivative, about \eqn{(p - 1)/(2\kappa^2)}{(p - 1)/(2 kappa^2)}, is the
  difference of numbers near 1, so its relative accuracy falls like
  \eqn{10^{-16}\kappa^2}{1e-16 kappa^2}: about \eqn{10^{-6}}{1e-6} at
  \eqn{\kappa = 10^5}{kappa = 1e5}, and none left beyond
  \eqn{10^8}{1e8}.
}
\value{
  A double vector with the length, names and dimensions of \code{kappa}.
  Negative \code{kappa} or non-positive \code{p} give \code{NaN} with a
  warning, as R's own functions do outside their domain; \code{NA} stays
  \code{NA}.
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
