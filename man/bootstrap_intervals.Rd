\name{bootstrap_intervals}
\alias{bootstrap_intervals}
\alias{print.boot_confint}
\title{Bootstrap Confidence Intervals of von Mises Fits}
\description{
  \code{confint(fit, method = "boot", ...)} gives percentile, BCa or basic
  bootstrap intervals for a \code{\link{vm_fit}}, a \code{\link{vm_reg}},
  a \code{\link{vmf_fit}} or a \code{\link{vm_mix}}, nonparametric (resampling the data) or
  parametric (sampling from the fitted model), reproducible with
  \code{set.seed()} whatever the number of cores.
}
\section{Usage}{
\preformatted{
confint(object, parm, level = 0.95, method = "boot", R = 999,
        type = c("perc", "bca", "basic"), parametric = FALSE, ncores = 1,
        progress = NULL)
}
\preformatted{
\method{print}{boot_confint}(x, digits = getOption("digits"), ...)
}
}
\section{Arguments}{
  \describe{
    \item{\code{R}}{the number of bootstrap replicates.}
    \item{\code{type}}{\code{"perc"} percentile, \code{"bca"}
      bias-corrected and accelerated (the acceleration from the
      jackknife), or \code{"basic"} intervals.}
    \item{\code{parametric}}{\code{FALSE} to resample the observations
      (see Weights below), \code{TRUE} to draw samples from the fitted
      distribution (unweighted fits).}
    \item{\code{ncores}}{the number of processes (\code{parallel::mclapply};
      one on Windows).}
    \item{\code{progress}}{\code{TRUE} to show a progress bar,
      \code{FALSE} for none; \code{NULL} (default) follows option
      \code{ondrel.progress}, by default shown in interactive sessions
      only.}
    \item{\code{x, digits, ...}}{for the print method: the result, the
      digits to print, and arguments for \code{print()} of the matrix.}
  }
}
\details{
  Every replicate refits the model as the original fit was made: the same
  fixed parameters and bias correction for \code{vm_fit}, the same
  formulas, link and control through \code{vm_reg()} itself for a
  regression. For \code{vm_fit} the replicates are made from resampled sums
  of cosines and sines in one vectorised pass, so that \code{R = 999} at
  \eqn{n = 10^4}{n = 1e4} takes about 0.39 s (\code{boot::boot} with the
  same statistic: 0.73 s; \file{bench/bootstrap.R}); a regression is refitted
  replicate by replicate. Refits that fail or do not converge are left
  out, with a warning that gives their number; attribute \code{"boot"} of
  the result gives the number of replicates asked for and used.

  Weights: only observations of positive weight are resampled (a weight
  of 0 takes an observation out of the fit, and so out of its
  resamples). Whole-number weights are frequencies, as in the fit (an
  angle of weight 3 counts as three): a resample is one of the expanded
  data, of size the total weight, drawn with probabilities proportional to
  the weights (as multinomial counts when the total weight is much larger
  than the number of observations, as for grouped data). Other weights are
  relative: a resample has as many draws as there are observations of
  positive weight, with probabilities proportional to the weights. So the
  intervals do not depend on the scale of non-integer weights (weights
  multiplied by \eqn{10^{300}}{1e300}, \eqn{10^{-300}}{1e-300} or
  \eqn{\pi}{pi} give the same resamples, and ends equal to a relative
  \eqn{10^{-14}}{1e-14}), and equal weights of any size give the
  unweighted intervals. A regression's resample is its rows with the drawn
  counts as weights; the regression finds its variables again in the data
  of its call and stops if they no longer give its model frame. The BCa acceleration of frequency weights is that of
  the expanded data (one unit left out at a time). A von Mises-Fisher fit
  resamples the rows it kept; weights, which it does not keep, are read
  again from the call and must give the fit's resultant, or the
  bootstrap stops (data changed since the fit are never resampled).

  A resample of one angle repeated (likely at \eqn{n = 3}) has
  \eqn{\hat\kappa = \infty}{kappa_hat = Inf}; such replicates are kept
  (an upper end may be \code{Inf}), and no end leaves the parameter
  space: \eqn{\kappa}{kappa} ends are at least 0 for every type.

  Mean directions are angles: the bootstrap values are centred on the
  estimate and wrapped to \eqn{(-\pi, \pi]}{(-pi, pi]} before the
  quantiles are taken, so that an interval is an arc through the
  estimate, given by its two ends with lower < upper (an arc may cross
  \eqn{\pm\pi}{+-pi}, its upper end then exceeding \eqn{\pi}{pi}). This
  applies to \eqn{\mu}{mu} of \code{vm_fit} and to the intercept
  \eqn{\mu_0}{mu0} of a \code{"fisher-lee"} regression; the intervals are
  in radians, as the fits' coefficients are. For \code{vmf_fit} the
  interval is for \eqn{\kappa}{kappa}, and \code{parm = "mu"} gives the
  cone about the mean direction, \eqn{[0, h]}, \eqn{h} the \code{level}
  quantile of the angles between the replicates' mean directions and the
  estimate. For mixtures see \code{\link{mixture_intervals}}.

  Work and scaling: replicates of \code{vm_fit} and \code{vmf_fit} are
  sums over gathered draws (or one matrix product of multinomial counts
  with the data), in chunks of at most 250 replicates and about
  \eqn{2^{22}}{2^22} draws, so that a large sample gives chunks for many
  cores. At \eqn{n = 3 \times 10^5}{n = 3e5}, \code{R = 299}: 3.3 s on
  one core, 0.92 s on four (3.5 to 3.7 times faster; \file{bench/bootstrap.R}),
  with identical results. With a progress bar the chunks go to the
  workers in rounds, which costs a fork per round.

  Reproducibility: the replicates are cut into chunks of fixed size, each
  drawn from its own L'Ecuyer-CMRG stream (\code{parallel::nextRNGStream})
  of a seed taken from the caller's generator; the results are identical
  for any \code{ncores}, and the caller's generator moves on by one draw.

  Coverage of 95\% intervals for \eqn{\kappa}{kappa} (\file{bench/coverage.R},
  1000 samples each, \code{R = 999}; binomial standard error 0.007):
  \tabular{rrrrrrrrr}{
    \eqn{n} \tab \eqn{\kappa}{kappa} \tab profile \tab perc \tab BCa \tab basic
      \tab param. perc \tab param. BCa \tab param. basic \cr
    20 \tab 1 \tab 0.951 \tab 0.911 \tab 0.939 \tab 0.941 \tab 0.921 \tab 0.951 \tab 0.944 \cr
    20 \tab 5 \tab 0.948 \tab 0.824 \tab 0.883 \tab 0.879 \tab 0.876 \tab 0.951 \tab 0.902 \cr
    50 \tab 1 \tab 0.941 \tab 0.926 \tab 0.939 \tab 0.950 \tab 0.930 \tab 0.947 \tab 0.954 \cr
    50 \tab 5 \tab 0.938 \tab 0.899 \tab 0.917 \tab 0.921 \tab 0.910 \tab 0.949 \tab 0.934
  }
  The nonparametric intervals cover too little at small \eqn{n} and large
  \eqn{\kappa}{kappa}, and the fault is in the resampling, not in the
  interval: resamples of 20 angles hold repeated values and none of the
  tails the sample lacks, so that their \eqn{\log\hat\kappa^*}{log kappa*}
  spread about 11\% less than replicates drawn from the fitted model (at
  \eqn{n = 20}, \eqn{\kappa = 5}{kappa = 5}), and the interval sits too
  high (the true \eqn{\kappa}{kappa} falls below the BCa interval in 8\%
  of samples, above it in 2.5\%). At \eqn{n \le 50}{n <= 50} use the
  profile-likelihood interval (\code{confint(fit)}, the default) or the
  parametric BCa interval (\code{parametric = TRUE, type = "bca"}); the
  nonparametric bootstrap is for larger samples, or where the von Mises
  form itself is in doubt.
}
\value{
  A matrix of class \code{"boot_confint"} with one row per parameter and
  columns for the lower and upper limits, with attributes \code{"boot"}
  (the replicates asked for and used), \code{"type"} and
  \code{"parametric"}, printed as the plain matrix followed by a line
  that says how it was made.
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
confint(vmf_fit(X), c("mu", "kappa"), method = "boot")

# Frequency weights: the same as the expanded data
f <- rep(1:4, 10)
confint(vm_fit(y, weights = f), method = "boot", R = 499)
}
\keyword{htest}
