\name{kappa_bounds}
\alias{kappa_bounds}
\title{Amos-Type Bounds on the Inverse Bessel Ratio}
\description{
  Lower and upper bounds on the \eqn{\kappa}{kappa} with
  \eqn{I_{\nu+1}(\kappa) / I_\nu(\kappa) = \rho}{I_{nu+1}(kappa) /
  I_nu(kappa) = rho}.
}
\usage{
kappa_bounds(rho, nu = 0)
}
\arguments{
  \item{rho}{numeric vector of values \eqn{0 \le \rho \le 1}{0 <= rho <= 1},
    e.g. mean resultant lengths; values outside \eqn{[0, 1]} give
    \code{NaN} with a warning.}
  \item{nu}{numeric vector of orders \eqn{\nu = p/2 - 1}{nu = p/2 - 1}, of
    length 1 or the length of \code{rho}; 0 (the default) is the circle.}
}
\details{
  With \eqn{G(\rho, \alpha, \beta)}{G(rho, alpha, beta)} as in
  \code{\link{kappa_ginv}}, the lower bound is the larger of
  \eqn{G(\rho, \nu, \nu + 2)}{G(rho, nu, nu + 2)} and
  \eqn{G(\rho, \nu + 1/2, \sqrt{(\nu + 1/2)(\nu + 3/2)})}{G(rho, nu + 1/2,
  sqrt((nu + 1/2)(nu + 3/2)))}, and the upper bound is
  \eqn{G(\rho, \nu + 1/2, \nu + 3/2)}{G(rho, nu + 1/2, nu + 3/2)}.
  At \eqn{\nu = 0}{nu = 0} the second lower inverse uses
  \eqn{\beta^2 = 0.7499999934451599}{beta^2 = 0.7499999934451599}, the square
  of \eqn{\sqrt{0.75}}{sqrt(0.75)} cut to seven decimals, so its value lies
  a relative \eqn{10^{-9}}{1e-9} or so below the limit as
  \eqn{\nu \to 0}{nu -> 0}.
  For \eqn{0 < \rho < 1}{0 < rho < 1} and \eqn{\nu \ge 0}{nu >= 0} the root
  lies between the two bounds, which are close (a relative gap of about
  \eqn{\rho^2/6}{rho^2/6} at \eqn{\nu = 0}{nu = 0} and small
  \eqn{\rho}{rho}); \code{\link{kappa_mle}} starts from them.

  Each inverse is evaluated with \eqn{1 - \rho^2}{1 - rho^2} formed as
  \eqn{(1 - \rho)(1 + \rho)}{(1 - rho)(1 + rho)} and the rest in
  double-double arithmetic, rounded once, so for
  \eqn{0 \le \rho < 1}{0 <= rho < 1} and \eqn{\nu \ge 0}{nu >= 0} a bound
  is within about half a unit in the last place of its formula at the given
  \eqn{\rho}{rho} and \eqn{\nu}{nu}, also as \eqn{\rho}{rho} approaches 1,
  and no square overflows on the way. Checked against roots computed with mpmath for
  \eqn{\nu \in \{0, 0.5, 1, 10, 100, 10^4\}}{nu in {0, 0.5, 1, 10, 100,
  1e4}} and \eqn{\rho}{rho} from 0 to \eqn{1 - 2^{-53}}{1 - 2^-53}, the
  computed lower bound never exceeds the root, nor the upper bound fall
  short of it, by more than half a unit in the last place.

  \eqn{\rho = 1}{rho = 1} gives infinite bounds. Values of \eqn{\rho}{rho}
  outside \eqn{[0, 1]} give \code{NaN} with a warning; so does the lower
  bound at orders between \eqn{-1.5} and \eqn{-0.5}.
}
\value{
  A double matrix with one row per element of \code{rho} (named by the
  names of \code{rho}, if any) and columns \code{lower} and \code{upper}.
}
\references{
  Amos, D. E. (1974). Computation of modified Bessel functions and their
  ratios. \emph{Mathematics of Computation}, \bold{28}, 239--251.
}
\seealso{
  \code{\link{kappa_mle}}, \code{\link{kappa_ginv}}, \code{\link{bessel_ratio}}.
}
\examples{
b <- kappa_bounds(c(0.1, 0.5, 0.9, 0.99))
b
bessel_ratio(b)                 # brackets rho, still a matrix
kappa_bounds(0.5, nu = 0.5)     # the sphere
}
\keyword{math}
