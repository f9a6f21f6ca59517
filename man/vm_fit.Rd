\name{vm_fit}
\alias{vm_fit}
\alias{coef.vm_fit}
\alias{vcov.vm_fit}
\alias{logLik.vm_fit}
\alias{nobs.vm_fit}
\alias{print.vm_fit}
\alias{summary.vm_fit}
\alias{print.summary.vm_fit}
\alias{plot.vm_fit}
\title{Maximum-Likelihood Fit of a von Mises Sample}
\description{
  Fits the von Mises distribution with density
  \deqn{f(\theta) = \frac{\exp(\kappa\cos(\theta - \mu))}{2\pi I_0(\kappa)}}{
    f(theta) = exp(kappa cos(theta - mu)) / (2 pi I_0(kappa))}
  to a sample of angles by maximum likelihood, with standard errors from the
  Fisher information, and provides the usual methods for the fit.
}
\usage{
vm_fit(y, ...)

\method{coef}{vm_fit}(object, scale = c("natural", "link"), ...)
\method{vcov}{vm_fit}(object, scale = c("natural", "link"), ...)
\method{logLik}{vm_fit}(object, ...)
\method{nobs}{vm_fit}(object, ...)
\method{print}{vm_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{vm_fit}(object, ...)
\method{print}{summary.vm_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{plot}{vm_fit}(x, which = c("circle", "linear"), bins = NULL,
     col = "grey35", density_col = "firebrick", ...)
}
\arguments{
  \item{y}{numeric vector of angles in radians. \code{NA} and \code{NaN}
    values are dropped; infinite values are an error. A \code{circular}
    object (package \pkg{circular}) is accepted only in radians.}
  \item{...}{for \code{vm_fit()}: at most the two options \code{maxit}, the
    largest number of iterations of \code{\link{kappa_mle}} (default 100),
    and \code{ncores}, the number of threads for \code{\link{vm_density}}
    and \code{\link{vm_score}} (default 1); anything else is an error.
    Not used by the methods.}
  \item{object, x}{a \code{"vm_fit"} object (\code{"summary.vm_fit"} for its
    print method).}
  \item{scale}{\code{"natural"} for \eqn{(\mu, \kappa)}{(mu, kappa)},
    \code{"link"} for
    \eqn{(\tan(\mu/2), \log\kappa)}{(tan(mu/2), log(kappa))}, the
    parametrisation of \code{\link{vm_density}}.}
  \item{digits}{number of significant digits to print.}
  \item{which}{the panels to draw: \code{"circle"}, the angles as points on
    the unit circle with the fitted density as the radial curve
    \eqn{r = 1 + c f(\theta)}{r = 1 + c f(theta)} (\eqn{c} chosen so that
    the curve reaches 1.8 at most) and the mean resultant vector as an
    arrow; \code{"linear"}, a histogram of the angles on
    \eqn{[\hat\mu - \pi, \hat\mu + \pi)}{[mu_hat - pi, mu_hat + pi)} with the
    fitted density.}
  \item{bins}{number of histogram bins; by default
    \eqn{2\sqrt{n}}{2 sqrt(n)} kept between 8 and 72.}
  \item{col, density_col}{colours of the data and of the fitted density.}
}
\details{
  With \eqn{\bar C}{C} and \eqn{\bar S}{S} the means of the cosines and sines
  of the angles, the estimates are the mean direction
  \eqn{\hat\mu = \mathrm{atan2}(\bar S, \bar C)}{mu_hat = atan2(S, C)} and the
  root \eqn{\hat\kappa}{kappa_hat} of
  \eqn{A_2(\kappa) = \bar R}{A_2(kappa) = Rbar}, where
  \eqn{\bar R = \sqrt{\bar C^2 + \bar S^2}}{Rbar = sqrt(C^2 + S^2)} is the
  mean resultant length and \eqn{A_2 = I_1/I_0}, computed by
  \code{\link{kappa_mle}} to a relative accuracy of \eqn{10^{-6}}{1e-6} or
  better. This is the plain maximum-likelihood estimate:
  \eqn{\hat\kappa}{kappa_hat} is biased upwards, markedly so in small
  samples (Best and Fisher, 1981), and no correction is applied.

  The log-likelihood is that of \code{\link{vm_density}} at the estimate,
  with the compiled code's constant 1.837877 replaced by
  \eqn{\log(2\pi)}{log(2 pi)} at full precision. The score is the summed
  gradient of the log-likelihood on the link scale from
  \code{\link{vm_score}}; it is close to zero at the estimate.

  The covariance matrix is the inverse of the expected (Fisher) information,
  which is diagonal:
  \eqn{I_\mu = n\kappa A(\kappa)}{I_mu = n kappa A(kappa)} and
  \eqn{I_\kappa = n A'(\kappa)}{I_kappa = n A'(kappa)}
  (\code{\link{bessel_ratio}}, \code{\link{bessel_ratio_deriv}}), both at
  \eqn{\hat\kappa}{kappa_hat}. On the link scale it follows by the delta
  method, with
  \eqn{d\,par_1/d\mu = (1 + \tan^2(\mu/2))/2}{dpar1/dmu = (1 + tan(mu/2)^2)/2}
  and \eqn{d\,par_2/d\kappa = 1/\kappa}{dpar2/dkappa = 1/kappa}. The summary
  reports estimates and standard errors without \eqn{z} tests: a test of
  \eqn{\mu = 0} depends on the arbitrary zero direction, and one of
  \eqn{\kappa = 0} lies on the boundary, where the normal approximation
  does not hold. \code{confint()} gives Wald intervals on the natural
  scale; for \eqn{\kappa}{kappa}, intervals built on the link scale
  (\code{coef(fit, "link")}, \code{vcov(fit, "link")}) respect
  \eqn{\kappa > 0}{kappa > 0}.

  Limits: fewer than two non-missing angles, or angles that all coincide
  (\eqn{\bar R = 1}{Rbar = 1}, where \eqn{\hat\kappa}{kappa_hat} is
  infinite), are errors; so is \eqn{1 - \bar R < 10^{-7}}{1 - Rbar < 1e-7}
  (\eqn{\hat\kappa > 5\times 10^6}{kappa_hat > 5e6}), where the Fisher
  information of \eqn{\kappa}{kappa} is lost to rounding
  (\code{\link{bessel_ratio_deriv}}).
  When \eqn{\bar R}{Rbar} is near 0 the mean direction is undefined:
  \eqn{\hat\kappa}{kappa_hat} is near 0 and the variance of
  \eqn{\hat\mu}{mu_hat} is huge or infinite.
}
\value{
  \code{vm_fit()} returns an object of class \code{"vm_fit"}, a list with
  \item{coefficients}{named estimates \code{mu} (in \eqn{[-\pi, \pi]}{[-pi,
    pi]}) and \code{kappa}.}
  \item{link_coefficients}{the same on the link scale, named
    \code{tan(mu/2)} and \code{log(kappa)}.}
  \item{vcov, link_vcov}{the \eqn{2 \times 2}{2 x 2} covariance matrices on
    the two scales.}
  \item{loglik}{the maximised log-likelihood.}
  \item{score}{the summed score at the estimate (link scale).}
  \item{rbar}{the mean resultant length.}
  \item{nobs}{the number of angles used.}
  \item{n_dropped}{the number of missing angles dropped.}
  \item{na.action}{\code{NULL}, or the positions of the dropped angles, of
    class \code{"omit"}.}
  \item{y}{the angles used.}
  \item{call}{the matched call.}

  \code{coef()} and \code{vcov()} return the estimates and covariance matrix
  on the chosen scale, \code{logLik()} an object of class \code{"logLik"}
  with \code{df = 2}, \code{nobs()} the number of angles used,
  \code{summary()} an object of class \code{"summary.vm_fit"} with tables
  of estimates and standard errors on both scales, the log-likelihood and
  the score. The print and plot methods return their argument invisibly.
}
\references{
  Best, D. J. and Fisher, N. I. (1981). The bias of the maximum likelihood
  estimators of the von Mises-Fisher concentration parameters.
  \emph{Communications in Statistics - Simulation and Computation},
  \bold{10}, 493--502.

  Mardia, K. V. and Jupp, P. E. (2000). \emph{Directional Statistics}.
  Wiley, Chichester. Section 5.3.
}
\seealso{
  \code{\link{kappa_mle}}, \code{\link{vm_density}}, \code{\link{vm_score}}.
}
\examples{
set.seed(1)
y <- c(rnorm(40, mean = 1, sd = 0.5), NA)   # roughly von Mises, kappa near 4
fit <- vm_fit(y)
fit
summary(fit)
coef(fit, scale = "link")
AIC(fit)
plot(fit)
}
\keyword{models}
\keyword{univar}
