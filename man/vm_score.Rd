\name{vm_score}
\alias{vm_score}
\title{Score of the von Mises Log-Likelihood}
\description{
  Evaluates, at each angle of a vector, the derivatives of the von Mises
  log-density with respect to the two link-scale parameters, in parallel,
  and returns them per observation or summed (the gradient of the
  log-likelihood).
}
\usage{
vm_score(y, par, sum = FALSE, ncores = 1L)
}
\arguments{
  \item{y}{numeric vector of angles in radians.}
  \item{par}{numeric vector whose first two elements are the location and
    the concentration on their link scales, as in \code{\link{vm_density}}.}
  \item{sum}{\code{TRUE} to return the sums over the observations.}
  \item{ncores}{number of threads to use, as in \code{\link{vm_density}}.}
}
\details{
  With \eqn{\mu = 2\arctan(par[1])}{mu = 2 * atan(par[1])},
  \eqn{\kappa = \exp(par[2])}{kappa = exp(par[2])} and
  \eqn{A = I_1(\kappa)/I_0(\kappa)}{A = I1(kappa) / I0(kappa)}, the scores of
  an angle \eqn{y} are
  \deqn{\sin(y - \mu)\, g, \quad g = 2\kappa / (1 + \tan^2(\mu/2)),}{sin(y - mu) * g,
        g = 2 * kappa / (1 + tan(mu / 2)^2),}
  for the location and \eqn{(\cos(y - \mu) - A)\kappa}{(cos(y - mu) - A) * kappa}
  for the concentration. The Bessel ratio comes from R's scaled Bessel
  functions up to \eqn{\kappa = 10^5}{kappa = 1e5} and from Hankel's
  asymptotic expansion beyond. For very large \eqn{\kappa}{kappa} the
  concentration score carries an absolute rounding error of about
  \eqn{10^{-16}\kappa}{1e-16 * kappa}, since \eqn{\cos(y - \mu)}{cos(y - mu)}
  and \eqn{A} are both close to 1.
}
\value{
  A numeric matrix with columns \code{location} and \code{concentration}
  and one row per angle, or a single row of sums when \code{sum = TRUE}
  (zeros for an empty \code{y}).
}
\seealso{\code{\link{vm_density}}.}
\examples{
y <- c(-0.3, 0.1, 0.4, 1.2)
par <- c(tan(0.2 / 2), log(3))
vm_score(y, par)
vm_score(y, par, sum = TRUE)
}
\keyword{distribution}
