\name{ondrel_tidy}
\alias{ondrel_tidy}
\title{Tidy Summaries of Fits for broom}
\description{
  Methods for the generics \code{tidy()}, \code{glance()} and
  \code{augment()} of package \pkg{generics} (which \pkg{broom} re-exports)
  for \code{\link{vm_fit}}, \code{\link{vm_reg}}, \code{\link{vmf_fit}} and
  mixture fits (\code{\link{vm_mix}}, \code{\link{vmf_mix}}). They are
  registered when \pkg{generics} is loaded; neither package is needed to
  install or load \pkg{ondrel}. The tests (\code{\link{uniformity_test}},
  \code{\link{vm_test}}, \code{\link{vm_gof}}) return \code{"htest"}
  objects, which \pkg{broom} tidies itself.
}
\details{
  The columns are named as \pkg{broom} names them. \code{tidy()}: one row
  per parameter with \code{term}, \code{estimate}, \code{std.error} (and,
  for a regression, \code{component} (\code{"location"} or
  \code{"kappa"}), \code{statistic} and \code{p.value}, the z tests of
  \code{summary()}); with \code{conf.int = TRUE}, \code{conf.low} and
  \code{conf.high} at \code{conf.level}, by \code{conf.method} (the
  methods of \code{confint()}: profile by default for \code{vm_fit} and
  \code{vmf_fit}, Wald for \code{vm_reg} and mixtures). A mixture has a
  row per component and parameter (\code{component}; for \code{vmf_mix()}
  one row per coordinate of each direction). \code{glance()}: one row
  with \code{logLik}, \code{AIC}, \code{BIC}, \code{nobs} and \code{df},
  and the model's own statistics (the mean resultant length \code{rho} of
  a \code{vm_fit} or \code{vmf_fit}, and for a \code{vm_fit} Rayleigh's
  test of uniformity, \code{statistic} \eqn{2n\bar R^2}{2 n Rbar^2} and
  \code{p.value}; \code{df.residual} and \code{converged} of a
  regression; the number of components \code{n.clusters},
  \code{converged} and \code{iterations} of a mixture).
  \code{augment()}: the data (the angles as column \code{y}, or the model
  frame, or \code{data}) with \code{.fitted} and \code{.resid} (circular
  residuals), \code{.weight} where the fit is weighted and, for a
  regression, \code{.kappa}; for a \code{vmf_fit} the angle \code{.resid}
  of each direction from the mean direction; for a mixture the most probable
  component \code{.class} and \code{.uncertainty}, one minus its posterior
  probability. Angles are in the frame of the fit, which is attached as
  attribute \code{"frame"}. The results are tibbles where \pkg{tibble} is
  installed.
}
\seealso{\code{\link{vm_fit}}, \code{\link{vm_reg}}, \code{\link{vmf_fit}},
  \code{\link{vm_mix}}}
\examples{
if (requireNamespace("broom", quietly = TRUE)) {
  set.seed(1)
  fit <- vm_fit(rvm(30, 1, 3))
  broom::tidy(fit, conf.int = TRUE)
  broom::glance(fit)
  head(broom::augment(fit))
}
}
\keyword{models}
