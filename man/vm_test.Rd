\name{vm_test}
\alias{vm_test}
\title{Tests Between Groups of von Mises Samples}
\description{
  Do groups of angles share a mean direction, a concentration, or both?
  Likelihood-ratio tests from the groups' sufficient statistics, and the
  Watson-Williams test of a common mean direction.
}
\usage{
vm_test(y, group, what = c("mean", "kappa", "both"),
        method = c("lr", "watson-williams"), equal_kappa = TRUE,
        units = NULL, zero = NULL, rotation = NULL, template = NULL,
        axial = FALSE)
}
\arguments{
  \item{y}{angles: a numeric vector or a \code{circular} object.}
  \item{group}{the groups, one value per angle (a factor or anything
    \code{as.factor()} takes). Angles or groups that are \code{NA} are
    dropped; every group needs at least 2 angles.}
  \item{what}{the hypothesis: a common mean direction (\code{"mean"}), a
    common concentration (\code{"kappa"}), or a common distribution
    (\code{"both"}).}
  \item{method}{\code{"lr"} for the likelihood-ratio test,
    \code{"watson-williams"} for the Watson-Williams F test
    (\code{what = "mean"} only).}
  \item{equal_kappa}{for \code{what = "mean"} with \code{method = "lr"}:
    whether the groups share a concentration under both hypotheses
    (\code{TRUE}), or each keeps its own (\code{FALSE}).}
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
  log-likelihood in \eqn{\mu}{mu} on a grid of 361 points and then
  locally.

  The Watson-Williams test assumes a common concentration:
  \deqn{F = \left(1 + \frac{3}{8\hat\kappa}\right)
    \frac{(N - k)(\sum R_j - R)}{(k - 1)(N - \sum R_j)}}{
    F = (1 + 3 / (8 kappa)) (N - k) (sum R_j - R) / ((k - 1) (N - sum R_j))}
  on \eqn{(k - 1, N - k)} degrees of freedom, with Stephens' correction
  factor at the maximum-likelihood common concentration
  (\eqn{A(\hat\kappa) = \sum R_j / N}{A(kappa) = sum R_j / N}). The F
  approximation is good for \eqn{\hat\kappa \ge 2}{kappa >= 2} or so; the
  likelihood-ratio test needs no such condition.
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
  \code{method}, \code{data.name} and \code{estimate} (the group means and
  concentrations, and the common ones; mean directions in the frame of
  \code{y}).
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

## The same questions by nested regressions
anova(vm_reg(y ~ 1, kappa = ~ g), vm_reg(y ~ g, kappa = ~ g))
anova(vm_reg(y ~ 1), vm_reg(y ~ g))
anova(vm_reg(y ~ g), vm_reg(y ~ g, kappa = ~ g))
}
\keyword{htest}
