\name{vm_density}
\alias{vm_density}
\title{von Mises Density and Log-Likelihood}
\description{
  Evaluates the von Mises density, or its logarithm, at each angle of a
  vector for one pair of link-scale parameters, in parallel, and returns the
  values per observation or their sum (with \code{log = TRUE}, the
  log-likelihood of the sample).
}
\usage{
vm_density(y, par, log = FALSE, sum = FALSE, ncores = 1L)
}
\arguments{
  \item{y}{numeric vector of angles in radians.}
  \item{par}{numeric vector whose first two elements are the location and
    the concentration on their link scales: \eqn{\mu = 2\arctan(par[1])}{mu =
    2 * atan(par[1])} and \eqn{\kappa = \exp(par[2])}{kappa = exp(par[2])}.
    Further elements are ignored.}
  \item{log}{\code{TRUE} for log-densities.}
  \item{sum}{\code{TRUE} to return the sum over the observations.}
  \item{ncores}{number of threads to use; values below 1 mean one thread.
    The count used is capped by the number of processors available, the
    OpenMP thread limit (\env{OMP_THREAD_LIMIT}) and the amount of work
    (small vectors run on one thread). In a process forked from one that
    has already run threads (for example inside
    \code{parallel::mclapply}) the computation runs on one thread.}
}
\details{
  The log-density is
  \deqn{\log f(y) = (\cos(y - \mu) - 1)\kappa + c, \quad
        c = -1.837877 - \log(e^{-\kappa} I_0(\kappa)),}{log f(y) = (cos(y - mu) - 1) * kappa + c,
        c = -1.837877 - log(exp(-kappa) * I0(kappa)),}
  where 1.837877 is \eqn{\log(2\pi)}{log(2 * pi)} rounded to six decimals,
  so densities are those of the von Mises distribution raised by a
  relative \eqn{6.6 \times 10^{-8}}{6.6e-8}. The scaled Bessel function is R's
  (\code{besselI(kappa, 0, TRUE)}) up to \eqn{\kappa = 10^5}{kappa = 1e5} and
  Hankel's asymptotic expansion beyond, so results stay finite and accurate
  for every finite \eqn{\kappa}{kappa}; \code{par[2]} above about 709.78
  makes \eqn{\kappa}{kappa} infinite and the results \code{NaN}.

  Per-observation values do not depend on \code{ncores}; sums may differ in
  the last bits between thread counts, since the order of additions
  differs.
}
\value{
  A numeric vector of the length of \code{y}, or of length 1 when
  \code{sum = TRUE} (0 for an empty \code{y}).
}
\seealso{\code{\link{vm_score}} for the gradient.}
\examples{
y <- c(-0.3, 0.1, 0.4, 1.2)
par <- c(tan(0.2 / 2), log(3))   # mu = 0.2, kappa = 3
vm_density(y, par)
vm_density(y, par, log = TRUE, sum = TRUE)
# The negative log-likelihood as a function of the link-scale parameters
nll <- function(p) -vm_density(y, p, log = TRUE, sum = TRUE)
optim(c(0, 0), nll, method = "BFGS")$par
}
\keyword{distribution}
