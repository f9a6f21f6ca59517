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
  For \eqn{\kappa \le 10^{-6}}{kappa <= 1e-6} the ratio is the three-term
  power series
  \eqn{\kappa/p - \kappa^3/(p^2(p+2)) + 2\kappa^5/((p+2)p^3(p+4))}{kappa/p -
  kappa^3/(p^2 (p+2)) + 2 kappa^5/((p+2) p^3 (p+4))}.
  Above that threshold it is evaluated to the last bits of a double at a
  bounded cost (a few microseconds at most), by one of four methods chosen
  by \eqn{p} and \eqn{\kappa}{kappa}: for \eqn{p = 2}, polynomial fits of
  \eqn{I_1/I_0}{I1/I0} on 51 pieces (\eqn{\kappa < 1/2}{kappa < 1/2}, 49
  intervals of length 1/2 up to 25, and a polynomial in \eqn{1/\kappa}{1/kappa}
  beyond); for \eqn{p \ge 100}{p >= 100}, at every \eqn{\kappa}{kappa}, a
  uniform expansion of the ratio in powers of \eqn{2/p} (of the kind of
  Debye's expansion of \eqn{I_\nu(\nu z)}{I_nu(nu z)}); for other
  \eqn{p < 100}, the series form of Perron's continued fraction, summed in
  extended precision, up to
  \eqn{\kappa = \max(25, 0.35 (p/2)^2 + 10)}{kappa = max(25, 0.35 (p/2)^2 + 10)},
  and Hankel's asymptotic expansion of the two Bessel functions beyond.
  Measured against 50-digit values over \eqn{p} from 1 to \eqn{10^6}{1e6}
  and \eqn{\kappa}{kappa} from \eqn{10^{-6}}{1e-6} to \eqn{10^{300}}{1e300}
  (both sides of every change of method included), the error is below
  0.51 units in the last place (a relative \eqn{1.1 \times 10^{-16}}{1.1e-16}),
  that is, the result is the correctly rounded ratio but in rare near-ties,
  except at \eqn{\kappa = 10^{-6}}{kappa = 1e-6} itself, where the power
  series is within 0.76 units; and the value does not decrease by more than one unit in the last place
  from one double \eqn{\kappa}{kappa} to the next across the changes of
  method. \eqn{\kappa = \infty}{kappa = Inf} gives \code{NaN}.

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
