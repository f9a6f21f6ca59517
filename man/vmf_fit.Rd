\name{vmf_fit}
\alias{vmf_fit}
\alias{vmf_stats}
\alias{vmf_stats.default}
\alias{print.vmf_stats}
\alias{coef.vmf_fit}
\alias{vcov.vmf_fit}
\alias{logLik.vmf_fit}
\alias{nobs.vmf_fit}
\alias{confint.vmf_fit}
\alias{print.vmf_fit}
\alias{summary.vmf_fit}
\alias{print.summary.vmf_fit}
\alias{plot.vmf_fit}
\alias{simulate.vmf_fit}
\alias{residuals.vmf_fit}
\alias{fitted.vmf_fit}
\title{Maximum-Likelihood Fit of a von Mises-Fisher Sample}
\description{
  Fits the von Mises-Fisher distribution (see \code{\link{dvmf}}) to a
  sample of unit vectors in \eqn{R^p}{R^p}, or to its sufficient
  statistics, by maximum likelihood, with standard errors from the Fisher
  information, and provides the usual methods for the fit.
}
\usage{
vmf_fit(x, weights = NULL, ...)
vmf_stats(n, ...)
\method{vmf_stats}{default}(n, resultant, ...)

\method{coef}{vmf_fit}(object, ...)
\method{vcov}{vmf_fit}(object, ...)
\method{logLik}{vmf_fit}(object, ...)
\method{nobs}{vmf_fit}(object, ...)
\method{confint}{vmf_fit}(object, parm = "kappa", level = 0.95,
        method = c("profile", "wald", "boot"), ...)
\method{simulate}{vmf_fit}(object, nsim = 1, seed = NULL, ...)
\method{residuals}{vmf_fit}(object, ...)
\method{fitted}{vmf_fit}(object, ...)
\method{print}{vmf_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{vmf_fit}(object, ...)
\method{print}{summary.vmf_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{print}{vmf_stats}(x, ...)
\method{plot}{vmf_fit}(x, col = "grey35", density_col = "firebrick",
     max_points = 3000L, bins = NULL, ...)
}
\arguments{
  \item{x}{for \code{vmf_fit()}: a numeric matrix (or data frame) whose rows
    are unit vectors, to a relative \eqn{10^{-8}}{1e-8}; rows holding
    \code{NA} are dropped. A sparse general matrix of package \pkg{Matrix}
    (a \code{"dgCMatrix"}; other general sparse classes are converted to
    one) gives the fit of the same dense matrix, without forming it (in a
    concentrated sample, \eqn{\bar R \ge 0.9}{Rbar >= 0.9}, the distances
    to the mean direction are taken over blocks of rows). Or the sufficient
    statistics: the result of \code{vmf_stats()} (grouped statistics of
    several groups give a fit per group, \code{\link{vm_fit_groups}}), or a
    list with elements \code{n} and \code{resultant}; or
    \code{\link{cluster_data}} of partitions that are matrices of unit
    rows. For the print and plot methods: the object.}
  \item{weights}{optional non-negative case weights, one per row of
    \code{x}, treated as frequencies: the fit is that of a sample in which
    row \eqn{i} occurs \code{weights[i]} times (fractional weights are
    allowed). An \code{NA} weight drops its row, as a row holding
    \code{NA} is dropped (and as in \code{\link{vm_fit}}). The estimates
    do not depend on the scale of the weights, which are divided by the
    largest before they are summed: equal weights of any size give the
    estimates of the unweighted fit. Must be \code{NULL} with sufficient
    statistics.}
  \item{...}{for \code{vmf_fit()}: at most the option \code{maxit}, the
    largest number of iterations of the concentration solver (default
    100); anything else is an error. For \code{vmf_stats()}: the arguments
    of the method; the default method takes none beyond \code{resultant}.
    For \code{plot()}: \code{main} and graphical parameters for the points
    or the histogram. Not used by the other methods.}
  \item{n}{the number of observations (the sum of the weights), a positive
    number; or a table of a database, for which see
    \code{\link{vm_stats_sql}}.}
  \item{resultant}{the resultant vector, the (weighted) sum of the unit
    vectors, of length \eqn{p \ge 2}{p >= 2} and no longer than \code{n}.}
  \item{object}{a \code{"vmf_fit"} object.}
  \item{parm}{the parameters for \code{confint()}: \code{"kappa"} (the
    default, or its index in \code{coef()}), \code{"mu"} for the
    confidence cone about the mean direction, or both. There is no
    interval for a single coordinate of the direction.}
  \item{nsim, seed}{for \code{simulate()}: the number of samples and an
    optional seed for \code{set.seed()}.}
  \item{level}{the confidence level.}
  \item{method}{\code{"profile"} for the profile-likelihood interval,
    \code{"wald"} for Wald's interval on the scale of
    \eqn{\log\kappa}{log(kappa)}, \code{"boot"} for a bootstrap interval
    (see \code{\link{bootstrap_intervals}}).}
  \item{digits}{number of significant digits to print: the standard
    errors show that many each, the estimates enough to show them.}
  \item{col, density_col}{colours of the data and of the fitted
    distribution.}
  \item{max_points}{the largest number of directions drawn as points
    (\eqn{p = 3}); larger samples are thinned to an evenly spaced subset.}
  \item{bins}{number of histogram bins (\eqn{p \ne 3}{p != 3}); by default
    \eqn{2\sqrt{n}}{2 sqrt(n)} kept between 8 and 72.}
}
\details{
  With \eqn{n} the number of observations (the sum of the weights) and
  \eqn{R} the resultant vector, the estimates are the mean direction
  \eqn{\hat\mu = R/|R|}{mu_hat = R / |R|} and the root
  \eqn{\hat\kappa}{kappa_hat} of \eqn{A_p(\kappa) = \bar R}{A_p(kappa) =
  Rbar}, where \eqn{\bar R = |R|/n}{Rbar = |R| / n} is the mean resultant
  length and \eqn{A_p = I_{p/2}/I_{p/2-1}}{A_p = I_{p/2} / I_{p/2-1}}
  (\code{\link{bessel_ratio}}), found by \code{\link{kappa_mle}} for
  \eqn{p} up to \eqn{10^6}{1e6} and \eqn{\bar R}{Rbar} up to
  \eqn{1 - 2^{-53}}{1 - 2^-53}, to within a few units in the last place
  times the condition number of the root,
  \eqn{\bar R/(\kappa A_p'(\kappa))}{Rbar / (kappa A_p'(kappa))}, which is
  about \eqn{1/(1 - \bar R)}{1 / (1 - Rbar)} near \eqn{\bar R = 1}{Rbar = 1}
  (so that the last bits of \eqn{\bar R}{Rbar} still move
  \eqn{\hat\kappa}{kappa_hat} by a relative \eqn{10^{-2}}{1e-2} at
  \eqn{\bar R = 1 - 10^{-15}}{Rbar = 1 - 1e-15}). From a sample with
  \eqn{\bar R \ge 0.9}{Rbar >= 0.9}, \eqn{1 - \bar R}{1 - Rbar} is
  computed as the weighted mean of \eqn{|x_i/|x_i| - \hat\mu|^2/2}{|x_i /
  |x_i| - mu_hat|^2 / 2}, which keeps its accuracy for highly concentrated
  samples, at the cost of a second pass over \code{x} (none for a sample of
  4000 rows or more without \code{NA} that looks concentrated on 1000 of
  its rows: its rows are measured about a direction near
  \eqn{\hat\mu}{mu_hat} in the one pass); below 0.9,
  \eqn{1 - |R|/n}{1 - |R| / n} loses at most a factor 10 of relative
  accuracy to cancellation. A sample whose
  directions all coincide (\eqn{\bar R = 1}{Rbar = 1}) has no finite
  estimate and is an error, as is a zero resultant. This is the plain
  maximum-likelihood estimate: \eqn{\hat\kappa}{kappa_hat} is biased
  upwards in small samples and in high dimension, since
  \eqn{E(\bar R^2) = A_p(\kappa)^2 + (1 - A_p(\kappa)^2)/n}{E(Rbar^2) =
  A_p(kappa)^2 + (1 - A_p(kappa)^2) / n}, and no correction is applied.

  The log-likelihood at the estimate is
  \eqn{n(\hat\kappa\bar R + \log C_p(\hat\kappa))}{n (kappa_hat Rbar + log
  C_p(kappa_hat))}, computed without cancellation as
  \eqn{n(\hat\kappa + \log C_p(\hat\kappa) - \hat\kappa(1 - \bar R))}{n
  (kappa_hat + log C_p(kappa_hat) - kappa_hat (1 - Rbar))}; it has
  \eqn{p} degrees of freedom (\eqn{p - 1} for the direction, 1 for
  \eqn{\kappa}{kappa}).

  The covariance matrix is the inverse of the expected (Fisher)
  information. The direction and the concentration are independent; the
  variance of \eqn{\hat\kappa}{kappa_hat} is
  \eqn{1/(n A_p'(\kappa))}{1 / (n A_p'(kappa))}, and the direction has, in
  any orthonormal basis of the tangent space of \eqn{\mu}{mu}, the
  covariance \eqn{I/(n\kappa A_p(\kappa))}{I / (n kappa A_p(kappa))}.
  \code{vcov()} returns the \eqn{(p + 1) \times (p + 1)}{(p + 1) x (p + 1)}
  matrix of \eqn{(\hat\mu_1, \ldots, \hat\mu_p, \hat\kappa)}{(mu_hat_1,
  ..., mu_hat_p, kappa_hat)} whose direction block is this covariance
  projected onto the coordinates, \eqn{(I - \mu\mu^T)/(n\kappa
  A_p(\kappa))}{(I - mu mu') / (n kappa A_p(kappa))}, a singular matrix
  (the direction has \eqn{p - 1} free coordinates); it refuses dimensions
  in which that matrix would not fit in memory. \code{summary()} gives the
  per-coordinate standard errors, the square roots of its diagonal, for
  any \eqn{p}, and the angular standard error
  \eqn{1/\sqrt{n\kappa A_p(\kappa)}}{1 / sqrt(n kappa A_p(kappa))} (in
  radians, per tangent direction).

  \code{confint(parm = "mu")} gives the confidence cone about
  \eqn{\hat\mu}{mu_hat} as the interval \eqn{[0, h]} of the angle
  (radians) between \eqn{\mu}{mu} and \eqn{\hat\mu}{mu_hat}: for
  \code{method = "wald"}, \eqn{h^2 = \chi^2_{p-1}(\mathrm{level}) / (n
  \kappa A_p(\kappa))}{h^2 = qchisq(level, p - 1) / (n kappa A_p(kappa))}
  from the Fisher information; for \code{"profile"} the angle at which
  the likelihood-ratio statistic, \eqn{\kappa}{kappa} profiled, reaches
  that quantile; for \code{"boot"} the \code{level} quantile of the
  replicates' angles from \eqn{\hat\mu}{mu_hat}. The half-angle is at most
  \eqn{\pi}{pi}. Coverage of the 95\% cones at \eqn{p = 3}
  (\file{bench/coverage.R}, 400 samples each): at \eqn{n = 20}, Wald 0.900,
  profile 0.945, bootstrap 0.910 for \eqn{\kappa = 1}{kappa = 1} and 0.927,
  0.940, 0.935 for \eqn{\kappa = 5}{kappa = 5}; at \eqn{n = 50} between
  0.927 and 0.963 for all three. At small \eqn{n} use the profile cone
  (the default method).

  \code{residuals()} gives the angle (radians, in \eqn{[0, \pi]}{[0, pi]})
  of each direction from the fitted mean direction, computed from the
  chord so that small angles are exact; \code{fitted()} has no value per
  observation and stops with a message.

  \code{simulate()} draws samples of the fit's size from the fitted
  distribution (an unweighted fit, or one with whole-number total weight).

  For \eqn{\kappa}{kappa}, \code{confint()} gives intervals never
  with negative ends: by default the profile-likelihood interval (the
  direction profiles out in closed form, since \eqn{\hat\mu}{mu_hat} does
  not depend on \eqn{\kappa}{kappa}), with lower end 0 when the
  likelihood-ratio test does not reject \eqn{\kappa = 0}{kappa = 0};
  otherwise Wald's interval for \eqn{\log\kappa}{log(kappa)}, transformed
  back.

  \code{plot()} needs the sample (not sufficient statistics). For
  \eqn{p = 3} it draws the directions in Lambert's azimuthal equal-area
  projection centred on the fitted mean direction (marked +; a direction
  at angle \eqn{a} from it lies at radius \eqn{2\sin(a/2)}{2 sin(a/2)},
  the antipode on the circle of radius 2), with the two circles that hold
  50\% and 90\% of the fitted distribution, from
  \eqn{P(x^\top\mu \ge t_0) = (1 - e^{-\kappa(1 - t_0)}) / (1 -
  e^{-2\kappa})}{P(x'mu >= t0) = (1 - exp(-kappa (1 - t0))) / (1 -
  exp(-2 kappa))}. For other \eqn{p} it draws the histogram of
  \eqn{w = x^\top\hat\mu}{w = x'mu_hat} with its fitted density
  \eqn{C_p(\kappa) e^{\kappa w} S_{p-2} (1 - w^2)^{(p-3)/2}}{C_p(kappa)
  exp(kappa w) S_(p-2) (1 - w^2)^((p-3)/2)}, \eqn{S_{p-2}}{S_(p-2)} the
  area of the unit sphere in \eqn{p - 1} dimensions.
}
\value{
  \code{vmf_fit()} returns an object of class \code{"vmf_fit"}, a list with
  \item{mean_direction, kappa}{the two estimates; the coordinates of the
    direction keep the column names of \code{x}. \code{coef()} gives them
    as one vector \eqn{(\hat\mu_1, \ldots, \hat\mu_p,
    \hat\kappa)}{(mu_hat_1, ..., mu_hat_p, kappa_hat)}, named by the column
    names of \code{x} (\code{mu1}, \ldots otherwise) and \code{kappa}.}
  \item{var_kappa, var_tangent}{the variance of \eqn{\hat\kappa}{kappa_hat}
    and the variance of the direction per tangent coordinate.}
  \item{loglik}{the maximised log-likelihood.}
  \item{rbar, resultant}{the mean resultant length and the resultant vector.}
  \item{nobs, p}{the number of observations (sum of the weights;
    \code{Inf} if it exceeds the largest double) and the dimension.}
  \item{n_dropped, na.action}{the number of rows dropped for \code{NA}
    (in the row or its weight) and the \code{"omit"} record of them, or
    \code{NULL}.}
  \item{x}{the unit rows used (\code{NULL} for sufficient statistics),
    for \code{plot()}.}
  \item{call}{the matched call.}

  \code{vmf_stats()} returns an object of class \code{"vmf_stats"}: a list
  with \code{n} and \code{resultant}. \code{confint()} returns a matrix with
  a row per parameter and the lower and upper ends (\eqn{0} and the
  half-angle for the cone); \code{simulate()} a list of \code{nsim}
  matrices; \code{summary()} an object of class
  \code{"summary.vmf_fit"} whose \code{coefficients} table has the
  estimates and their standard errors.
}
\seealso{
  \code{\link{dvmf}}, \code{\link{rvmf}}; \code{\link{vm_fit}} for angles
  on the circle.
}
\examples{
set.seed(1)
mu <- c(1, 1, 1) / sqrt(3)
x <- rvmf(200, mu, kappa = 25)
fit <- vmf_fit(x)
fit
summary(fit)
confint(fit)
confint(fit, method = "wald")
confint(fit, c("mu", "kappa"))        # the cone about mu_hat, radians
logLik(fit)
plot(fit)
plot(vmf_fit(rvmf(500, c(1, 0, 0, 0, 0), kappa = 20)))   # p = 5: w = x'mu_hat

## the same fit from the sufficient statistics
st <- vmf_stats(n = nrow(x), resultant = colSums(x))
coef(vmf_fit(st))

## high dimension, where only the statistics are needed
vmf_fit(list(n = 1000, resultant = c(990, rep(0, 9999))))$kappa
}
\keyword{models}
\keyword{distribution}
