\name{vmf_test}
\alias{vmf_test}
\title{Tests Between von Mises-Fisher Samples, and Uniformity on the Sphere}
\description{
  Likelihood-ratio tests of a common mean direction (with a common
  concentration or with each group its own), of a common concentration,
  and of a common distribution for groups of unit vectors in \eqn{p}{p}
  dimensions, exact in the likelihood; and (through
  \code{\link{uniformity_test}} with a matrix) tests of uniformity on the
  sphere.
}
\usage{
vmf_test(x, group, what = c("mean", "kappa", "both"), equal_kappa = TRUE)
}
\arguments{
  \item{x}{a numeric matrix (or a \pkg{Matrix} matrix) of unit vectors,
    one per row. Rows holding \code{NA}, and those whose \code{group} is
    \code{NA}, are dropped.}
  \item{group}{the groups, one value per row; every group needs at least
    2 rows.}
  \item{what}{the hypothesis: a common mean direction (\code{"mean"}), a
    common concentration (\code{"kappa"}), or both (\code{"both"}).}
  \item{equal_kappa}{for \code{what = "mean"}: whether the groups share a
    concentration under both hypotheses (\code{TRUE}, the analogue of
    \code{Directional::lr.aov}), or each keeps its own (\code{FALSE}, the
    heterogeneous case that \code{Directional::het.aov} approximates).}
}
\details{
  With \eqn{k}{k} groups of sizes \eqn{n_j}{n_j} and resultants
  \eqn{R_j}{R_j}, the log-likelihood of a group is \eqn{n_j\log
  C_p(\kappa) + \kappa\mu'R_j}{n_j log C_p(kappa) + kappa mu'R_j}, and
  \eqn{2(\ell_1 - \ell_0)}{2 (l_1 - l_0)} is referred to
  \eqn{\chi^2}{chi-squared} with
  \tabular{lll}{
    \code{what} \tab hypothesis against alternative \tab df \cr
    \code{"mean"}, \code{equal_kappa = TRUE} \tab \eqn{(\mu, \kappa)}{(mu, kappa)} against \eqn{(\mu_j, \kappa)}{(mu_j, kappa)} \tab \eqn{(k-1)(p-1)} \cr
    \code{"mean"}, \code{equal_kappa = FALSE} \tab \eqn{(\mu, \kappa_j)}{(mu, kappa_j)} against \eqn{(\mu_j, \kappa_j)}{(mu_j, kappa_j)} \tab \eqn{(k-1)(p-1)} \cr
    \code{"kappa"} \tab \eqn{(\mu_j, \kappa)}{(mu_j, kappa)} against \eqn{(\mu_j, \kappa_j)}{(mu_j, kappa_j)} \tab \eqn{k - 1} \cr
    \code{"both"} \tab \eqn{(\mu, \kappa)}{(mu, kappa)} against \eqn{(\mu_j, \kappa_j)}{(mu_j, kappa_j)} \tab \eqn{(k-1)p}
  }
  Every maximum but one is in closed form through the exact
  \eqn{\hat\kappa = A_p^{-1}(\bar R)}{kappa = A_p^-1(Rbar)}
  (\code{\link{kappa_mle}}) and \eqn{\log C_p}{log C_p} to the last digits
  at every \eqn{\kappa}{kappa}: a common concentration with separate means
  solves \eqn{A_p(\kappa) = \sum_j|R_j| / N}{A_p(kappa) = sum |R_j| / N}.
  A common mean with free concentrations maximises the profile
  \eqn{\sum_j\max_{\kappa_j}(n_j\log C_p(\kappa_j) + \kappa_j\mu'R_j)}{sum_j
  max over kappa_j of (n_j log C_p(kappa_j) + kappa_j mu'R_j)}, with
  \eqn{\kappa_j = A_p^{-1}(\max(\mu'R_j / n_j, 0))}{kappa_j =
  A_p^-1(max(mu'R_j / n_j, 0))}, by BFGS over the sphere with its
  gradient \eqn{\sum_j\kappa_j R_j}{sum_j kappa_j R_j} from the pooled and
  every group's mean direction; where the gradient at the best of these is
  not zero to a relative \eqn{10^{-6}}{1e-6}, \code{method} says that the
  maximisation did not converge. The statistics agree with numerical
  maximisation of the likelihood by \code{optim()} to a relative
  \eqn{10^{-7}}{1e-7} (the accuracy of that maximisation) and, for
  \eqn{p = 2}{p = 2}, with \code{\link{vm_test}} to \eqn{10^{-9}}{1e-9}.
  Against \pkg{Directional} (\file{bench/stats.R}, three groups of 10 to
  100 in 3 to 10 dimensions, concentrations 1 to 2000): \code{lr.aov}
  computes the same statistic as \code{what = "mean"} (agreement to
  \eqn{10^{-11}}{1e-11}); \code{het.aov}, a test of the same hypothesis as
  \code{equal_kappa = FALSE}, differs from its likelihood ratio by +0.5\%
  to +13\%, and \code{embed.aov} and \code{hcf.aov} (F statistics, on the
  chi-squared scale times their first df) from that of \code{what =
  "mean"} by -23\% to +153\% and -6\% to -0.4\%: they are approximations
  (tangent-normal, embedding and high-concentration arguments) to this
  likelihood ratio.

  Given a matrix of unit vectors, \code{\link{uniformity_test}(y, test)}
  tests uniformity on the sphere \eqn{S^{p-1}}{S^(p-1)} with \code{test}
  one of
  \describe{
    \item{\code{"rayleigh"}}{\eqn{T = pn\bar R^2}{T = p n Rbar^2}, with
      the exact p-value \eqn{P(R \ge r)}{P(R >= r)} of the resultant
      length \eqn{R}{R} of \eqn{n}{n} uniform unit vectors in
      \eqn{p \ge 3}{p >= 3} dimensions up to \eqn{n = 10^4}{n = 1e4}. For
      two vectors \eqn{R^2/4}{R^2 / 4} is Beta\eqn{((p-1)/2,
      (p-1)/2)}{((p - 1) / 2, (p - 1) / 2)}. In three dimensions the
      projection of a uniform unit vector on an axis is uniform on
      \eqn{(-1, 1)}{(-1, 1)}, so that \eqn{P(R \ge r) = r g(x) +
      2G(x)}{P(R >= r) = r g(x) + 2 G(x)}, \eqn{x = (n - r)/2}{x = (n - r)
      / 2}, with \eqn{g, G}{g, G} the Irwin-Hall density and distribution
      function of a sum of \eqn{n}{n} uniforms, evaluated as alternating
      sums with a bound on their rounding (up to about \eqn{n = 60}{n =
      60}). Otherwise the Hankel-transform integral (Lord 1954)
      \deqn{P(R \le r) = \frac{2^{1-p/2}}{\Gamma(p/2)} r^{p/2}
      \int_0^\infty \phi(t)^n J_{p/2}(rt)\, t^{p/2-1}\, dt,}{P(R <= r) =
      2^(1 - p/2) / Gamma(p/2) r^(p/2) int_0^Inf phi(t)^n J_(p/2)(r t)
      t^(p/2 - 1) dt,}
      \eqn{\phi(t) = \Gamma(p/2)(2/t)^{p/2-1}J_{p/2-1}(t)}{phi(t) =
      Gamma(p/2) (2 / t)^(p/2 - 1) J_(p/2 - 1)(t)} the characteristic
      function of one vector along an axis, by Gauss-Legendre rules on
      panels of the oscillation's half period. Measured
      (\file{tools/stats_pvalues.R}), it agrees with the closed form in
      three dimensions to \eqn{10^{-12}}{1e-12} absolute up to \eqn{n =
      20}{n = 20} (\eqn{3 \cdot
      10^{-10}}{3e-10} at \eqn{n = 40}{n = 40}, where the closed form loses
      digits) and \eqn{10^{-9}}{1e-9} relative down to \eqn{p =
      10^{-6}}{p = 1e-6}, and with an independent integral for three
      vectors to 8 digits; it is used down to p-values of
      \eqn{10^{-11}}{1e-11} (and \eqn{10^4}{1e4} times a bound on its
      rounding), and takes milliseconds. Beyond (far smaller p-values, or
      more than \eqn{10^4}{1e4} vectors) the p-value is that of Jupp's (2001)
      modified statistic \eqn{T^* = (1 - 1/(2n))T + T^2 / (2n(p + 2))}{T*
      = (1 - 1/(2n)) T + T^2 / (2 n (p + 2))} against
      \eqn{\chi^2_p}{chi-squared (p df)}, whose error is
      \eqn{O(n^{-2})}{O(n^-2)}: against the exact p-values it errs by
      +8\%, +30\% and +81\% at 0.01, 0.001 and \eqn{10^{-4}}{1e-4} for
      \eqn{n = 10}{n = 10} in 4 dimensions, by +0.3\%, +1\% and +2.4\%
      at \eqn{n = 50}{n = 50}, and by less than 0.2\% down to
      \eqn{10^{-4}}{1e-4} from \eqn{n = 200}{n = 200} (3 to 10
      dimensions). Unit vectors in the plane
      get the p-value of the test of the angles on the circle;}
    \item{\code{"bingham"}}{\eqn{np(p + 2)/2\,(\mathrm{tr}(\bar T^2) -
      1/p)}{n p (p + 2) / 2 (tr(T^2) - 1 / p)}, \eqn{\bar T}{T} the mean of
      \eqn{xx'}{x x'}, a test against axial alternatives, with the p-value
      of Jupp's (2001) modified statistic \eqn{B^* = B(1 - (b_0 + b_1B +
      b_2B^2)/n)}{B* = B (1 - (b0 + b1 B + b2 B^2) / n)} against
      \eqn{\chi^2}{chi-squared} on \eqn{(p - 1)(p + 2)/2}{(p - 1)(p + 2) /
      2} df (that of \eqn{B}{B} itself beyond the largest \eqn{B}{B} where
      \eqn{B^*}{B*} increases). Measured against \eqn{10^6}{1e6} uniform
      samples (\file{tools/stats_pvalues.R}): at \eqn{n = 10}{n = 10} in 3
      dimensions the plain limit errs by +17\%, +35\% and +65\% at p-values
      of 0.05, 0.01 and 0.001, the modified one by +3\%, +2\% and +4\%;}
    \item{\code{"gine"}}{Gine's (1975) \eqn{G = n/2 - \frac{p - 1}{2n}
      \left(\frac{\Gamma((p-1)/2)}{\Gamma(p/2)}\right)^2 \sum_{i<j}
      \sin\psi_{ij}}{G = n / 2 - (p - 1) / (2 n) (Gamma((p - 1) / 2) /
      Gamma(p / 2))^2 sum_{i<j} sin(psi_ij)}, \eqn{\psi_{ij}}{psi_ij} the
      angle between rows \eqn{i}{i} and \eqn{j}{j}, consistent against all
      alternatives, with a Monte Carlo p-value over \code{B} uniform
      samples (at most 5000 rows).}
  }
}
\value{
  An object of class \code{htest} with \code{statistic} (the
  likelihood-ratio statistic), \code{parameter} (df), \code{p.value},
  \code{method}, \code{data.name} and \code{estimate}: the concentrations
  of the groups and the common concentration or mean direction of the
  hypothesis.
}
\references{
  Gine, E. M. (1975). Invariant tests for uniformity on compact Riemannian
  manifolds based on Sobolev norms. \emph{Annals of Statistics} 3,
  1243--1266.

  Jupp, P. E. (2001). Modifications of the Rayleigh and Bingham tests for
  uniformity of directions. \emph{Journal of Multivariate Analysis} 77,
  1--20.

  Lord, R. D. (1954). The use of the Hankel transform in statistics. I.
  General theory and examples. \emph{Biometrika} 41, 44--55.

  Mardia, K. V. and Jupp, P. E. (2000). \emph{Directional Statistics},
  sections 10.7 and 10.8. Wiley.
}
\seealso{\code{\link{vmf_fit}}, \code{\link{vm_test}}}
\examples{
set.seed(1)
x <- rbind(rvmf(15, c(1, 0, 0), 5), rvmf(15, c(0.9, sqrt(0.19), 0), 5))
g <- rep(1:2, each = 15)
vmf_test(x, g)
vmf_test(x, g, equal_kappa = FALSE)
vmf_test(x, g, "kappa")
uniformity_test(x)
uniformity_test(x, "bingham")
}
\keyword{htest}
