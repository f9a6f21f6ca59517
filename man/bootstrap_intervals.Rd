\name{bootstrap_intervals}
\alias{bootstrap_intervals}
\title{Bootstrap Confidence Intervals of von Mises Fits}
\description{
  \code{confint(fit, method = "boot", ...)} gives percentile, BCa or basic
  bootstrap intervals for a \code{\link{vm_fit}}, a \code{\link{vm_reg}} or
  a \code{\link{vmf_fit}}, nonparametric (resampling the data) or
  parametric (sampling from the fitted model), reproducible with
  \code{set.seed()} whatever the number of cores.
}
\section{Usage}{
\preformatted{
confint(object, parm, level = 0.95, method = "boot", R = 999,
        type = c("perc", "bca", "basic"), parametric = FALSE, ncores = 1)
}
}
\section{Arguments}{
  \describe{
    \item{\code{R}}{the number of bootstrap replicates.}
    \item{\code{type}}{\code{"perc"} percentile, \code{"bca"}
      bias-corrected and accelerated (the acceleration from the
      jackknife), or \code{"basic"} intervals.}
    \item{\code{parametric}}{\code{FALSE} to resample the observations
      (with the prior weights as sampling probabilities in a weighted
      \code{vm_fit}), \code{TRUE} to draw samples from the fitted
      distribution (unweighted fits).}
    \item{\code{ncores}}{the number of processes (\code{parallel::mclapply};
      one on Windows).}
  }
}
\details{
  Every replicate refits the model as the original fit was made: the same
  fixed parameters and bias correction for \code{vm_fit}, the same
  formulas, link and control through \code{vm_reg()} itself for a
  regression. For \code{vm_fit} the replicates are made from resampled sums
  of cosines and sines in one vectorised pass, so that \code{R = 999} at
  \eqn{n = 10^4}{n = 1e4} takes about 0.57 s (\code{boot::boot} with the
  same statistic: 1.6 s); a regression is refitted
  replicate by replicate. Refits that fail or do not converge are left
  out, with a warning that gives their number; attribute \code{"boot"} of
  the result gives the number of replicates asked for and used.

  Mean directions are angles: the bootstrap values are centred on the
  estimate and wrapped to \eqn{(-\pi, \pi]}{(-pi, pi]} before the
  quantiles are taken, so that an interval is an arc through the
  estimate, given by its two ends with lower < upper (an arc may cross
  \eqn{\pm\pi}{+-pi}, its upper end then exceeding \eqn{\pi}{pi}). This
  applies to \eqn{\mu}{mu} of \code{vm_fit} and to the intercept
  \eqn{\mu_0}{mu0} of a \code{"fisher-lee"} regression; the intervals are
  in radians, as the fits' coefficients are. For \code{vmf_fit} the
  interval is for \eqn{\kappa}{kappa}, and the nonparametric bootstrap
  evaluates the call's \code{x} again to find the directions.

  Reproducibility: the replicates are cut into chunks of fixed size, each
  drawn from its own L'Ecuyer-CMRG stream (\code{parallel::nextRNGStream})
  of a seed taken from the caller's generator; the results are identical
  for any \code{ncores}, and the caller's generator moves on by one draw.

  Measured (\file{bench/gof.R}, 1000 samples of \eqn{n = 20}, 95\%
  intervals for \eqn{\kappa}{kappa} at \eqn{\kappa = 2} and 8): the
  parametric BCa interval covers in 93.6\% and 93.8\% of samples (the
  percentile one in 87.8\% and 87.2\%); the nonparametric intervals cover
  less (BCa 89.3\% and 88.3\%, percentile 84.1\% and 81.4\%), as
  resampling 20 angles makes the resamples look more concentrated than
  the data. At small
  \eqn{n} prefer \code{parametric = TRUE} or the profile-likelihood
  interval.
}
\value{
  A matrix with one row per parameter and columns for the lower and upper
  limits, with attributes \code{"boot"} and \code{"type"}.
}
\references{
  Efron, B. and Tibshirani, R. J. (1993). \emph{An Introduction to the
  Bootstrap}. Chapman and Hall.

  Fisher, N. I. (1993). \emph{Statistical Analysis of Circular Data},
  section 8.3. Cambridge University Press.
}
\seealso{\code{\link{vm_fit}}, \code{\link{vm_reg}}, \code{\link{vmf_fit}},
  \code{\link{vm_gof}}.}
\examples{
set.seed(1)
y <- rvm(40, mu = 3, kappa = 4)           # mean direction near pi
fit <- vm_fit(y)
confint(fit, method = "boot")             # the mu interval crosses pi
confint(fit, "kappa", method = "boot", type = "bca")
confint(fit, method = "boot", parametric = TRUE, R = 499)

d <- data.frame(x = rnorm(30))
d$y <- 1 + 2 * atan(0.5 * d$x) + rvm(30, 0, 5)
confint(vm_reg(y ~ x, data = d), method = "boot", R = 99)

X <- rvmf(50, c(0, 0, 1), 5)
confint(vmf_fit(X), method = "boot")
}
\keyword{htest}
