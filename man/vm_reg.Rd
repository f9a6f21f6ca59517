\name{vm_reg}
\alias{vm_reg}
\alias{print.vm_reg}
\alias{summary.vm_reg}
\alias{print.summary.vm_reg}
\alias{coef.vm_reg}
\alias{vcov.vm_reg}
\alias{logLik.vm_reg}
\alias{nobs.vm_reg}
\alias{fitted.vm_reg}
\alias{residuals.vm_reg}
\alias{predict.vm_reg}
\alias{confint.vm_reg}
\alias{plot.vm_reg}
\alias{simulate.vm_reg}
\alias{anova.vm_reg}
\alias{formula.vm_reg}
\alias{terms.vm_reg}
\alias{print.vm_reg_terms}
\alias{update.vm_reg}
\alias{model.frame.vm_reg}
\alias{model.matrix.vm_reg}
\alias{df.residual.vm_reg}
\alias{extractAIC.vm_reg}
\alias{drop1.vm_reg}
\alias{add1.vm_reg}
\alias{kappa_part}
\alias{formula.vm_reg_kappa}
\alias{terms.vm_reg_kappa}
\alias{update.vm_reg_kappa}
\alias{extractAIC.vm_reg_kappa}
\alias{nobs.vm_reg_kappa}
\alias{logLik.vm_reg_kappa}
\alias{print.vm_reg_kappa}
\title{von Mises Regression of Mean Direction and Concentration}
\description{
  Fits, by maximum likelihood, a von Mises model for angular responses in
  which the mean direction and the logarithm of the concentration depend on
  covariates through two model formulas, and provides the methods of a
  \code{glm}-like fit.
}
\usage{
vm_reg(formula, kappa = ~ 1, data, weights, subset, na.action,
       start = NULL, mu_model = c("fisher-lee", "tan-half"),
       control = vm_reg_control(), ncores = 1L, progress = NULL,
       units = NULL, zero = NULL, rotation = NULL, template = NULL,
       axial = FALSE)

\method{print}{vm_reg}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{vm_reg}(object, ...)
\method{print}{summary.vm_reg}(x, digits = max(3L, getOption("digits") - 3L),
      signif.stars = getOption("show.signif.stars"), ...)
\method{coef}{vm_reg}(object, part = c("all", "location", "kappa"), ...)
\method{vcov}{vm_reg}(object, part = c("all", "location", "kappa"), ...)
\method{logLik}{vm_reg}(object, ...)
\method{nobs}{vm_reg}(object, ...)
\method{fitted}{vm_reg}(object, type = c("mu", "kappa"), ...)
\method{residuals}{vm_reg}(object, ...)
\method{predict}{vm_reg}(object, newdata,
      type = c("link", "response", "mu", "kappa"), se.fit = FALSE,
      interval = c("none", "confidence"), level = 0.95, ...)
\method{confint}{vm_reg}(object, parm, level = 0.95,
        method = c("wald", "profile", "boot"), ...)
\method{plot}{vm_reg}(x, covariate = NULL, col = "grey35",
     line_col = "firebrick", max_points = 3000L, ...)
\method{simulate}{vm_reg}(object, nsim = 1, seed = NULL, ...)
\method{anova}{vm_reg}(object, ...)

\method{formula}{vm_reg}(x, part = c("location", "kappa"), ...)
\method{terms}{vm_reg}(x, part = c("location", "kappa"), ...)
\method{print}{vm_reg_terms}(x, ...)
\method{update}{vm_reg}(object, formula., kappa, ..., evaluate = TRUE)
\method{model.frame}{vm_reg}(formula, ...)
\method{model.matrix}{vm_reg}(object, part = c("location", "kappa"), ...)
\method{df.residual}{vm_reg}(object, ...)
\method{extractAIC}{vm_reg}(fit, scale = 0, k = 2, ...)
\method{drop1}{vm_reg}(object, scope, part = c("location", "kappa"), ...)
\method{add1}{vm_reg}(object, scope, part = c("location", "kappa"), ...)

kappa_part(object)
\method{formula}{vm_reg_kappa}(x, ...)
\method{terms}{vm_reg_kappa}(x, ...)
\method{update}{vm_reg_kappa}(object, formula., ..., evaluate = TRUE)
\method{extractAIC}{vm_reg_kappa}(fit, scale = 0, k = 2, ...)
\method{nobs}{vm_reg_kappa}(object, ...)
\method{logLik}{vm_reg_kappa}(object, ...)
\method{print}{vm_reg_kappa}(x, ...)
}
\arguments{
  \item{formula}{a two-sided formula: the response (angles) on the left, the
    location model on the right. Factors, interactions, \code{offset()}
    terms and the other features of model formulas work as in
    \code{\link{glm}}.}
  \item{kappa}{(for \code{update}: changes to the concentration formula)
    a one-sided formula for the linear predictor of
    \eqn{\log\kappa}{log(kappa)}; \code{~ 1} (the default) gives a constant
    concentration. It may contain \code{offset()} terms.}
  \item{data}{an optional data frame holding the variables of both
    formulas, or data held in partitions by the workers of a cluster, from
    \code{\link{cluster_data}}.}
  \item{weights}{optional non-negative case weights: observation \eqn{i}
    contributes \eqn{w_i \ell_i}{w_i l_i} to the log-likelihood, so that a
    weight of 2 is the same as a duplicated observation. Weights are a
    scale: multiplying all of them by a constant changes no estimate (the
    fit runs on weights of mean 1, and the log-likelihood, score and
    covariance are given on the scale of \code{weights}). A missing
    (\code{NA}) weight drops its row, as a missing value of a variable
    does through \code{na.action}, and as in \code{\link{vm_fit}}.}
  \item{subset}{an optional vector selecting the observations to use.}
  \item{na.action}{a function for missing values in the variables of either
    formula, as in \code{\link{glm}} (default \code{getOption("na.action")}).}
  \item{start}{optional starting values: a numeric vector with the location
    coefficients followed by the concentration coefficients, one for each
    column of the two model matrices (aliased ones are ignored). It is used
    as one start besides the package's own.}
  \item{mu_model}{the location model, see Details.}
  \item{control}{options of the fit, from \code{\link{vm_reg_control}}.}
  \item{ncores}{the number of local worker processes over which the rows
    of \code{data} (a data frame) are split for the fit, as for data held
    by the workers of a cluster: see \code{\link{cluster_data}}, which can
    also be given as \code{data}. The default 1 fits in this process.}
  \item{units, zero, rotation, template}{the frame of a response of plain
    numbers, as in \code{\link{vm_fit}} (with its warning for numbers that
    do not fit their units); a \code{"circular"} response carries its
    own, with which these must agree.}
  \item{axial}{if \code{TRUE}, the responses are axes (undirected lines):
    the model is fitted to the doubled angles, whose radians the
    coefficients are in, and fitted and predicted mean axes, their
    standard errors, intervals and residuals come back halved, in the
    response's units (as in \code{\link{vm_fit}}); the concentrations are
    those of the doubled angles.}
  \item{progress}{whether the search shows a progress bar when it runs on a
    subsample (above \code{control$screen_n} observations, or data in
    partitions); \code{NULL} shows it in interactive sessions, unless
    \code{options(ondrel.progress = FALSE)}.}
  \item{x, object, fit}{a \code{"vm_reg"} fit (for \code{print.summary.vm_reg}
    its summary; for \code{print.vm_reg_terms} the terms; for the
    \code{"vm_reg_kappa"} methods the result of \code{kappa_part}).}
  \item{formula.}{for \code{update}: changes to the location formula, as in
    \code{\link{update.formula}}. For \code{model.frame} the argument
    \code{formula} is the fit.}
  \item{evaluate}{whether \code{update} fits the updated model or returns
    its call.}
  \item{scope}{for \code{drop1} and \code{add1}: the terms to drop or add,
    as in \code{\link{drop1}}.}
  \item{scale}{not used (there is no dispersion parameter); for
    \code{\link{step}}.}
  \item{k}{the penalty per parameter of \code{extractAIC}.}
  \item{interval}{for \code{predict}: \code{"confidence"} adds the columns
    \code{lwr} and \code{upr} of a Wald interval.}
  \item{max_points}{the largest number of points \code{plot} draws.}
  \item{digits}{number of significant digits to print.}
  \item{signif.stars}{whether to show significance stars.}
  \item{part}{\code{"all"} coefficients, or those of the \code{"location"}
    or of the \code{"kappa"} (concentration) model; for \code{formula},
    \code{terms}, \code{model.matrix}, \code{drop1} and \code{add1} the
    part of the model (\code{"location"} by default).}
  \item{type}{for \code{predict}: \code{"link"} gives a two-column matrix of
    the location linear predictor \eqn{\eta}{eta} and of
    \eqn{\log\kappa}{log(kappa)}; \code{"mu"} the mean direction in
    \eqn{(-\pi, \pi]}{(-pi, pi]}; \code{"kappa"} the concentration. For
    \code{fitted}: the mean direction or the concentration.}
  \item{newdata}{an optional data frame in which to look for the variables;
    without it the fitted observations are used.}
  \item{se.fit}{whether to return delta-method standard errors as well.}
  \item{parm}{names or indices of coefficients (default all).}
  \item{level}{the confidence level (of \code{confint} and of the intervals
    of \code{predict}).}
  \item{method}{\code{"boot"} for bootstrap intervals (see
    \code{\link{bootstrap_intervals}}), \code{"wald"} intervals from the
    standard errors, or
    \code{"profile"} likelihood intervals: the values of a coefficient at
    which twice the drop of the maximised log-likelihood, with that
    coefficient fixed, reaches the \eqn{\chi^2_1}{chi-squared (1 df)}
    quantile (slower: each point is a refit).}
  \item{covariate}{name of the numeric variable to plot against (default the
    first numeric variable of the model).}
  \item{col, line_col}{colours of the data and of the fitted curves.}
  \item{nsim}{number of simulated response vectors.}
  \item{seed}{an optional seed, as for \code{\link{simulate}}.}
  \item{...}{for \code{anova}: further \code{"vm_reg"} fits to the same
    responses. Not used by the other methods.}
}
\details{
  Observation \eqn{i} has the von Mises density
  \deqn{f(y_i) = \frac{\exp(\kappa_i\cos(y_i - \mu_i))}{2\pi I_0(\kappa_i)}}{
    f(y_i) = exp(kappa_i cos(y_i - mu_i)) / (2 pi I_0(kappa_i))}
  with \eqn{\log\kappa_i = z_i^\top\gamma}{log(kappa_i) = z_i' gamma} (plus
  any offset), \eqn{z_i} being row \eqn{i} of the model matrix of
  \code{kappa}. For the mean direction there are two models, both built on
  the tangent-half link of Fisher and Lee (1992):
  \describe{
    \item{\code{"fisher-lee"}}{
      \eqn{\mu_i = \mu_0 + 2\arctan(x_i^\top\beta)}{mu_i = mu0 + 2 atan(x_i' beta)},
      where the formula's intercept is the angle \eqn{\mu_0}{mu0} (reported
      as \code{(Intercept)}, in \eqn{(-\pi, \pi]}{(-pi, pi]}) and
      \eqn{x_i} holds the other columns of the model matrix. This model is
      equivariant under rotation of the responses: adding \eqn{c} to every
      angle adds \eqn{c} to \eqn{\mu_0}{mu0} and leaves the other
      coefficients unchanged. Without an intercept it is the next model.}
    \item{\code{"tan-half"}}{
      \eqn{\mu_i = 2\arctan(x_i^\top\beta)}{mu_i = 2 atan(x_i' beta)}, with the
      intercept inside the link: the parametrisation of
      \code{\link{vm_density}}.}
  }
  An offset in \code{formula} is added to \eqn{x_i^\top\beta}{x_i' beta}.

  The response is taken in radians unless \code{units} (and \code{zero},
  \code{rotation}, \code{template}) say otherwise. An object of class
  \code{"circular"} (package \pkg{circular}), or plain numbers with frame
  arguments, are fitted in their own frame: its angles in
  radians measured from its zero in its sense of rotation (so that a
  positive slope turns the mean direction the way the data's angles run,
  clockwise for bearings). The coefficients are in radians of that frame
  (\eqn{\mu_0}{mu0} measured from its zero; the printouts name the frame
  and give \eqn{\mu_0}{mu0} in the response's units); fitted and predicted
  mean directions come back (as \code{circular} objects for such a
  response) in the response's units and frame, reduced as in
  \code{vm_fit()} (degrees to \eqn{[0, 360)}, hours to \eqn{[0, 24)}), with
  prediction intervals as arcs about them, residuals and the standard errors of predicted mean
  directions in its units. The same data converted by hand to radians in
  the same frame give the same coefficients; converted to radians
  counter-clockwise from east, the same fit with the frame mirrored
  (\eqn{\mu_0}{mu0} becomes \eqn{z - \mu_0}{z - mu0} for the zero
  \eqn{z} of a clockwise frame and the slopes change sign). The
  \pkg{circular} package is not needed for this.

  \strong{Estimation.} The log-likelihood
  \eqn{\sum_i w_i [-2\kappa_i\sin^2((y_i-\mu_i)/2) - \log(2\pi) -
  \log(e^{-\kappa_i} I_0(\kappa_i))]}{sum w_i [-2 kappa_i sin^2((y_i -
  mu_i)/2) - log(2 pi) - log(e^-kappa_i I_0(kappa_i))]} is evaluated
  without forming \eqn{e^\kappa}{e^kappa}, so it is exact at every
  concentration, and includes the full \eqn{\log(2\pi)}{log(2 pi)}. It is
  maximised by Fisher scoring with the analytic score and the expected
  information, which is block diagonal between the location and the
  concentration coefficients (weights
  \eqn{\kappa_i A(\kappa_i) (d\mu_i/d\eta_i)^2}{kappa_i A(kappa_i)
  (dmu_i/deta_i)^2} and \eqn{\kappa_i^2 A'(\kappa_i)}{kappa_i^2
  A'(kappa_i)}, with \eqn{A = I_1/I_0}), switching to Newton steps on the
  observed information wherever that is positive definite, with step
  halving throughout and at most \code{control$maxit} iterations. Columns
  are scaled internally, so covariates of any magnitude are handled.

  \strong{The global search.} The location log-likelihood has several
  local maxima (a fit near \eqn{\mu_0 \pm \pi}{mu0 +- pi} with small slopes
  mimics one with steep slopes) and ridges where a slope runs to infinity.
  The search draws candidate starts from (i) a grid of
  \code{control$grid} angles \eqn{c}: the slopes of a weighted least-squares
  fit of \eqn{\tan((y_i - c)/2)}{tan((y_i - c)/2)} on the covariates (the
  link inverted about \eqn{\mu_0 = c}{mu0 = c}; without \eqn{\mu_0}{mu0}
  the intercept inside the link is held at \eqn{\tan(c/2)}{tan(c/2)}), with
  weights that discount the angles opposite \eqn{c}, each at the scales
  1/2, 1, 2 and 8; (ii) \code{control$restarts} quasi-random slopes scaled to
  the covariates' spread; (iii) \eqn{\beta = 0}{beta = 0} with the circular
  mean direction and the user's \code{start}. The candidates are ranked by
  the profile criterion at constant concentration (the mean resultant
  length of \eqn{y_i - 2\arctan(x_i^\top\beta)}{y_i - 2 atan(x_i' beta)});
  the best (all of them up to 500 observations, 48 up to 2000, 24 beyond)
  are climbed a few steps, and the best distinct ones of those to
  convergence.
  A climb is \code{converged} only where the score statistic is below
  \code{control$tol} and the observed information is positive definite (a
  local maximum); from a stationary point that is not, the search steps
  along the direction of positive curvature and climbs again. The table of
  the climbs and where they ended is the component \code{optima}; a note
  records when they ended at different local maxima, with the log-likelihood
  of the best and of the runner-up. Where the likelihood rises along a
  ridge (a slope diverging), the fit says so in a note, reports the finite
  point reached with \code{converged = FALSE} and no standard errors, as
  \code{glm} does for separation. The search is not a proof: a maximum
  missed by every start cannot be ruled out. With a concentration
  covariate the likelihood is unbounded, as for any regression with a
  modelled scale: an observation at an extreme of the covariate fitted
  exactly, its \eqn{\kappa_i \to \infty}{kappa_i -> Inf} and the others'
  \eqn{\kappa_j \to 0}{kappa_j -> 0}, sends the log-likelihood to
  infinity. The estimate is then the best interior maximum, which is what
  the fit reports; an optimiser run without such care can end far out in
  such a direction with a higher log-likelihood. A start whose climb heads
  that way (stopped before convergence with some
  \eqn{\hat\kappa_i}{kappa_hat_i} beyond \eqn{10^{10}}{1e10}, or with one
  observation carrying more than 90\% of the information on the
  concentration coefficients) is set aside while another start reaches an interior
  maximum; it stays in \code{optima}, the component \code{degenerate} is
  \code{TRUE} and a note names the observation and the log-likelihood
  reached. A note also says so where one observation carries more than
  half of the information on the concentration coefficients (its leverage
  in the weighted least squares of \eqn{\log\kappa}{log kappa}), so that
  the fit is near that direction. On a correctly specified model neither
  happens, and there is no note. With more
  than \code{control$screen_n} observations the search runs on an evenly
  spread subsample and its best optima are polished on the whole sample;
  above about 500000 observations the passes over the data run in chunks.

  \strong{Standard errors} come from the inverse of the observed information
  (the full Hessian, including the location--concentration cross terms) at
  the estimate; p-values are Wald ones, and \code{confint} gives Wald or
  profile-likelihood intervals.
  Columns of a model matrix that are linear combinations of others (a
  constant covariate next to the intercept, say) are aliased, as in
  \code{\link{lm}}: their coefficients are \code{NA}.

  \strong{Notes.} The fit carries notes (printed by \code{print} and
  \code{summary}, and stored as \code{notes}) when: coefficients are
  aliased; starts end at different optima; the iterations did not
  converge; \eqn{|\eta_i| > 100} for some observations, so that their
  fitted mean direction lies within 0.02 of the edge of the link
  (\eqn{\mu_0 \pm \pi}{mu0 +- pi}), as with groups whose directions differ
  by \eqn{\pi}{pi}; the fit is not distinguishable from the uniform
  distribution (likelihood-ratio test at level 0.05) or some
  \eqn{\hat\kappa_i < 10^{-3}}{kappa_hat_i < 1e-3}, where the location is
  poorly identified; \eqn{\hat\kappa}{kappa_hat} exceeds \eqn{10^8}{1e8};
  the concentration tends to 0 or to infinity, where the iterations
  stop; or the likelihood's unbounded direction bears on the fit (above).

  \strong{Verbs of model fits.} \code{formula} and \code{terms} give the
  location formula, or with \code{part = "kappa"} the concentration
  formula (the terms carry the other formula as an attribute and print as
  both); \code{update} changes either; \code{model.frame} is the frame of
  both formulas; \code{model.matrix} gives the matrix of either part;
  \code{df.residual} is the number of observations less the number of
  estimated coefficients. \code{extractAIC} makes \code{\link{drop1}},
  \code{\link{add1}} and \code{\link{step}} work on the location part;
  \code{drop1} and \code{add1} with \code{part = "kappa"}, and
  \code{step(kappa_part(fit))}, act on the concentration part
  (\code{kappa_part} wraps a fit so that \code{formula}, \code{terms} and
  \code{update} act on \code{kappa}; the final fit of \code{step} is its
  component \code{fit}). \code{predict} with \code{interval =
  "confidence"} gives for the mean direction the arc
  \eqn{\hat\mu \pm z\,\mathrm{SE}}{mu_hat +- z SE} (its ends wrapped to
  \eqn{(-\pi, \pi]}{(-pi, pi]}, so that \code{lwr > upr} for an arc
  through \eqn{\pi}{pi}; the whole circle where \eqn{z\,\mathrm{SE}}{z SE}
  reaches \eqn{\pi}{pi}), and for the concentration
  \eqn{\exp(\log\hat\kappa \pm z\,\mathrm{SE})}{exp(log kappa_hat +- z SE)}.
  Under \code{na.action = na.exclude}, \code{predict} (without
  \code{newdata}), \code{fitted} and \code{residuals} are padded with
  \code{NA} alike.

  \code{residuals} returns the circular residuals
  \eqn{y_i - \hat\mu_i}{y_i - mu_hat_i} wrapped to
  \eqn{(-\pi, \pi]}{(-pi, pi]} (in the response's units). \code{plot} draws the responses against
  one covariate with the fitted mean direction and a band of one circular
  standard deviation \eqn{\sqrt{-2\log A(\kappa)}}{sqrt(-2 log A(kappa))}
  on each side, drawn unbroken (the curve unwrapped and centred on
  \eqn{(-\pi, \pi]}{(-pi, pi]}), each response within half a turn of its
  own fitted mean direction, the axis in the response's units;
  the other variables are held at their median or most frequent level
  (named above the plot). A factor covariate gives a strip per level with
  its fitted mean direction and band. Of a larger sample an evenly spread
  subset of \code{max_points} points is drawn.
  \code{simulate} draws responses from the fitted model with
  \code{\link{rvm}}. \code{anova} gives likelihood-ratio tests of each fit
  against the one before; the fits must be nested, which is not checked.
  \code{AIC} and \code{BIC} work through \code{logLik}.
}
\value{
  \code{vm_reg} returns an object of class \code{"vm_reg"}, a list with,
  among others, \code{coefficients} (location then concentration, the latter
  named \code{"kappa:..."}), \code{vcov}, \code{loglik}, \code{df} (the number
  of estimated coefficients), \code{nobs} (observations with positive
  weight), \code{fitted_mu}, \code{fitted_kappa}, \code{score} (the summed
  score at the estimate), \code{score_stat}
  (\eqn{\sqrt{U^\top I^{-1} U}}{sqrt(U' I^-1 U)} for the score \eqn{U} and
  expected information \eqn{I}), \code{converged}, \code{iter},
  \code{degenerate} (whether a climb towards infinite concentration was set
  aside),
  \code{optima}, \code{notes}, \code{aliased}, \code{model}, \code{terms},
  \code{y} (in radians of the response's frame), \code{frame} and
  \code{call}.

  \code{predict} returns a vector (a matrix for \code{type = "link"}), or
  with \code{se.fit = TRUE} a list of \code{fit} and \code{se.fit}.
  \code{simulate} returns a data frame with one column per simulation and
  the RNG state as attribute \code{"seed"}. \code{anova} returns an
  \code{"anova"} table.
}
\references{
  Fisher, N. I. and Lee, A. J. (1992). Regression models for an angular
  response. \emph{Biometrics} \bold{48}, 665--677.
}
\seealso{
  \code{\link{vm_fit}} for a sample without covariates,
  \code{\link{vm_reg_control}}.
}
\examples{
## Simulated wind directions: the mean turns with temperature, and the
## concentration grows with wind speed.
set.seed(1)
n <- 300
temp <- rnorm(n)
speed <- runif(n, 0, 2)
mu <- 1 + 2 * atan(0.7 * temp)
kap <- exp(0.5 + 0.8 * speed)
winds <- data.frame(y = rvm(n, mu = mu, kappa = kap), temp, speed)

fit <- vm_reg(y ~ temp, kappa = ~ speed, data = winds)
summary(fit)
confint(fit)
confint(fit, "kappa:speed", method = "profile")
predict(fit, data.frame(temp = c(-1, 0, 1), speed = 1), type = "mu",
        se.fit = TRUE)

## Does the concentration depend on speed?
fit0 <- update(fit, kappa = ~ 1)
anova(fit0, fit)
AIC(fit0, fit)
drop1(fit, test = "Chisq")
drop1(fit, part = "kappa")
formula(fit, part = "kappa")
predict(fit, data.frame(temp = c(-1, 0, 1), speed = 1), type = "response",
        interval = "confidence")

plot(fit, covariate = "temp")

## Simulated responses from the fit, and a refit of one of them.
sims <- simulate(fit, nsim = 2, seed = 3)
coef(vm_reg(sims$sim_1 ~ temp, kappa = ~ speed, data = winds))

## A circular response in degrees, clockwise from north: the printout
## names the frame; fitted mean directions come back in it.
if (requireNamespace("circular", quietly = TRUE)) {
  data("fisherB18c", package = "circular")
  fb <- vm_reg(theta ~ x, data = fisherB18c)
  fb
  head(fitted(fb))
}
}
\keyword{models}
\keyword{regression}
