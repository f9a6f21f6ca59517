\name{kappa_ginv}
\alias{kappa_ginv}
\title{Closed-Form Inverse Underlying the Amos-Type Bounds}
\description{
  Solves \eqn{\rho = \kappa / (\alpha + \sqrt{\kappa^2 + \beta^2})}{rho =
  kappa / (alpha + sqrt(kappa^2 + beta^2))} for \eqn{\kappa}{kappa}.
}
\usage{
kappa_ginv(rho, alpha, beta)
}
\arguments{
  \item{rho}{numeric vector (or matrix) of values
    \eqn{0 \le \rho \le 1}{0 <= rho <= 1}.}
  \item{alpha, beta}{numeric vectors of length 1 or the length of
    \code{rho}.}
}
\details{
  The value is
  \deqn{\frac{\rho\,(\alpha + \sqrt{\rho^2\alpha^2 + (1 - \rho^2)\beta^2})}{1 - \rho^2},}{
    rho (alpha + sqrt(rho^2 alpha^2 + (1 - rho^2) beta^2)) / (1 - rho^2),}
  the solution \eqn{\kappa \ge 0}{kappa >= 0} for \eqn{\alpha \ge 0}{alpha >= 0}
  and \eqn{0 \le \rho < 1}{0 <= rho < 1}; only \eqn{\beta^2}{beta^2} enters.
  Functions of this form with suitable \eqn{\alpha}{alpha} and
  \eqn{\beta}{beta} bound the Bessel ratio from below and above (Amos, 1974),
  so their inverses bound its inverse (\code{\link{kappa_bounds}}).
  \eqn{\rho = 1}{rho = 1} gives \code{Inf} (or \code{NaN} where
  \eqn{\alpha = 0}{alpha = 0}). Values of \eqn{\rho}{rho} outside
  \eqn{[0, 1]} give \code{NaN} with a warning, as does a negative quantity
  under the square root.

  The function was called \code{ginv()} in earlier versions; it was renamed
  so as not to mask \code{MASS::ginv()}.
}
\value{
  A double vector with the length, names and dimensions of \code{rho}.
}
\references{
  Amos, D. E. (1974). Computation of modified Bessel functions and their
  ratios. \emph{Mathematics of Computation}, \bold{28}, 239--251.
}
\seealso{
  \code{\link{kappa_bounds}}.
}
\examples{
k <- kappa_ginv(0.5, alpha = 0.5, beta = 1.5)
k / (0.5 + sqrt(k^2 + 1.5^2))   # 0.5
}
\keyword{math}
