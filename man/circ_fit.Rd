\name{circ_fit}
\alias{circ_fit}
\alias{circ_gof}
\alias{print.circ_fit}
\alias{summary.circ_fit}
\alias{print.summary.circ_fit}
\alias{coef.circ_fit}
\alias{vcov.circ_fit}
\alias{confint.circ_fit}
\alias{logLik.circ_fit}
\alias{nobs.circ_fit}
\alias{fitted.circ_fit}
\alias{residuals.circ_fit}
\alias{predict.circ_fit}
\alias{simulate.circ_fit}
\alias{plot.circ_fit}
\title{Fits of Circular Families and Selection among Them}
\description{
  Maximum-likelihood fits of the von Mises, wrapped Cauchy, wrapped normal,
  cardioid and Jones-Pewsey distributions, with weights, standard errors,
  profile-likelihood intervals and goodness of fit with estimated
  parameters; given several families, the fit chosen by BIC with the table
  of all.
}
\usage{
circ_fit(y, family = "vonmises", weights = NULL, gof = FALSE, B = 199L,
         units = NULL, zero = NULL, rotation = NULL, template = NULL,
         axial = FALSE, progress = NULL)
circ_gof(fit, test = c("watson", "kuiper", "ad"), B = 199L, progress = NULL)

\method{print}{circ_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{circ_fit}(object, level = 0.95, ...)
\method{coef}{circ_fit}(object, ...)
\method{vcov}{circ_fit}(object, ...)
\method{confint}{circ_fit}(object, parm, level = 0.95,
        method = c("profile", "wald"), ...)
\method{logLik}{circ_fit}(object, ...)
\method{nobs}{circ_fit}(object, ...)
\method{fitted}{circ_fit}(object, ...)
\method{residuals}{circ_fit}(object, ...)
\method{predict}{circ_fit}(object, newdata, type = c("density", "cdf", "log"),
        ...)
\method{simulate}{circ_fit}(object, nsim = 1, seed = NULL, ...)
\method{plot}{circ_fit}(x, bins = NULL, col = "grey35",
     density_col = "firebrick", ...)
}
\arguments{
  \item{y}{angles: plain numbers or a \code{circular} object, read as in
    \code{\link{vm_fit}}; missing values are dropped.}
  \item{family}{one or more of \code{"vonmises"}, \code{"wrapped_cauchy"},
    \code{"wrapped_normal"}, \code{"cardioid"}, \code{"jones_pewsey"}.}
  \item{weights}{optional non-negative weights, one per angle (an
    \code{NA} weight drops its angle).}
  \item{gof}{logical: also test the goodness of fit of each family
    (\code{circ_gof()} with Watson's \eqn{U^2}{U^2} and \code{B} samples)?}
  \item{B}{number of bootstrap samples for the goodness of fit.}
  \item{units, zero, rotation, template, axial}{the frame of plain angles
    and whether they are axes, as in \code{\link{vm_fit}}.}
  \item{progress}{\code{NULL} (the option \code{ondrel.progress}) or
    logical: show a progress bar during the bootstrap.}
  \item{fit, object, x}{a \code{circ_fit}.}
  \item{test}{the EDF statistic: Watson's \eqn{U^2}{U^2}, Kuiper's
    \eqn{V} or Anderson-Darling \eqn{A^2}{A^2}.}
  \item{parm, level}{parameters (names or indices) and confidence level.}
  \item{method}{profile-likelihood (default) or Wald intervals.}
  \item{newdata}{angles in the fit's frame (default: the data).}
  \item{type}{the density (per radian), the distribution function on the
    arc from the fitted \code{mu - pi}, or the log density.}
  \item{nsim, seed}{number of simulated samples and an optional seed.}
  \item{digits, bins, col, density_col, ...}{printing and plotting
    controls.}
}
\details{
  Each family is fitted on unconstrained parameters (\code{mu};
  \eqn{\mathrm{logit}(\rho)}{logit(rho)} for the wrapped Cauchy and
  wrapped normal; \eqn{\mathrm{logit}(2\rho)}{logit(2 rho)} for the
  cardioid, whose negative \eqn{\rho}{rho} is the same model turned by
  \eqn{\pi}{pi}; \eqn{(\log\kappa, \log(1 + \psi))}{(log kappa, log(1 +
  psi))} for the Jones-Pewsey family). The Jones-Pewsey shape is held to
  \eqn{\psi > -1}{psi > -1} (\eqn{\psi = -1}{psi = -1} is the wrapped
  Cauchy): for \eqn{\psi < -2}{psi < -2} the likelihood has no maximum (as
  \eqn{\kappa}{kappa} grows the density tends to \eqn{|\sin(d/2)|^{-2/|\psi|}}{|sin(d /
  2)|^(-2 / |psi|)}, infinite at the mode, where an observation can lie),
  and as \eqn{\psi}{psi} approaches -2 it grows without bound, so that a
  maximum below -1 would be a local one of a likelihood whose supremum is
  infinite. The likelihood is climbed by BFGS from 8 mean
  directions about the circle times moment starts of the shape (times 5
  values of \eqn{\psi}{psi} from -0.9 to 1 for the Jones-Pewsey family), the best three
  to convergence, then refined by Nelder-Mead and Newton steps on the
  numerical Hessian. The von Mises fit is \code{\link{vm_fit}}'s.
  Standard errors are from the observed information (numerical Hessian on
  the natural scale); a maximum on the boundary (a link beyond 25 in
  absolute value, such as the cardioid's \eqn{\rho = 1/2}{rho = 1/2}) or
  a singular information is flagged in the object (\code{boundary},
  \code{singular}) and in the printout, and no standard errors are given
  for a singular one.

  With several families, the fit with the least BIC is returned, with
  \code{comparison}, a data frame of each family's number of parameters,
  log-likelihood, AIC, BIC and (with \code{gof = TRUE}) goodness-of-fit
  p-value, and \code{fits}, the list of all fits.

  \code{circ_gof()} computes the EDF statistic of the transforms
  \eqn{u = F(y)}{u = F(y)} on the arc from the fitted antimode and its
  p-value by the parametric bootstrap: \code{B} samples drawn from the fit
  and refitted (from the fit's estimate), since the limiting distributions
  with estimated parameters are known only for the von Mises family (see
  \code{\link{vm_gof}}). It returns an \code{htest} of class
  \code{vm_gof}, whose \code{plot()} method draws the P-P plot.
}
\value{
  An object of class \code{circ_fit}: \code{family}, \code{coefficients}
  (in radians of the data's frame; \code{coef()} gives \code{mu} in its
  units), \code{vcov}, \code{loglik}, \code{df}, \code{nobs}, \code{y},
  \code{weights}, \code{frame}, \code{boundary}, \code{singular},
  \code{gof}, and for a selection \code{comparison} and \code{fits}.
}
\seealso{\code{\link{circular_families}}, \code{\link{vm_fit}},
  \code{\link{vm_gof}}, \code{\link{circ_kde}}.}
\examples{
set.seed(1)
y <- rwcauchy(80, 1, 0.6)
fit <- circ_fit(y, c("vonmises", "wrapped_cauchy", "wrapped_normal",
                     "cardioid", "jones_pewsey"))
fit
fit$comparison
confint(fit)
\donttest{
circ_gof(circ_fit(y, "wrapped_cauchy"), B = 99)
}
}
\keyword{models}
