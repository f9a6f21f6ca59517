\name{mixture_intervals}
\alias{mixture_intervals}
\alias{vcov.dir_mix}
\alias{confint.dir_mix}
\alias{residuals.dir_mix}
\title{Covariance and Confidence Intervals of Mixture Fits}
\description{
  The asymptotic covariance matrix of the estimates of a
  \code{\link{vm_mix}} or \code{\link{vmf_mix}} fit, and Wald or bootstrap
  confidence intervals for its weights, mean directions and
  concentrations.
}
\usage{
\method{vcov}{dir_mix}(object, ...)
\method{confint}{dir_mix}(object, parm, level = 0.95,
        method = c("wald", "boot"), ...)
\method{residuals}{dir_mix}(object, ...)
}
\arguments{
  \item{object}{a fit of \code{vm_mix()} or \code{vmf_mix()}.}
  \item{parm}{names or indices of the parameters: \code{"pi1"}, ...,
    \code{"mu1"}, ..., \code{"kappa1"}, ...; by default all.}
  \item{level}{the confidence level.}
  \item{method}{\code{"wald"} (from \code{vcov()}) or \code{"boot"}.}
  \item{...}{for \code{confint(method = "boot")}: \code{R} (default 199),
    \code{type} (\code{"perc"} or \code{"basic"}), \code{parametric},
    \code{ncores} and \code{progress}, as in
    \code{\link{bootstrap_intervals}}. Not used by \code{vcov()} and \code{residuals()}.}
}
\details{
  \code{vcov()} maps the inverse observed information of the fit (in the
  logits of the weights, the tangent coordinates of the directions and the
  log-concentrations) to the natural parameters by the delta method: the
  weights \eqn{\pi_k}{pi_k}, the mean directions (for \code{vm_mix()} the
  angles \eqn{\mu_k}{mu_k} in the frame and units of the fit; for
  \code{vmf_mix()} the \eqn{p} coordinates of each, rows
  \code{"mu1[1]"}, ...) and the concentrations. The matrix is singular by
  construction for the weights (they sum to 1) and for the coordinates of a
  direction (unit length), as that of a \code{\link{vmf_fit}} is. Its
  standard errors are those of \code{summary()}. A fit without standard
  errors (classification EM, or a non-positive-definite information) has
  no covariance matrix: \code{vcov()} stops and says why. Against the
  inverse of a central-difference Hessian (\code{optimHess()}, step
  \eqn{10^{-4}}{1e-4}) of the log-likelihood of a two-component sample of
  120 angles, the covariance agrees to a relative \eqn{10^{-3}}{1e-3}, the
  accuracy of the differences (test \file{test-methods-table.R}).

  \code{residuals()} is not defined for a mixture and stops with a
  message; \code{fitted()} gives the posterior probabilities.

  Wald intervals: a weight on the logit scale and a concentration on the
  log scale, transformed back (so inside \eqn{(0, 1)} and positive); an
  angle of \code{vm_mix()} as \eqn{\hat\mu_k \pm z\,\mathrm{SE}}{mu_k -+ z
  SE}, at most half a turn each side. For \code{vmf_mix()} the row
  \code{"mu<k>"} is the cone about the \eqn{k}-th direction, given as the
  interval \eqn{[0, h]} of the angle (radians) between the direction and
  its estimate, \eqn{h^2} the \eqn{\chi^2_{p-1}}{chi-squared (p - 1 df)}
  quantile times the largest variance of the tangent coordinates.

  The bootstrap (\code{vm_mix()} fits made in memory) refits the mixture
  to each replicate, starting from the estimates, and matches the
  replicate's components to the estimated ones by the distance between the
  mean directions, so that labels do not switch; refits that fail or do
  not converge are left out with a warning. Resamples respect the weights
  as for the other fits (see \code{\link{bootstrap_intervals}}). Each
  replicate is a full EM run: \code{R = 199} at \eqn{n = 100}, two
  components, takes 0.3 s.
}
\value{
  \code{vcov()}: a square matrix with named rows and columns.
  \code{confint()}: a matrix with a row per parameter and columns for the
  lower and upper ends (for the bootstrap, of class
  \code{"boot_confint"}, printed with a line saying how it was made).
}
\seealso{\code{\link{vm_mix}}, \code{\link{vmf_mix}}, \code{\link{pvm_mix}}}
\examples{
set.seed(1)
y <- c(rvm(70, 0, 10), rvm(50, 2.5, 5))
fit <- vm_mix(y, 2)
sqrt(diag(vcov(fit)))
confint(fit)
confint(fit, c("mu1", "kappa1"), method = "boot", R = 49)
}
\keyword{models}
