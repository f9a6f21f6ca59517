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
        method = c("profile", "wald"), ...)
\method{print}{vmf_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{vmf_fit}(object, ...)
\method{print}{summary.vmf_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{print}{vmf_stats}(x, ...)
}
\arguments{
  \item{x}{for \code{vmf_fit()}: a numeric matrix (or data frame) whose rows
    are unit vectors, to a relative \eqn{10^{-8}}{1e-8}; rows holding
    \code{NA} are dropped. Or the sufficient statistics: the result of
    \code{vmf_stats()}, or a list with elements \code{n} and
    \code{resultant}. For the print methods: the object to print.}
  \item{weights}{optional non-negative case weights, one per row of
    \code{x}, treated as frequencies: the fit is that of a sample in which
    row \eqn{i} occurs \code{weights[i]} times (fractional weights are
    allowed). Must be \code{NULL} with sufficient statistics.}
  \item{...}{for \code{vmf_fit()}: at most the option \code{maxit}, the
    largest number of iterations of the concentration solver (default
    100); anything else is an error. For \code{vmf_stats()}: the arguments
    of the method; the default method takes none beyond \code{resultant}.
    Not used by the other methods.}
  \item{n}{the number of observations (the sum of the weights), a positive
    number; or a table of a database, for which see
    \code{\link{vm_stats_sql}}.}
  \item{resultant}{the resultant vector, the (weighted) sum of the unit
    vectors, of length \eqn{p \ge 2}{p >= 2} and no longer than \code{n}.}
  \item{object}{a \code{"vmf_fit"} object.}
  \item{parm}{the parameter for \code{confint()}: only \code{"kappa"} (or
    its index in \code{coef()}) is supported.}
  \item{level}{the confidence level.}
  \item{method}{\code{"profile"} for the profile-likelihood interval,
    \code{"wald"} for Wald's interval on the scale of
    \eqn{\log\kappa}{log(kappa)}.}
  \item{digits}{number of significant digits to print.}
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
  \eqn{\bar R = 1 - 10^{-15}}{Rbar = 1 - 1e-15}). From a sample, \eqn{1 - \bar R}{1 - Rbar} is computed as the
  weighted mean of \eqn{|x_i - \hat\mu|^2/2}{|x_i - mu_hat|^2 / 2}, which
  keeps its accuracy for highly concentrated samples. A sample whose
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

  \code{confint()} gives an interval for \eqn{\kappa}{kappa} only, never
  with negative ends: by default the profile-likelihood interval (the
  direction profiles out in closed form, since \eqn{\hat\mu}{mu_hat} does
  not depend on \eqn{\kappa}{kappa}), with lower end 0 when the
  likelihood-ratio test does not reject \eqn{\kappa = 0}{kappa = 0};
  otherwise Wald's interval for \eqn{\log\kappa}{log(kappa)}, transformed
  back.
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
  \item{nobs, p}{the number of observations (sum of the weights) and the
    dimension.}
  \item{n_dropped, na.action}{the number of rows dropped for \code{NA} and
    the \code{"omit"} record of them, or \code{NULL}.}
  \item{call}{the matched call.}

  \code{vmf_stats()} returns an object of class \code{"vmf_stats"}: a list
  with \code{n} and \code{resultant}. \code{confint()} returns a one-row
  matrix with the lower and upper ends; \code{summary()} an object of class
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
logLik(fit)

## the same fit from the sufficient statistics
st <- vmf_stats(n = nrow(x), resultant = colSums(x))
coef(vmf_fit(st))

## high dimension, where only the statistics are needed
vmf_fit(list(n = 1000, resultant = c(990, rep(0, 9999))))$kappa
}
\keyword{models}
\keyword{distribution}
