\name{vm_fit}
\alias{vm_fit}
\alias{coef.vm_fit}
\alias{vcov.vm_fit}
\alias{logLik.vm_fit}
\alias{nobs.vm_fit}
\alias{print.vm_fit}
\alias{summary.vm_fit}
\alias{print.summary.vm_fit}
\alias{confint.vm_fit}
\alias{simulate.vm_fit}
\alias{residuals.vm_fit}
\alias{fitted.vm_fit}
\alias{plot.vm_fit}
\title{Maximum-Likelihood Fit of a von Mises Sample}
\description{
  Fits the von Mises distribution with density
  \deqn{f(\theta) = \frac{\exp(\kappa\cos(\theta - \mu))}{2\pi I_0(\kappa)}}{
    f(theta) = exp(kappa cos(theta - mu)) / (2 pi I_0(kappa))}
  to a sample of angles, or to its sufficient statistics, by maximum
  likelihood, with standard errors from the Fisher information, and
  provides the usual methods for the fit.
}
\usage{
vm_fit(y, weights = NULL, mu = NULL, kappa = NULL, bias = FALSE,
       ncores = 1L, units = NULL, zero = NULL, rotation = NULL,
       template = NULL, axial = FALSE, ...)

\method{coef}{vm_fit}(object, scale = c("natural", "link"), ...)
\method{vcov}{vm_fit}(object, scale = c("natural", "link"), ...)
\method{logLik}{vm_fit}(object, ...)
\method{nobs}{vm_fit}(object, ...)
\method{confint}{vm_fit}(object, parm, level = 0.95,
        method = c("profile", "wald", "boot"), ...)
\method{simulate}{vm_fit}(object, nsim = 1, seed = NULL, ...)
\method{residuals}{vm_fit}(object, ...)
\method{fitted}{vm_fit}(object, ...)
\method{print}{vm_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{vm_fit}(object, ...)
\method{print}{summary.vm_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{plot}{vm_fit}(x, which = c("circle", "linear"), bins = NULL,
     col = "grey35", density_col = "firebrick", max_points = 3000L,
     stack = TRUE, ...)
}
\arguments{
  \item{y}{numeric vector of angles, or a \code{"vm_stats"} object of
    sufficient statistics (\code{\link{vm_stats}}, sums over radians
    counter-clockwise from east; grouped statistics of several groups give
    a fit per group, \code{\link{vm_fit_groups}}), or
    \code{\link{cluster_data}} of partitions that are vectors of angles. A \code{circular} object (package
    \pkg{circular}) is read in its units (radians, degrees or hours),
    zero and rotation; plain numbers are radians unless \code{units} (and
    \code{zero}, \code{rotation}, \code{template}) say otherwise.
    \code{NA} and \code{NaN} angles are dropped; infinite values are an
    error. Plain numbers given without \code{units} that look like degrees
    (all in \eqn{[0, 360]}, some above \eqn{2\pi}{2 pi}) are fitted as
    radians, with a warning; so are angles in degrees that look like
    radians (all within \eqn{2\pi}{2 pi} of 0, spread over more than one
    degree and not all whole numbers). \code{circular} objects of every
    \code{type} are read as the angles they hold (\pkg{circular} records
    \code{"directions"} but does not use it); axes are doubled only with
    \code{axial = TRUE}. Statistics from \code{vm_stats()} of angles in a
    frame carry it: the fit is in that frame unless frame arguments are
    given, which must then agree with it.}
  \item{weights}{\code{NULL}, or non-negative finite weights, one per
    angle: frequency weights (an angle of weight 3 counts as three angles;
    non-integer weights scale each angle's contribution to the
    log-likelihood). The information, and with it the standard errors,
    counts the total weight as the sample size. An \code{NA} weight drops
    its angle, as a missing angle does (and as in \code{\link{vmf_fit}}).
    The estimates do not depend on the scale of the weights: they are
    divided by the largest before they are summed, so that equal weights
    of any size from the smallest to the largest double give the same
    estimates (unequal ones to the rounding of the weights).}
  \item{mu, kappa}{\code{NULL}, or a single value at which to hold that
    parameter fixed; the other is then estimated given it. At most one can
    be fixed. \code{mu} is an angle in the frame of \code{y} (a
    \code{circular} \code{mu} must be in the same frame).}
  \item{units}{\code{NULL}, or the units of plain angles:
    \code{"radians"}, \code{"degrees"} or \code{"hours"}.}
  \item{zero, rotation}{\code{NULL}, or the frame of plain angles: the
    zero direction in radians counter-clockwise from east (as in
    \pkg{circular}), and \code{"counter"} or \code{"clock"}.}
  \item{template}{\code{NULL}, or a shortcut for a frame, as in
    \pkg{circular}: \code{"geographics"} (degrees clockwise from north),
    \code{"clock24"} or \code{"clock12"} (hours clockwise from the top),
    \code{"none"}. \code{units}, \code{zero} and \code{rotation} given
    as well take precedence. With a \code{circular} \code{y} these
    arguments must agree with it, or the call stops naming both.}
  \item{axial}{if \code{TRUE}, the angles are axes (undirected lines, as
    of fibres, fractures or crystal axes: \eqn{\theta}{theta} and
    \eqn{\theta + 180}{theta + 180} degrees are the same axis). They are
    doubled on the way in and the model is fitted to the doubled angles;
    mean axes, their intervals and standard errors come back halved, in
    \eqn{[0, 180)} degrees (\eqn{[0, 12)} hours, \eqn{(-\pi/2, \pi/2]}{(-pi/2,
    pi/2]} radians), and \eqn{\kappa}{kappa} is the concentration of the
    doubled angles.}
  \item{bias}{if \code{TRUE}, \eqn{\hat\kappa}{kappa_hat} is corrected for
    its small-sample bias (Best and Fisher, 1981); see Details.}
  \item{ncores}{the number of threads for the sums over the angles.}
  \item{...}{for \code{vm_fit()}: at most \code{maxit}, the largest
    number of iterations of \code{\link{kappa_mle}} (default 100); anything
    else is an error. For \code{plot()}: \code{main} and graphical
    parameters passed on to the plotting functions. Not used by the other
    methods.}
  \item{object, x}{a \code{"vm_fit"} object (\code{"summary.vm_fit"} for its
    print method).}
  \item{scale}{\code{"natural"} for \eqn{(\mu, \kappa)}{(mu, kappa)},
    \code{"link"} for
    \eqn{(\tan(\mu/2), \log\kappa)}{(tan(mu/2), log(kappa))}, the
    parametrisation of \code{\link{vm_density}}.}
  \item{parm}{the parameters for \code{confint()}: \code{"mu"},
    \code{"kappa"} or both (the default), by name or position.}
  \item{level}{the confidence level.}
  \item{method}{\code{"profile"} for profile-likelihood intervals,
    \code{"wald"} for Wald intervals on the link scale mapped back,
    \code{"boot"} for bootstrap intervals (see
    \code{\link{bootstrap_intervals}} for their arguments \code{R},
    \code{type}, \code{parametric} and \code{ncores}).}
  \item{nsim, seed}{the number of samples to draw, and an optional seed for
    \code{set.seed()}.}
  \item{digits}{number of significant digits to print, one number for all
    estimates (raised where an estimate needs more to show its standard
    error).}
  \item{which}{the panels to draw, side by side: \code{"circle"}, the
    angles as points on the unit circle with the fitted density as a shaded
    radial band and the mean resultant vector as an arrow; \code{"rose"},
    a rose diagram (sector areas proportional to the share of angles in
    each bin) with the fitted density on the same square-root scale;
    \code{"linear"}, a histogram of the angles centred on
    \eqn{\hat\mu}{mu_hat} with the fitted density. The circle and the rose
    are drawn in the data's frame, as \pkg{circular}'s \code{plot} does
    (zero at north and clockwise for bearings), with the quarter directions
    labelled in the data's units.}
  \item{bins}{number of histogram bins; by default
    \eqn{2\sqrt{n}}{2 sqrt(n)} kept between 8 and 72.}
  \item{col, density_col}{colours of the data and of the fitted density.}
  \item{max_points}{the largest number of angles drawn as points; larger
    samples are thinned to an evenly spaced subset.}
  \item{stack}{if \code{TRUE}, angles within the same degree of the circle
    (ties, as in rounded bearings) are piled outwards instead of drawn on
    top of each other.}
}
\details{
  \subsection{Angles and frames}{
  The fit runs on the angles in radians of their own frame, measured from
  its zero in its sense of rotation; as the von Mises likelihood is the
  same under rotation and reflection of the circle, this is the model of
  the angles as the user holds them. Estimates, intervals and residuals
  come back in the data's units and frame, reduced as users read them:
  \eqn{\hat\mu}{mu_hat} in \eqn{[0, 360)} degrees, \eqn{[0, 24)} hours
  (17.26 for \pkg{circular}'s \code{fisherB1c}, as a clock reads it), and
  in radians in \eqn{(-\pi, \pi]}{(-pi, pi]} as \pkg{circular}'s
  \code{mean.circular} and \code{mle.vonmises} give it (\eqn{[0, 2\pi)}{[0,
  2 pi)} for a \code{circular} object of \code{modulo = "2pi"});
  intervals are arcs about it, so that their ends may pass 360 or 24;
  its variance in squared units, the residuals as signed differences in the data's units and
  sense, and \code{simulate()} draws as \code{circular} objects where the
  data were one. \eqn{\hat\kappa}{kappa_hat} has no units. The printouts
  name the units and frame. The link scale stays in radians of the
  data's frame.
  }

  With \eqn{C = \sum w_i \cos y_i}{C = sum w_i cos y_i},
  \eqn{S = \sum w_i \sin y_i}{S = sum w_i sin y_i} and
  \eqn{n = \sum w_i}{n = sum w_i} (all \eqn{w_i = 1}{w_i = 1} without
  weights), the estimates are the mean direction
  \eqn{\hat\mu = \mathrm{atan2}(S, C)}{mu_hat = atan2(S, C)} and the root
  \eqn{\hat\kappa}{kappa_hat} of \eqn{A_2(\kappa) = \bar R}{A_2(kappa) =
  Rbar}, where \eqn{\bar R = \sqrt{C^2 + S^2}/n}{Rbar = sqrt(C^2 + S^2) / n}
  is the mean resultant length and \eqn{A_2 = I_1/I_0}, computed by
  \code{\link{kappa_mle}} to the accuracy the problem allows. With
  \code{mu} fixed, \eqn{\hat\kappa}{kappa_hat} solves
  \eqn{A_2(\kappa) = (C\cos\mu + S\sin\mu)/n}{A_2(kappa) = (C cos(mu) + S
  sin(mu)) / n} (and is 0 where that is not positive); with \code{kappa}
  fixed, \eqn{\hat\mu}{mu_hat} is the mean direction, as in
  \code{mle.vonmises} of package \pkg{circular}. The three sums are all the
  fit needs: without weights they come from the summed score of
  \code{\link{vm_score}} at \code{par = c(0, 0)} (location score
  \eqn{2\sum\sin y_i}{2 sum sin y_i}, concentration score
  \eqn{\sum\cos y_i - n A_2(1)}{sum cos y_i - n A_2(1)}), computed on
  \code{ncores} threads, so the whole fit is parallel.

  A fit works for every sample whose mean resultant length is below 1 in
  double precision (\eqn{\hat\kappa}{kappa_hat} up to about
  \eqn{4.5 \times 10^{15}}{4.5e15}); only samples with \eqn{\bar R}{Rbar} = 1
  to double precision (all angles equal, or spread by less than about
  \eqn{10^{-8}}{1e-8}) are an error.

  \code{bias = TRUE} replaces \eqn{\hat\kappa}{kappa_hat} by
  \eqn{\max(\hat\kappa - 2/(n\hat\kappa), 0)}{max(kappa_hat - 2 / (n
  kappa_hat), 0)} if \eqn{\hat\kappa < 2}{kappa_hat < 2} and by
  \eqn{(n - 1)^3\hat\kappa/(n^3 + n)}{(n - 1)^3 kappa_hat / (n^3 + n)}
  otherwise (Best and Fisher, 1981; Fisher, 1993, Section 4.5.5). In a
  simulation of 2000 samples per case (\file{bench/coverage.R}) the
  correction removes most of the mean bias for \eqn{n \ge 10}{n >= 10},
  but it over-corrects the typical sample at \eqn{n \le 10}{n <= 10}: for
  \eqn{\kappa}{kappa} = 2 and 5 the median of the corrected estimate was
  0.88 and 0.84 of \eqn{\kappa}{kappa} at \eqn{n = 10}, and 0.74 and 0.72
  at \eqn{n = 5}, while the mean stayed near or above \eqn{\kappa}{kappa}
  only through a long upper tail.

  The log-likelihood
  \eqn{\kappa(C\cos\mu + S\sin\mu) - n\log(2\pi I_0(\kappa))}{kappa (C
  cos(mu) + S sin(mu)) - n log(2 pi I_0(kappa))} is computed from the sums,
  with the full \eqn{\log(2\pi)}{log(2 pi)}; its degrees of freedom are the
  number of parameters estimated. The score is the summed gradient on the
  link scale at the estimate; it vanishes to rounding.

  The covariance matrix is the inverse of the expected (Fisher) information,
  which is diagonal:
  \eqn{I_\mu = n\kappa A(\kappa)}{I_mu = n kappa A(kappa)} and
  \eqn{I_\kappa = n A'(\kappa)}{I_kappa = n A'(kappa)}
  (\code{\link{bessel_ratio}}, \code{\link{bessel_ratio_deriv}}), both at
  \eqn{\hat\kappa}{kappa_hat}; a fixed parameter has variance 0. On the link
  scale it follows by the delta method, with
  \eqn{d\,par_1/d\mu = (1 + \tan^2(\mu/2))/2}{dpar1/dmu = (1 + tan(mu/2)^2)/2}
  and \eqn{d\,par_2/d\kappa = 1/\kappa}{dpar2/dkappa = 1/kappa}.

  \code{confint()} gives profile-likelihood intervals by default: the values
  at which twice the drop of the profile log-likelihood reaches the
  \eqn{\chi^2_1}{chi-squared (1 df)} quantile. For \eqn{\kappa}{kappa} the
  lower limit is 0 when the likelihood at \eqn{\kappa = 0}{kappa = 0} is
  within that drop; for \eqn{\mu}{mu} the interval is given as
  \eqn{\hat\mu - a}{mu_hat - a} to \eqn{\hat\mu + b}{mu_hat + b} and is the
  whole circle when no direction is excluded. \code{method = "wald"} gives
  \eqn{\hat\mu \pm z\,\mathrm{SE}}{mu_hat +- z SE} for \eqn{\mu}{mu} (the
  whole circle, \eqn{\hat\mu \pm \pi}{mu_hat +- pi}, when that is wider)
  and a normal interval for \eqn{\log\kappa}{log(kappa)} mapped back, so
  that the limits for \eqn{\kappa}{kappa} are positive. Intervals for
  \eqn{\mu}{mu} are arcs around \eqn{\hat\mu}{mu_hat} with the lower end
  below the upper one, also where they cross \eqn{\pm\pi}{+-pi} (or 0 and
  360 degrees): turning the data by any angle turns the interval with
  them. Over 2000 simulated samples of size 20
  the 95\% profile interval for \eqn{\kappa}{kappa} covered the true value
  in 95.7\%, 94.0\% and 94.1\% of samples for \eqn{\kappa}{kappa} = 0.5, 2
  and 10 (\file{bench/coverage.R}).

  The summary adds Rayleigh's test of uniformity (statistic
  \eqn{2n\bar R^2}{2 n Rbar^2}, p-value by the approximation of Wilkie,
  1983) and a warning when it gives no evidence of a mean direction
  (\eqn{p > 0.05}), where \eqn{\hat\mu}{mu_hat} and its standard error mean
  little. Estimates are printed with one number of significant digits,
  raised where one needs more to show its standard error. Where the
  standard error of \eqn{\hat\mu}{mu_hat} exceeds \eqn{\pi/2}{pi/2}
  radians, the normal approximation behind it says nothing (as for
  evenly spread angles, where it grows without bound): it prints as
  \code{NA} with a note that the sample shows no mean direction, and the
  Wald and bootstrap intervals for \eqn{\mu}{mu} are \code{NA} with a
  warning. The profile-likelihood interval is defined there (often the
  whole circle: every direction within the likelihood-ratio bound). At
  \eqn{\hat\kappa = 0}{kappa_hat = 0} (after the bias correction) the
  Wald interval for \eqn{\kappa}{kappa}, which has no log scale there,
  is \eqn{0} to \eqn{z\,SE}{z SE}. A parameter held fixed has no
  interval (\code{NA}).

  \code{residuals()} gives the circular residuals
  \eqn{y_i - \hat\mu}{y_i - mu_hat} wrapped to \eqn{(-\pi, \pi]}{(-pi, pi]}
  (half a turn either side in the data's units), and \code{fitted()} the
  fitted mean direction for each angle.
  \code{simulate()} draws samples from the fitted distribution with
  \code{rvm()}. \code{plot()} thins large samples to \code{max_points}
  angles for the circle panel and bins all angles for the histogram, which
  for large \eqn{\kappa}{kappa} covers
  \eqn{\hat\mu \pm 6/\sqrt{\hat\kappa}}{mu_hat +- 6 / sqrt(kappa_hat)}.
  A fit from sufficient statistics supports everything except
  \code{plot()}, \code{residuals()}, \code{fitted()} and the
  nonparametric bootstrap.
}
\value{
  \code{vm_fit()} returns an object of class \code{"vm_fit"}, a list with
  \item{coefficients}{named estimates \code{mu} (in the data's units and
    frame) and \code{kappa}.}
  \item{link_coefficients}{the same on the link scale, named
    \code{tan(mu/2)} and \code{log(kappa)}.}
  \item{vcov, link_vcov}{the \eqn{2 \times 2}{2 x 2} covariance matrices on
    the two scales.}
  \item{fixed}{logical: which parameters were held fixed.}
  \item{bias, kappa_mle}{whether the bias correction was applied, and the
    uncorrected \eqn{\hat\kappa}{kappa_hat}.}
  \item{loglik, df}{the maximised log-likelihood and its degrees of
    freedom.}
  \item{score}{the summed score at the estimate (link scale).}
  \item{rbar}{the mean resultant length.}
  \item{stats}{the sufficient statistics, a \code{"vm_stats"} object.}
  \item{nobs, n}{the number of angles used, and the total weight
    (\code{Inf} if it exceeds the largest double).}
  \item{n_dropped}{the number of angles dropped (missing, or of missing
    weight).}
  \item{na.action}{\code{NULL}, or the positions of the dropped angles, of
    class \code{"omit"}.}
  \item{y, weights}{the angles, in radians of the data's frame, and the
    weights used (\code{NULL} for a fit from sufficient statistics).}
  \item{mu_rad, frame}{\eqn{\hat\mu}{mu_hat} in radians of the data's
    frame, and the frame (units, zero, rotation, modulo, template).}
  \item{call}{the matched call.}

  \code{coef()} and \code{vcov()} return the estimates and covariance matrix
  on the chosen scale, \code{logLik()} an object of class \code{"logLik"},
  \code{nobs()} the number of angles used, \code{confint()} a matrix with
  one row per parameter, \code{simulate()} a data frame with one column per
  sample, \code{residuals()} a numeric vector, and \code{summary()} an
  object of class \code{"summary.vm_fit"}. The print and plot methods
  return their argument invisibly.
}
\references{
  Best, D. J. and Fisher, N. I. (1981). The bias of the maximum likelihood
  estimators of the von Mises-Fisher concentration parameters.
  \emph{Communications in Statistics - Simulation and Computation},
  \bold{10}, 493--502.

  Fisher, N. I. (1993). \emph{Statistical Analysis of Circular Data}.
  Cambridge University Press.

  Mardia, K. V. and Jupp, P. E. (2000). \emph{Directional Statistics}.
  Wiley, Chichester. Sections 5.3 and 6.3.

  Wilkie, D. (1983). Rayleigh test for randomness of circular data.
  \emph{Applied Statistics}, \bold{32}, 311--312.
}
\seealso{
  \code{\link{vm_stats}}, \code{\link{kappa_mle}}, \code{\link{vm_density}},
  \code{\link{vm_score}}.
}
\examples{
set.seed(1)
y <- c(rvm(40, mu = 1, kappa = 4), NA)      # von Mises draws, one missing
fit <- vm_fit(y)
fit
summary(fit)
confint(fit)
confint(fit, method = "wald")
coef(vm_fit(y, mu = 1))                      # kappa given mu = 1
coef(vm_fit(y, bias = TRUE))
AIC(fit)
plot(fit, main = "40 angles")

## Compass bearings in degrees, clockwise from north
b <- c(350, 10, 20, 5, 340, 30, 15, 0, 355, 25)
fb <- vm_fit(b, template = "geographics")
fb
confint(fb)                                  # an arc across north
plot(fb, which = c("circle", "rose"))
if (requireNamespace("circular", quietly = TRUE)) {
  data("fisherB1c", package = "circular")    # times of day, hours
  vm_fit(fisherB1c)
}
}
\keyword{models}
\keyword{univar}
