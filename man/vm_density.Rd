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
  \item{y}{numeric vector of angles in radians, or a \code{circular}
    object (package \pkg{circular}), taken in radians of its own frame
    (measured from its zero in its sense of rotation; the density stays per
    radian).}
  \item{par}{numeric vector whose first two elements are the location and
    the concentration on their link scales: \eqn{\mu = 2\arctan(par[1])}{mu =
    2 * atan(par[1])} and \eqn{\kappa = \exp(par[2])}{kappa = exp(par[2])}.
    Further elements are ignored.}
  \item{log}{\code{TRUE} for log-densities.}
  \item{sum}{\code{TRUE} to return the sum over the observations.}
  \item{ncores}{number of threads to use; values below 1 mean one thread.
    The count used is capped by the number of processors available, the
    OpenMP thread limit (\env{OMP_THREAD_LIMIT}) and the amount of work
    (small vectors run on one thread). See \sQuote{Threads and other OpenMP
    code} for forked processes.}
}
\details{
  \code{vm_density} uses \eqn{\log(2\pi)}{log(2 * pi)} rounded to 1.837877,
  which is \eqn{6.6 \times 10^{-8}}{6.6e-8} below the exact value: its
  log-densities are \eqn{6.6 \times 10^{-8}}{6.6e-8} higher, and its
  densities a relative \eqn{6.6 \times 10^{-8}}{6.6e-8} higher, than those
  of \code{\link{dvm}} (which uses the exact constant). The rounded constant
  is this routine's fixed constant, kept so that its results (log-likelihoods
  and the fits based on them) stay comparable with earlier ones. The
  log-density is
  \deqn{\log f(y) = (\cos(y - \mu) - 1)\kappa + c, \quad
        c = -1.837877 - \log(e^{-\kappa} I_0(\kappa)).}{log f(y) = (cos(y - mu) - 1) * kappa + c,
        c = -1.837877 - log(exp(-kappa) * I0(kappa)).}
  The scaled Bessel function is R's (\code{besselI(kappa, 0, TRUE)}) up to
  \eqn{\kappa = 10^5}{kappa = 1e5} and Hankel's asymptotic expansion beyond,
  so every finite \eqn{\kappa}{kappa}, up to \eqn{\exp(709.78) \approx
  1.8 \times 10^{308}}{exp(709.78) = 1.8e308} (\code{par[2]} up to
  \code{log(.Machine$double.xmax)}), gives a finite log-density: against
  60-digit values at 605 angles and concentrations from
  \eqn{\kappa = 0.007}{kappa = 0.007} to the largest, the error was at most
  \eqn{8.3 \times 10^{-17}}{8.3e-17} times
  \eqn{\kappa\max(|y - \mu|, 1) + |\log f(y)| + 1}{kappa * max(|y - mu|, 1) +
  |log f(y)| + 1} (about one rounding of each term). Log-densities below
  \eqn{-1.8 \times 10^{308}}{-1.8e308}, which a double cannot hold, are
  \code{-Inf}. A larger \code{par[2]} makes \eqn{\kappa}{kappa} infinite and
  the results \code{NaN}.

  Per-observation values do not depend on \code{ncores}. Sums are
  accumulated with compensation (each rounding error of the running sum is
  kept and added back), so a sum is within one rounding, about
  \eqn{1.1 \times 10^{-16}}{1.1e-16} times the sum of the absolute values
  of the terms, of the exact sum of its terms, for any \code{ncores}. The
  summed mode may compute \eqn{\cos}{cos} by its own vector code, which
  differs from the system's in the last bit for about 1.5\% of the angles,
  so a sum can differ from \code{sum()} of the per-observation values by
  about that much more.
}
\section{Threads and other OpenMP code}{
  \itemize{
    \item Every call sets the calling thread's OpenMP thread count to 1 on
      return, whatever \code{ncores} was (the count is set for the call and
      not restored; only in forked children, below, is it left alone). OpenMP code of other packages, called later in the
      same R session, that relies on the default count (all processors, or
      \env{OMP_NUM_THREADS}) then runs on one thread until it sets its own
      count; code that names its thread count is not affected.
    \item A process forked from a parent that had already run OpenMP
      threads cannot start threads of its own: the OpenMP runtime waits for
      the parent's worker threads, which do not exist in the child, and
      plain OpenMP code hangs there too. If this package was loaded in the
      parent before the fork, calls in the child notice the fork and run on
      one thread. If it is loaded only in the child (for example inside the
      function given to \code{parallel::mclapply}), the fork cannot be
      noticed, so keep \code{ncores = 1} in such children.
  }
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
