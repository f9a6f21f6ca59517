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
  \item{y}{numeric vector of angles in radians, or a \code{circular}
    object taken in radians of its own frame, as in \code{\link{vm_density}}.}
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
  asymptotic expansion beyond, so every finite \eqn{\kappa}{kappa}, up to
  \eqn{\exp(709.78) \approx 1.8 \times 10^{308}}{exp(709.78) = 1.8e308},
  gives finite scores wherever their values fit in a double (larger ones are
  \code{Inf} or \code{-Inf}). Against 60-digit values at the 605 cases of
  \code{\link{vm_density}}, the location score was within
  \eqn{2.3 \times 10^{-16} g}{2.3e-16 * g} and the concentration score within
  \eqn{4.3 \times 10^{-16}}{4.3e-16} times
  \eqn{\kappa\max(|y - \mu|, 1) + 1}{kappa * max(|y - mu|, 1) + 1}: for
  large \eqn{\kappa}{kappa} the concentration score carries an absolute
  rounding error of about \eqn{10^{-16}\kappa}{1e-16 * kappa}, since
  \eqn{\cos(y - \mu)}{cos(y - mu)} and \eqn{A} are both close to 1 (from
  \eqn{\kappa \approx 10^{16}}{kappa = 1e16} on, \eqn{A} rounds to 1 and the
  score at \eqn{y = \mu}{y = mu} is 0 where 1/2 is exact).

  Sums are accumulated with compensation, as in \code{\link{vm_density}},
  and are within one rounding of the exact sum of the scores for any
  \code{ncores}.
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
