\name{vm_fit_groups}
\alias{vm_fit_groups}
\alias{vmf_fit_groups}
\alias{print.vm_fit_groups}
\alias{print.vmf_fit_groups}
\alias{coef.vm_fit_groups}
\alias{coef.vmf_fit_groups}
\alias{as.data.frame.vm_fit_groups}
\alias{as.data.frame.vmf_fit_groups}
\alias{logLik.vm_fit_groups}
\alias{logLik.vmf_fit_groups}
\alias{nobs.vm_fit_groups}
\alias{nobs.vmf_fit_groups}
\alias{length.vm_fit_groups}
\alias{length.vmf_fit_groups}
\alias{summary.vm_fit_groups}
\alias{summary.vmf_fit_groups}
\alias{print.summary.fit_groups}
\alias{confint.vm_fit_groups}
\alias{confint.vmf_fit_groups}
\alias{vcov.vm_fit_groups}
\alias{vcov.vmf_fit_groups}
\alias{plot.vm_fit_groups}
\alias{plot.vmf_fit_groups}
\alias{fitted.vm_fit_groups}
\alias{fitted.vmf_fit_groups}
\alias{residuals.vm_fit_groups}
\alias{residuals.vmf_fit_groups}
\alias{simulate.vm_fit_groups}
\alias{simulate.vmf_fit_groups}
\title{Fits of Every Group of Grouped Sufficient Statistics}
\description{
  \code{\link{vm_fit}} and \code{\link{vmf_fit}} of grouped sufficient
  statistics (made with \code{by =} from a database table or from
  partitions on a cluster, or combined with \code{c()}) fit every group at
  once and return one object, of class \code{"vm_fit_groups"} or
  \code{"vmf_fit_groups"}, with a row per group.
}
\usage{
\method{print}{vm_fit_groups}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{coef}{vm_fit_groups}(object, ...)
\method{as.data.frame}{vm_fit_groups}(x, row.names = NULL, optional = FALSE,
              level = 0.95, ...)
\method{logLik}{vm_fit_groups}(object, ...)
\method{nobs}{vm_fit_groups}(object, ...)
\method{length}{vm_fit_groups}(x)
\method{summary}{vm_fit_groups}(object, level = 0.95, ...)
\method{print}{summary.fit_groups}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{confint}{vm_fit_groups}(object, parm, level = 0.95, method = "wald", ...)
\method{vcov}{vm_fit_groups}(object, ...)
\method{plot}{vm_fit_groups}(x, ...)
\method{fitted}{vm_fit_groups}(object, ...)
\method{residuals}{vm_fit_groups}(object, ...)
\method{simulate}{vm_fit_groups}(object, nsim = 1, seed = NULL, ...)

\method{print}{vmf_fit_groups}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{coef}{vmf_fit_groups}(object, ...)
\method{as.data.frame}{vmf_fit_groups}(x, row.names = NULL, optional = FALSE,
              level = 0.95, ...)
\method{logLik}{vmf_fit_groups}(object, ...)
\method{nobs}{vmf_fit_groups}(object, ...)
\method{length}{vmf_fit_groups}(x)
\method{summary}{vmf_fit_groups}(object, level = 0.95, ...)
\method{confint}{vmf_fit_groups}(object, parm, level = 0.95, method = "wald", ...)
\method{vcov}{vmf_fit_groups}(object, ...)
\method{plot}{vmf_fit_groups}(x, ...)
\method{fitted}{vmf_fit_groups}(object, ...)
\method{residuals}{vmf_fit_groups}(object, ...)
\method{simulate}{vmf_fit_groups}(object, nsim = 1, seed = NULL, ...)
}
\arguments{
  \item{x, object}{a \code{"vm_fit_groups"} or \code{"vmf_fit_groups"}
    object.}
  \item{digits}{significant digits to print.}
  \item{level}{the confidence level of the intervals.}
  \item{nsim, seed}{not used: \code{simulate()} is not defined.}
  \item{parm}{the parameters, \code{"mu"} and \code{"kappa"} (only
    \code{"kappa"} for von Mises-Fisher fits), by name or number.}
  \item{method}{only \code{"wald"}; profile and bootstrap intervals need
    the fit of a group alone.}
  \item{row.names, optional}{not used.}
  \item{...}{not used.}
}
\details{
  The fit of a sample from its sums is closed forms and the solution of
  \eqn{A_p(\kappa) = \bar R}{A_p(kappa) = Rbar}, all of which take vectors:
  the groups are fitted together, each row by the same arithmetic as the
  fit of that group's statistics alone (\code{vm_fit(st["a"])}, which
  returns an ordinary \code{"vm_fit"}). In the tests every row equals the
  fit of the subset's angles in memory to \eqn{10^{-12}}{1e-12} (the
  differences measured are below \eqn{2\cdot 10^{-14}}{2e-14}, those of
  the order of the sums). \code{bias = TRUE} and the frame arguments of
  \code{vm_fit()} apply to every group; \code{mu} and \code{kappa} cannot
  be held fixed.

  A group whose estimate does not exist (no weight, or a mean resultant
  length of 1) gets \code{NA} and a note in the printout; the other groups
  are fitted. Keys keep their values: a missing key is its own group,
  distinct from the string \code{"NA"}.

  The intervals are Wald intervals, as \code{confint(fit, method =
  "wald")} of a single fit: \eqn{\hat\mu \pm z\,SE}{mu -+ z SE} (at most
  the whole circle) and \eqn{\log\hat\kappa \pm z\,SE}{log(kappa) -+ z SE}
  mapped back (from 0 to \eqn{z\,SE}{z SE} where \eqn{\hat\kappa = 0}{kappa
  = 0}). A group that shows no mean direction (a standard error of mu
  above \eqn{\pi/2}{pi/2} radians) has \code{NA} for that error and its
  interval, with a note, as the summary and \code{confint(method = "wald")}
  of a single fit. Profile intervals need a fit per group.

  \code{summary()} prints the whole table with the total log-likelihood.
  \code{confint()} is a matrix of Wald limits with a row per group and
  parameter, named \code{"group:parameter"}. \code{vcov()} of the von
  Mises fits is block diagonal, a \eqn{(\mu, \kappa)}{(mu, kappa)} block
  per group from the expected information (\eqn{\mu}{mu} and
  \eqn{\kappa}{kappa} are orthogonal), each as \code{vcov()} of the
  group's own fit. \code{vcov()} of the von Mises-Fisher fits, and
  \code{plot()}, \code{fitted()}, \code{residuals()} and
  \code{simulate()} (which need the observations) are not defined and
  say so.

  \code{as.data.frame()} gives one row per group: the keys, the total
  weight \code{n}, \code{mu}, \code{se_mu}, \code{mu_low}, \code{mu_high},
  \code{kappa}, \code{se_kappa}, \code{kappa_low}, \code{kappa_high},
  \code{rbar}, \code{loglik} and \code{nobs} (for the von Mises-Fisher
  fits, \code{kappa} with its error and limits, \code{rbar}, \code{loglik},
  \code{nobs} and the coordinates of the mean directions). \code{coef()}
  is a matrix with a row per group, named by the keys. \code{logLik()} is
  the sum over the groups (each with its own parameters). With package
  \pkg{generics} (or \pkg{broom}), \code{tidy()} gives a row per group and
  parameter (the keys, \code{term}, \code{estimate}, \code{std.error} and,
  with \code{conf.int = TRUE}, \code{conf.low} and \code{conf.high}) and
  \code{glance()} a row per group, with the columns of \code{glance()} of
  a single fit (\code{rho}, the mean resultant length; for von Mises fits
  Rayleigh's \code{statistic} and \code{p.value}; \code{logLik},
  \code{AIC}, \code{BIC}, \code{nobs}, \code{df}) after the keys and the
  total weight \code{n}.
}
\value{
  A list of class \code{"vm_fit_groups"} (\code{"vmf_fit_groups"}) with
  the data frame \code{groups} of the keys and vectors with one element
  per group: \code{mu} (in the units of the frame), \code{kappa},
  \code{se_mu}, \code{se_kappa}, \code{rbar}, \code{n}, \code{nobs},
  \code{loglik}; \code{notes}, \code{frame} and \code{call}. The von
  Mises-Fisher fits hold the matrix \code{mean_direction} in place of
  \code{mu}.
}
\seealso{
  \code{\link{vm_stats_sql}} for grouped statistics from a database,
  \code{\link{cluster_data}} for those of partitions on a cluster,
  \code{\link{vm_fit}}, \code{\link{vmf_fit}}.
}
\examples{
if (requireNamespace("RSQLite", quietly = TRUE) &&
    requireNamespace("dbplyr", quietly = TRUE)) {
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  RSQLite::initExtension(con)
  set.seed(1)
  d <- data.frame(y = c(rvm(30, 1, 2), rvm(20, 2, 8)),
                  g = rep(c("a", "b"), c(30, 20)))
  DBI::dbWriteTable(con, "angles", d)
  st <- vm_stats(dplyr::tbl(con, "angles"), y, by = g)
  fits <- vm_fit(st)
  fits
  as.data.frame(fits)
  all.equal(coef(fits)["b", ], coef(vm_fit(d$y[d$g == "b"])))
  DBI::dbDisconnect(con)
}
}
\keyword{models}
