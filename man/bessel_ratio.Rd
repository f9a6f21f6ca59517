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
  method. \eqn{\kappa = \infty}{kappa = Inf} gives the limit 1.

  \code{bessel_ratio_deriv()} with \code{A} missing (or \code{NA}) returns
  the derivative itself, evaluated without forming the identity
  \eqn{A_p' = 1 - A_p^2 - (p - 1) A_p / \kappa}{A_p' = 1 - A_p^2 - (p - 1)
  A_p / kappa}, which cancels badly for large \eqn{\kappa}{kappa}: for
  \eqn{\kappa < 30}{kappa < 30} and \eqn{p < 80} as the weighted mean
  \eqn{\sum a_k w_k y^k / \sum a_k y^k}{sum a_k w_k y^k / sum a_k y^k},
  \eqn{y = \kappa^2/4}{y = kappa^2/4}, of the positive weights \eqn{w_k}
  that the power series of \eqn{I_\nu^2}{I_nu^2} and of the numerator of
  \eqn{A_p'}{A_p'} share, and otherwise by a uniform asymptotic expansion
  in \eqn{1/\sqrt{((p-1)/2)^2 + \kappa^2}}{1/sqrt(((p-1)/2)^2 + kappa^2)}
  (the Debye expansion of the ratio for large \eqn{p}, Hankel's expansion
  for large \eqn{\kappa}{kappa}), plus
  \eqn{\cos(\pi(p-1)/2)\,\mathrm{sech}^2\kappa}{cos(pi (p-1)/2) sech^2(kappa)},
  its exponentially small part, which is all of it at \eqn{p = 1}. Against
  mpmath at 40 and more digits the relative error is below
  \eqn{10^{-15}}{1e-15} (measured at most \eqn{8 \times 10^{-16}}{8e-16})
  for every \eqn{p} from 1 to \eqn{10^6}{1e6} and \eqn{\kappa}{kappa}
  from 0 to \eqn{10^{300}}{1e300} where the value is a normal double;
  the derivative is positive down to the smallest subnormal double and 0
  only below it (for \eqn{p = 1} from \eqn{\kappa \approx 373}{kappa ~ 373}).
  \eqn{\kappa = \infty}{kappa = Inf} gives 0.

  With \code{A} supplied, \code{bessel_ratio_deriv()} evaluates the identity
  above at that \code{A}, exactly as the compiled routine does (for
  \eqn{\kappa > 10^{-6}}{kappa > 1e-6}; below that threshold the derivative
  of the three-term power series, where \code{A} is not used). This saves
  the ratio when it is already at hand, but from a double \code{A} the
  result, about \eqn{(p - 1)/(2\kappa^2)}{(p - 1)/(2 kappa^2)} for large
  \eqn{\kappa}{kappa}, is the difference of numbers near 1: its relative
  accuracy falls like \eqn{10^{-16}\kappa^2}{1e-16 kappa^2}, about
  \eqn{10^{-6}}{1e-6} at \eqn{\kappa = 10^5}{kappa = 1e5} and none left
  beyond \eqn{10^8}{1e8}.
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
