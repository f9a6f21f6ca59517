\name{vm_test}
\alias{vm_test}
\title{Tests Between Groups of von Mises Samples}
\description{
  Do groups of angles share a mean direction, a concentration, or both?
  Likelihood-ratio tests from the groups' sufficient statistics, with
  chi-squared or parametric-bootstrap p-values, and the Watson-Williams
  test of a common mean direction.
}
\usage{
vm_test(y, group, what = c("mean", "kappa", "both"), method = NULL,
        equal_kappa = TRUE, B = 999L, ncores = 1L, progress = NULL,
        units = NULL, zero = NULL, rotation = NULL, template = NULL,
        axial = FALSE)
}
\arguments{
  \item{y}{angles: a numeric vector or a \code{circular} object; or the
    unweighted statistics of the groups, \code{\link{vm_stats}(..., by =
    )}, one row per group (then without \code{group}; the mean
    directions are then in radians).}
  \item{group}{the groups, one value per angle (a factor or anything
    \code{as.factor()} takes). Angles or groups that are \code{NA} are
    dropped; every group needs at least 2 angles.}
  \item{what}{the hypothesis: a common mean direction (\code{"mean"}), a
    common concentration (\code{"kappa"}), or a common distribution
    (\code{"both"}).}
  \item{method}{\code{"lr"} for the likelihood-ratio test with its
    chi-squared p-value, \code{"boot"} for the likelihood-ratio test with
    a parametric-bootstrap p-value, \code{"watson-williams"} for the
    Watson-Williams F test (\code{what = "mean"} only). \code{NULL} (the
    default) takes \code{"boot"} when the smallest group holds fewer than
    50 angles and \code{"lr"} otherwise.}
  \item{equal_kappa}{for \code{what = "mean"} with \code{method = "lr"}:
    whether the groups share a concentration under both hypotheses
    (\code{TRUE}), or each keeps its own (\code{FALSE}).}
  \item{B}{the number of bootstrap samples (at least 19) for
    \code{method = "boot"}.}
  \item{ncores}{the number of processes for the bootstrap; the p-value is
    the same for any value (see \code{\link{bootstrap_intervals}}).}
  \item{progress}{whether to show a progress bar for the bootstrap;
    \code{NULL} takes \code{getOption("ondrel.progress")}, by default on
    in an interactive session.}
  \item{units, zero, rotation, template}{the frame of plain numbers (see
    \code{\link{vm_fit}}), with its warning for numbers that do not fit
    their units; mean directions in the estimates come back in it,
    reduced as \code{vm_fit()} reduces them.}
  \item{axial}{if \code{TRUE}, the angles are axes (undirected lines):
    they are doubled on the way in, and mean axes come back halved, as in
    \code{\link{vm_fit}}; a concentration is that of the doubled angles.}
}
\details{
  With \eqn{k} groups, the likelihood-ratio statistic \eqn{2(\ell_1 -
  \ell_0)} is referred to \eqn{\chi^2}{chi-squared} with
  \tabular{lll}{
    \code{what} \tab hypothesis against alternative \tab df \cr
    \code{"mean"}, \code{equal_kappa = TRUE} \tab \eqn{(\mu, \kappa)}{(mu, kappa)} against \eqn{(\mu_j, \kappa)}{(mu_j, kappa)} \tab \eqn{k - 1} \cr
    \code{"mean"}, \code{equal_kappa = FALSE} \tab \eqn{(\mu, \kappa_j)}{(mu, kappa_j)} against \eqn{(\mu_j, \kappa_j)}{(mu_j, kappa_j)} \tab \eqn{k - 1} \cr
    \code{"kappa"} \tab \eqn{(\mu_j, \kappa)}{(mu_j, kappa)} against \eqn{(\mu_j, \kappa_j)}{(mu_j, kappa_j)} \tab \eqn{k - 1} \cr
    \code{"both"} \tab \eqn{(\mu, \kappa)}{(mu, kappa)} against \eqn{(\mu_j, \kappa_j)}{(mu_j, kappa_j)} \tab \eqn{2(k - 1)}
  }
  All maxima are in closed form from the sums of cosines and sines (the
  common \eqn{\kappa}{kappa} with separate means solves
  \eqn{A(\kappa) = \sum R_j / N}{A(kappa) = sum R_j / N}), except the
  common mean with free concentrations, found by maximising the profile
  log-likelihood in \eqn{\mu}{mu} on a grid of 180 points and then by
  golden sections to \eqn{10^{-10}}{1e-10} radians. The groups' sums
  are accumulated in long double, as \code{sum(cos(y))} is, by one pass
  of the native sine-cosine routine over the angles sorted by group (by
  \code{cos()} and \code{sin()} below 2000 angles): the default
  likelihood-ratio test of a common mean for three groups takes 0.12 ms
  at \eqn{n = 150} and 6 ms at \eqn{n = 3\times 10^5}{n = 3e5}, against
  0.085 ms and 6.6 ms for \code{Directional::lr.aov} given the unit
  vectors, 15 ms with their computation included
  (\file{bench/vm_test_speed.R}).

  \emph{Small groups.} The statistics are exact, their chi-squared
  reference only asymptotic: with groups of 5, 20 and 50 angles the
  chi-squared p-value rejects up to 9.1\% of samples at the 5\% level,
  and with 10/10/10 up to 8.7\% (table below). The parametric bootstrap draws
  \code{B} sets of groups of the same sizes from the fit under the
  hypothesis (the common or separate mean directions and concentrations
  it leaves), computes the statistic of each, and gives \eqn{(1 +
  \#\{T_b \ge T\})/(B + 1)}{(1 + #{T_b >= T}) / (B + 1)}; it needs only
  the groups' sums, so it costs about 10 ms with the defaults for three
  groups of 10 (0.4 s for \code{what = "mean"} with free concentrations,
  where each sample's profile is maximised; \file{bench/pvalues.R}). Size at the 5\% level measured by
  \file{bench/vm_test_size.R} (2000 samples per cell, standard error
  0.005; bootstrap with \code{B = 199}), by the default p-value (the
  bootstrap) and by the chi-squared one:
  \tabular{lllrr}{
    sizes \tab \eqn{\kappa}{kappa} \tab \code{what} \tab bootstrap \tab chi-squared \cr
    5/20/50 \tab 1 \tab \code{"mean"} \tab 0.0475 \tab 0.0630 \cr
    5/20/50 \tab 1 \tab \code{"mean"}, free \eqn{\kappa_j}{kappa_j} \tab 0.0470 \tab 0.0715 \cr
    5/20/50 \tab 1 \tab \code{"kappa"} \tab 0.0515 \tab 0.0765 \cr
    5/20/50 \tab 1 \tab \code{"both"} \tab 0.0570 \tab 0.0815 \cr
    5/20/50 \tab 8 \tab \code{"mean"} \tab 0.0540 \tab 0.0560 \cr
    5/20/50 \tab 8 \tab \code{"mean"}, free \eqn{\kappa_j}{kappa_j} \tab 0.0505 \tab 0.0885 \cr
    5/20/50 \tab 8 \tab \code{"kappa"} \tab 0.0475 \tab 0.0910 \cr
    5/20/50 \tab 8 \tab \code{"both"} \tab 0.0560 \tab 0.0850 \cr
    10/10/10 \tab 1 \tab \code{"mean"} \tab 0.0580 \tab 0.0870 \cr
    10/10/10 \tab 1 \tab \code{"mean"}, free \eqn{\kappa_j}{kappa_j} \tab 0.0440 \tab 0.0490 \cr
    10/10/10 \tab 1 \tab \code{"kappa"} \tab 0.0475 \tab 0.0570 \cr
    10/10/10 \tab 1 \tab \code{"both"} \tab 0.0600 \tab 0.0825 \cr
    10/10/10 \tab 8 \tab \code{"mean"} \tab 0.0460 \tab 0.0605 \cr
    10/10/10 \tab 8 \tab \code{"mean"}, free \eqn{\kappa_j}{kappa_j} \tab 0.0465 \tab 0.0735 \cr
    10/10/10 \tab 8 \tab \code{"kappa"} \tab 0.0445 \tab 0.0730 \cr
    10/10/10 \tab 8 \tab \code{"both"} \tab 0.0455 \tab 0.0730
  }
  Every size by the default p-value lies within 0.04-0.06.

  The Watson-Williams test assumes a common concentration:
  \deqn{F = \left(1 + \frac{3}{8\hat\kappa}\right)
    \frac{(N - k)(\sum R_j - R)}{(k - 1)(N - \sum R_j)}}{
    F = (1 + 3 / (8 kappa)) (N - k) (sum R_j - R) / ((k - 1) (N - sum R_j))}
  on \eqn{(k - 1, N - k)} degrees of freedom, with Stephens' correction
  factor at the maximum-likelihood common concentration
  (\eqn{A(\hat\kappa) = \sum R_j / N}{A(kappa) = sum R_j / N}). The F
  approximation is good for \eqn{\hat\kappa \ge 2}{kappa >= 2} or so.
  Groups without any spread (every angle of each group equal) leave the
  F ratio undefined, and are an error.
  \code{circular::watson.williams.test} takes the correction at an
  approximate \eqn{\kappa}{kappa} of the pooled sample (group means
  ignored); its F is the same up to the ratio of the two correction
  factors. Measured (\file{bench/gof.R}): on \code{pigeons} and on the
  desert ants (\code{fisherB10c}) the two F differ by 0.50\% and 0.16\%,
  all of it that ratio (the rest below \eqn{10^{-15}}{1e-15}); on
  \code{swallows}, whose group means lie far apart, the pooled
  \eqn{\kappa}{kappa} is much smaller and circular's F is 46\% larger.

  The same questions can be put to nested regressions with a factor,
  through \code{anova()} (see the examples): \code{vm_reg(y ~ g, kappa =
  ~ g)} against \code{vm_reg(y ~ 1, kappa = ~ g)} is the test of a common
  mean with free concentrations, and \code{vm_reg(y ~ g, kappa = ~ 1)}
  against \code{vm_reg(y ~ 1)} that with a common one.
}
\value{
  An object of class \code{"htest"} with \code{statistic},
  \code{parameter} (the degrees of freedom), \code{p.value},
  \code{method}, \code{data.name}, \code{estimate} (the group means and
  concentrations, and the common ones; mean directions in the frame of
  \code{y}) and \code{B} (the number of bootstrap samples used, or
  \code{NULL}).
}
\references{
  Watson, G. S. and Williams, E. J. (1956). On the construction of
  significance tests on the circle and the sphere. \emph{Biometrika} 43,
  344--352.

  Mardia, K. V. and Jupp, P. E. (2000). \emph{Directional Statistics},
  section 7.4. Wiley.
}
\seealso{\code{\link{vm_reg}}, \code{\link{anova.vm_reg}},
  \code{\link{vm_gof}}, \code{\link{uniformity_test}}.}
\examples{
set.seed(2)
g <- gl(3, 20, labels = c("a", "b", "c"))
y <- rvm(60, mu = c(0, 0.3, 0.6)[g], kappa = 4)
vm_test(y, g)                                  # common mean, common kappa
vm_test(y, g, equal_kappa = FALSE)             # common mean, kappa free
vm_test(y, g, "kappa")
vm_test(y, g, "both")
vm_test(y, g, method = "watson-williams")
vm_test(y, g, method = "lr")                   # chi-squared p-value

## The same questions by nested regressions
anova(vm_reg(y ~ 1, kappa = ~ g), vm_reg(y ~ g, kappa = ~ g))
anova(vm_reg(y ~ 1), vm_reg(y ~ g))
anova(vm_reg(y ~ g), vm_reg(y ~ g, kappa = ~ g))
}
\keyword{htest}
