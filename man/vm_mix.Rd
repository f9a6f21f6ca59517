\name{vm_mix}
\alias{vm_mix}
\alias{coef.dir_mix}
\alias{logLik.dir_mix}
\alias{nobs.dir_mix}
\alias{predict.dir_mix}
\alias{fitted.dir_mix}
\alias{simulate.dir_mix}
\alias{print.dir_mix}
\alias{summary.dir_mix}
\alias{print.summary.dir_mix}
\alias{plot.dir_mix}
\title{Mixtures of von Mises Distributions on the Circle}
\description{
  Fits a finite mixture of von Mises distributions to angles by EM, from
  several k-means++ starts, optionally choosing the number of components
  by BIC or ICL, with standard errors from the observed information of the
  mixture log-likelihood. The methods documented here serve
  \code{\link{vmf_mix}} fits too.
}
\usage{
vm_mix(y, K = 2L, weights = NULL, start = NULL, control = list(),
       mu = NULL, kappa = NULL, common_kappa = FALSE, hard = FALSE,
       criterion = "BIC", units = NULL, zero = NULL, rotation = NULL,
       template = NULL, axial = FALSE, ncores = 1L, progress = NULL, ...)

\method{coef}{dir_mix}(object, ...)
\method{logLik}{dir_mix}(object, ...)
\method{nobs}{dir_mix}(object, ...)
\method{predict}{dir_mix}(object, newdata, type = c("posterior", "class"), ...)
\method{fitted}{dir_mix}(object, ...)
\method{simulate}{dir_mix}(object, nsim = 1, seed = NULL, ...)
\method{print}{dir_mix}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{dir_mix}(object, ...)
\method{print}{summary.dir_mix}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{plot}{dir_mix}(x, col = NULL, bins = 36L, ...)
}
\arguments{
  \item{y}{angles: a numeric vector, or a \code{"circular"} object of
    package \pkg{circular}, whose units, zero and rotation are then used.
    Missing angles are dropped (an \code{"omit"} \code{na.action}). Or
    angles held in partitions by the workers of a cluster, from
    \code{\link{cluster_data}} (without \code{weights}).}
  \item{K}{the number of components, or several (for instance
    \code{1:6}): each is fitted and the one with the smallest
    \code{criterion} is returned, with the table of all in
    \code{$selection}.}
  \item{weights}{optional non-negative case weights (frequencies), one per
    angle. Only their ratios matter to the estimates: they are used divided
    by the largest, and the log-likelihood is reported on their scale.}
  \item{start}{\code{NULL} (k-means++ starts), a vector of labels in
    \code{1:K}, one per angle (one start from that partition), or a list
    with elements \code{mu}, \code{kappa} and optionally \code{pi} (one
    start from those parameters; \code{mu} in the frame of \code{y}). Only
    for a single \code{K}.}
  \item{control}{a list of options (they may also be given in \code{...}):
    \describe{
      \item{\code{starts}}{number of k-means++ starts (10);}
      \item{\code{maxit}}{cap on the number of M-steps of a run (10000);}
      \item{\code{tol}, \code{par_tol}}{EM stops when the relative change
        of the log-likelihood is at most \code{tol} (\eqn{10^{-10}}{1e-10})
        and the largest change of the parameters (weights, chord between
        successive directions, change of \eqn{\log\kappa}{log(kappa)}) is
        at most \code{par_tol} (\eqn{10^{-6}}{1e-6});}
      \item{\code{min_weight}}{the floor of the weights
        (\eqn{10^{-8}}{1e-8}), see Details;}
      \item{\code{start_maxit}, \code{subsample}, \code{refine}}{the starts
        are screened by at most \code{start_maxit} (100) EM iterations each,
        on a random subsample of \code{subsample} observations where there
        are more (by default 20000 on the circle, \eqn{10^6/p}{1e6 / p} but
        at least 2000 in \eqn{p} dimensions), and the best \code{refine}
        (3) distinct ones are run on, see Details;}
      \item{\code{accelerate}, \code{newton}}{whether EM is accelerated by
        SQUAREM, and whether Newton steps certify the maximum (both
        \code{TRUE}), see Details;}
      \item{\code{seed}}{a seed for the starts: the fit is then
        reproducible and the caller's random number stream is left as it
        was (\code{NULL}: the current stream is used);}
      \item{\code{same_tol}}{relative tolerance under which a start counts
        as reaching the best log-likelihood (\eqn{10^{-8}}{1e-8});}
      \item{\code{se}, \code{se_max_dim}}{whether to compute standard
        errors, and the largest number of free parameters for which they
        are computed (2000).}
    }}
  \item{mu}{optional mean directions held fixed (one per component, in
    the frame of \code{y}).}
  \item{kappa}{optional concentrations held fixed: one for all components
    or one per component.}
  \item{common_kappa}{if \code{TRUE}, one concentration shared by all
    components.}
  \item{hard}{if \code{TRUE}, classification EM: each observation is
    given wholly to its most probable component, and the classification
    log-likelihood is increased (its limit as all concentrations grow is
    spherical k-means).}
  \item{criterion}{\code{"BIC"}, \code{"ICL"} or \code{"AIC"}, for the
    choice among several \code{K}.}
  \item{units, zero, rotation, template}{the frame of plain numeric angles, as in
    package \pkg{circular}: units \code{"radians"} (default),
    \code{"degrees"} or \code{"hours"}, the zero direction in radians and
    \code{"counter"} or \code{"clock"}; \code{template} a shortcut for
    one (\code{"geographics"}, \code{"clock24"}, ...). They must agree with
    a \code{"circular"} \code{y}. Numbers that do not fit their units get
    the warning of \code{\link{vm_fit}}; mean directions come back in the
    frame, reduced as there, and \code{plot()} draws on an axis in it.}
  \item{axial}{if \code{TRUE}, the angles are axes (undirected lines):
    they are doubled on the way in, and mean axes come back halved, as in
    \code{\link{vm_fit}}; a concentration is that of the doubled angles.}
  \item{ncores}{the number of processes (forked, where the platform
    allows) among which the blocks of rows of each pass over the data are
    shared. The sums of the blocks are added in a fixed order, so that the
    fit has the same digits for every \code{ncores}.}
  \item{progress}{show a progress bar over the values of \code{K}
    (\code{NULL}: in interactive sessions, or as
    \code{options(ondrel.progress)} says).}
  \item{...}{for \code{vm_mix()}: options of \code{control}. Not used by
    the methods.}
  \item{object, x}{a fit of \code{vm_mix()} or \code{\link{vmf_mix}()};
    for the print method of summaries, the summary.}
  \item{newdata}{angles (in the fit's frame) or, for a \code{vmf_mix()}
    fit, a matrix of unit rows; by default the data of the fit.}
  \item{type}{\code{"posterior"} for the matrix of posterior probabilities
    of the components, \code{"class"} for the most probable component.}
  \item{nsim, seed}{the number of simulated samples and an optional seed.}
  \item{digits}{significant digits to print.}
  \item{col, bins}{colours of the components and the number of histogram
    bins for the plot.}
}
\details{
  The model is \eqn{f(y) = \sum_k \pi_k f(y; \mu_k, \kappa_k)}{f(y) = sum_k
  pi_k f(y; mu_k, kappa_k)} with von Mises components (\code{\link{dvm}}).
  Each EM iteration is one pass over the data, which yields additive sums
  (the log-likelihood, the sums of the responsibilities \eqn{N_k} and the
  weighted resultant vectors \eqn{S_k} of the components, all as matrix
  products), and an exact M-step from these sums:
  \eqn{\pi_k = N_k/n}{pi_k = N_k / n}, \eqn{\mu_k}{mu_k} the direction of
  \eqn{S_k}, and \eqn{\kappa_k = A^{-1}(|S_k|/N_k)}{kappa_k = A^-1(|S_k| /
  N_k)} by \code{\link{kappa_mle}} (for a common concentration,
  \eqn{A(\kappa) = \sum_k |S_k|/n}{A(kappa) = sum_k |S_k| / n}). The E-step
  works with log-densities and log-sum-exp, so that no responsibility
  underflows even at very large concentrations. The passes run over
  blocks of 32768 rows, so that the memory of an iteration does not grow
  with \eqn{n} (at \eqn{n = 10^7}{n = 1e7}, \eqn{K = 2}, the memory in
  use grew during the fit by at most 7.7 times the size of the angles).

  EM is accelerated by SQUAREM (Varadhan and Roland 2008): from two EM
  steps, an extrapolated point followed by one EM step, kept only if its
  log-likelihood is not below that of the first step (the extrapolation
  is shortened otherwise), so that the log-likelihood never decreases;
  the trace is kept in \code{$trace}, and \code{$monotone} records that
  it did not decrease (by more than rounding). A run stops when one EM
  step changes the log-likelihood by at most \code{tol} relatively and
  the parameters by at most \code{par_tol}. Where there are at most 60
  free parameters, Newton steps on the observed information (below) are
  then taken from the EM point, halved until the log-likelihood
  increases, until the Newton decrement \eqn{g^\top J^{-1} g}{g'J^-1 g}
  is at most \eqn{10^{-10}}{1e-10} (or \eqn{10^{-15}}{1e-15} relative to
  the log-likelihood), with \eqn{J}{J} positive definite:
  \code{$certified} is then \code{TRUE}, the point a local maximum to that
  precision. Such steps are also tried every 20 iterations, which ends the
  crawl of EM on overlapping components. When \code{maxit} ends a run,
  \code{$converged} is \code{FALSE} and a note says so.

  A component that collapses, that is carries fewer than 3 observations
  (the sum of its responsibilities over the rows of positive weight; 3 is
  the number of its parameters on the circle) or has all its weight on a
  single direction (its mean resultant length is 1, kappa-hat infinite),
  sits at a singularity or a spurious maximum of the likelihood, which
  grows without bound as the component shrinks onto its points: it is no
  estimate. A run in which a component collapses stops there and is
  dropped; so is a run that ends with two components alike (the same
  direction and concentration), a fixed point of EM that is no fit with
  \code{K} components. If every start collapses a component, a second round of as
  many fresh starts is tried; when that fails too, the fit for that
  \code{K} is \emph{singular}: \code{$singular} is \code{TRUE},
  \code{$converged} \code{FALSE}, there are no standard errors, a note
  says so and, among several \code{K}, that \code{K} has no
  log-likelihood in the table and takes no part in the choice. Data all
  at one direction are refused, as by \code{\link{vm_fit}}. (With
  \code{kappa} given, the likelihood is bounded and no component
  collapses.) The weights are kept at or above \code{min_weight} during
  EM.

  Starts: k-means++ seeding on the circle (distance \eqn{1 - \cos}{1 -
  cos}), each followed by one M-step on the resulting partition; among
  several \code{K}, the fit at \code{K} also starts from the fit at
  \code{K - 1} with each of its components split in two (along the
  direction in which its observations spread), and with a component added
  at the observation it explains worst, so that it can reach at least the
  log-likelihood of the fit it contains. Each start is screened by EM for
  at most \code{start_maxit} iterations (on all the data, or on a random
  subsample where there are more); the best \code{refine} distinct ones
  are run to convergence there, and on a subsample the best of them is
  then run on all the data. \code{$n_best} of \code{$n_starts} starts are
  known to end at the best log-likelihood (to \code{same_tol}; on a
  subsample, reached the best screened value); with 5 starts or more, a
  note says when fewer than 3 or fewer than half of them did, for the
  likelihood then has several maxima and a higher one may exist. (Above the true number of
  components, the highest maxima are often those of a component with a
  large concentration on a few close observations.)
  \code{$trace} is that of the run that gave the fit.

  Standard errors come from the observed information of the mixture
  log-likelihood, computed analytically by Louis' identity in the
  unconstrained parametrisation (logits of the weights, tangent
  coordinates of the directions, \eqn{\log\kappa}{log(kappa)}) and mapped
  back by the delta method. On a two-component sample of 250 angles they
  agree with those from a central-difference Hessian of the
  log-likelihood (step \eqn{10^{-4}}{1e-4}) to a relative
  \eqn{2 \times 10^{-8}}{2e-8}, the accuracy of the differences. Classification EM fits have none.
  Where forming the information would cost more than about
  \eqn{2 \times 10^9}{2e9} operations (\eqn{n D^2}{n D^2} for \eqn{D}
  free parameters) it is formed when first needed, by \code{summary()},
  rather than by the fit.

  The criteria: AIC \eqn{= -2\ell + 2d}{= -2 l + 2 d}, BIC \eqn{= -2\ell +
  d\log n}{= -2 l + d log(n)} and ICL \eqn{=} BIC \eqn{- 2\sum_i \log
  \max_k r_{ik}}{- 2 sum_i log max_k r_ik}, with \eqn{d} the number of free
  parameters and \eqn{n} the number of observations with positive weight.
  Notes say when some \code{K} were left out as singular, when the fit at
  some \code{K} ends below the fit at \code{K - 1} (a better maximum
  exists), and when the criterion chose the largest \code{K} tried.

  \code{coef()} returns a list with the weights \code{pi}, the mean
  directions \code{mu} (angles in the frame of \code{y}; for
  \code{vmf_mix()} a \eqn{p \times K}{p x K} matrix of columns) and the
  concentrations \code{kappa}. \code{summary()} gives the table of
  components with standard errors and the table of criteria.
  \code{simulate()} returns a data frame of samples (a list of matrices for
  \code{vmf_mix()}). \code{plot()} draws, on the circle, the histogram of
  the data (radians, counter-clockwise from east) with the mixture density
  and its weighted components; for \eqn{p = 3}, the points coloured by
  component in Lambert's equal-area projection about the mean direction;
  for \eqn{p > 3}, the histograms of \eqn{w = \mu_k^\top x}{w = mu_k'x} for
  the points of each component.
}
\value{
  An object of class \code{c("vm_mix", "dir_mix")}: a list with, among
  others, \code{pi}, \code{mu}, \code{kappa}, \code{loglik}, \code{df},
  \code{K}, \code{nobs}, \code{trace}, \code{iterations}, \code{converged},
  \code{monotone}, \code{certified}, \code{singular},
  \code{component_rows} (the observations each component carries),
  \code{n_starts}, \code{n_best}, \code{emptied} (of a singular fit, the
  components that collapsed; otherwise those that carry no observation,
  possible only with \code{kappa} given), \code{se} (the covariance matrix of the
  unconstrained parameters and the standard errors, or \code{NULL}),
  \code{selection} (the table of criteria), \code{notes} and \code{frame}.
}
\references{
  Arthur, D. and Vassilvitskii, S. (2007). k-means++: the advantages of
  careful seeding. \emph{Proceedings of the 18th ACM-SIAM Symposium on
  Discrete Algorithms}, 1027--1035.

  Varadhan, R. and Roland, C. (2008). Simple and globally convergent
  methods for accelerating the convergence of any EM algorithm.
  \emph{Scandinavian Journal of Statistics} \bold{35}, 335--353.

  Louis, T. A. (1982). Finding the observed information matrix when using
  the EM algorithm. \emph{Journal of the Royal Statistical Society B}
  \bold{44}, 226--233.
}
\seealso{\code{\link{vmf_mix}}, \code{\link{dvm_mix}}, \code{\link{vm_fit}}}
\examples{
set.seed(1)
y <- rvm_mix(500, mu = c(-2, 1), kappa = c(10, 25), pi = c(0.4, 0.6))
fit <- vm_mix(y, K = 2)
fit
coef(fit)
head(predict(fit, type = "posterior"))

# Movements of 76 turtles (Fisher 1993, B.3), bimodal: K chosen by BIC.
if (requireNamespace("circular", quietly = TRUE)) {
  data(fisherB3c, package = "circular")
  turtles <- vm_mix(fisherB3c, K = 1:3)
  summary(turtles)
  plot(turtles)
}
}
\keyword{models}
\keyword{cluster}
