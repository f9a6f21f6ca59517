\name{uniformity_test}
\alias{uniformity_test}
\title{Tests of Uniformity on the Circle}
\description{
  Rayleigh's test, the V-test, Kuiper's, Watson's and Rao's spacing tests
  of the hypothesis that angles are uniformly distributed on the circle,
  as \code{htest} objects.
}
\usage{
uniformity_test(y, test = c("rayleigh", "kuiper", "watson", "rao", "v"),
                mu = NULL, B = 9999L, units = NULL, zero = NULL,
                rotation = NULL, template = NULL, axial = FALSE)
}
\arguments{
  \item{y}{angles: a numeric vector or a \code{circular} object. Missing
    values are dropped. A matrix of unit vectors (one per row, two or more
    columns) is tested on the sphere instead: \code{test = "rayleigh"},
    \code{"bingham"} or \code{"gine"}, as described in
    \code{\link{vmf_test}}.}
  \item{test}{the test.}
  \item{mu}{for the V-test (\code{test = "v"}) only: the mean direction
    of the alternative, an angle in the frame of \code{y}.}
  \item{B}{for unit vectors on the sphere only: the number of uniform
    samples of the Monte Carlo p-value of Gine's test (see
    \code{\link{vmf_test}}).}
  \item{units, zero, rotation, template}{the frame of plain numbers (see
    \code{\link{vm_fit}}); a \code{circular} object carries its own.
    Plain numbers without units that look like degrees, and degrees that
    look like radians, get the warning of \code{vm_fit()}.}
  \item{axial}{if \code{TRUE}, the angles are axes (undirected lines):
    they are doubled on the way in (and so is \code{mu}), as in
    \code{\link{vm_fit}}.}
}
\details{
  \describe{
    \item{\code{"rayleigh"}}{against a unimodal alternative: statistic
      \eqn{2n\bar R^2}{2 n Rbar^2}, and the p-value \eqn{P(R \ge r)}{P(R
      >= r)} of the exact distribution of the resultant length \eqn{R}
      of \eqn{n} uniform angles. Up to \eqn{n = 50}, and wherever the
      result is at least \eqn{10^{-7}}{1e-7}, it is Kluyver's integral
      \eqn{P(R \le r) = r\int_0^\infty J_1(rt)J_0(t)^n\,dt}{P(R <= r) = r
      int_0^Inf J_1(r t) J_0(t)^n dt} by Gauss-Legendre quadrature in
      double precision; further out in the tail, and for \eqn{n > 50},
      the integral over the radii above \eqn{r} of the saddlepoint density
      of the planar resultant with its second-order term (relative error
      of order \eqn{n^{-2}}{1/n^2}); within \eqn{10^{-8}n}{1e-8 n} of
      \eqn{R = n} the exact leading term \eqn{\sqrt n (x/2\pi)^{(n-1)/2} /
      \Gamma((n+1)/2)}{sqrt(n) (x / (2 pi))^((n - 1)/2) / Gamma((n +
      1)/2)}, \eqn{x = n - r}. \code{summary()} of a \code{vm_fit} gives
      the same p-value (Wilkie's (1983) approximation for a total weight
      that is not a count).}
    \item{\code{"v"}}{the V-test, against a unimodal alternative with
      mean direction \code{mu}: statistic \eqn{V = \sum\cos(y_i - \mu)}{V
      = sum cos(y_i - mu)} and \eqn{P(V \ge v)}{P(V >= v)} from its exact
      distribution, computed as for Rayleigh's test: Gil-Pelaez's
      inversion \eqn{P(V \le v) = 1/2 + \pi^{-1}\int_0^\infty \sin(vt)
      J_0(t)^n t^{-1}\,dt}{P(V <= v) = 1/2 + (1/pi) int_0^Inf sin(v t)
      J_0(t)^n / t dt}, the one-dimensional saddlepoint density, and the
      leading term \eqn{(x/2\pi)^{n/2}/\Gamma(n/2 + 1)}{(x / (2 pi))^(n/2)
      / Gamma(n/2 + 1)} at the top.}
    \item{\code{"kuiper"}}{\eqn{\sqrt{n}V}{sqrt(n) V} of the angles as
      fractions of the circle. In the upper tail, \eqn{V \ge 1/2}{V >=
      1/2} (\eqn{V > (n-1)/(2n)}{V > (n - 1)/(2n)} for odd \eqn{n}), the
      exact distribution (Stephens, 1965), a finite sum of positive terms;
      below, Stephens' (1970) modified statistic \eqn{V(1 + 0.155/\sqrt n
      + 0.24/n)}{V (1 + 0.155 / sqrt(n) + 0.24 / n)} in the asymptotic
      series \eqn{\sum_k 2(4k^2v^2 - 1)e^{-2k^2v^2}}{sum 2 (4 k^2 v^2 - 1)
      exp(-2 k^2 v^2)}, and for \eqn{n \le 50} times a factor from a
      Monte Carlo calibration (below).}
    \item{\code{"watson"}}{\eqn{U^2}; the p-value from Stephens' modified
      \eqn{(U^2 - 0.1/n + 0.1/n^2)(1 + 0.8/n)} and the series
      \eqn{2\sum_k (-1)^{k-1} e^{-2k^2\pi^2u}}{2 sum (-1)^(k-1) exp(-2 k^2
      pi^2 u)}, for \eqn{n \le 50} times the factor of the calibration.}
    \item{\code{"rao"}}{Rao's spacing statistic \eqn{U = \frac12\sum |T_i -
      360/n|}{U = (1/2) sum |T_i - 360/n|} in degrees, \eqn{T_i} the
      spacings. The p-value is exact up to \eqn{n = 60}: with \eqn{D_i}
      the spacings as fractions of the circle, the density of \eqn{u =
      U/360} is \deqn{(n-1)!\sum_{j=1}^{n-1}\binom{n}{j}
      \frac{u^{j-1}}{(j-1)!} n^{1-n+j} h_{n-j}(nu),}{(n - 1)! sum_{j=1}^{n-1}
      choose(n, j) u^(j-1) / (j - 1)! n^(1-n+j) h_{n-j}(n u),} \eqn{j}
      the number of spacings above \eqn{1/n} and \eqn{h_m} the density of
      the sum of \eqn{m} uniforms on (0, 1) (by its recurrence, all terms
      positive), integrated exactly by Gauss-Legendre on the pieces
      \eqn{[k/n, (k+1)/n]}{[k/n, (k+1)/n]} where it is a polynomial.
      Above \eqn{n = 60}, Skovgaard's double saddlepoint approximation:
      the spacings are standard exponentials \eqn{E_i} over their sum and
      independent of it, so \eqn{u} has the law of \eqn{\sum|E_i -
      1|/(2n)}{sum |E_i - 1| / (2n)} given \eqn{\sum E_i = n}{sum E_i =
      n}, whose tail comes from the joint cumulant generating function of
      \eqn{(|E - 1|, E)}, known in closed form. The method string says
      which was used. The exact p-value takes 1 ms at \eqn{n = 10}, 6 ms
      at \eqn{n = 30} and 40 ms at \eqn{n = 60}; the saddlepoint one
      about 0.15 ms at any \eqn{n}.}
  }
  The statistics are those of \pkg{circular}'s \code{rayleigh.test},
  \code{kuiper.test}, \code{watson.test} and \code{rao.spacing.test}
  (which report the modified Kuiper and Watson statistics, and p-values
  only as ranges).

  Accuracy of Rayleigh's test and the V-test, measured against references
  computed with \pkg{mpmath} at 40 digits
  (\file{tools/make_uniformity_reference.py}, table
  \file{tests/testthat/ref/uniformity.csv}) at \eqn{n = 5, 7, 11, 20, 50}
  and p-values from 0.5 to \eqn{10^{-12}}{1e-12}, and in the far tail at
  \eqn{n = 5} against the recursion over \eqn{n} from the closed form at
  \eqn{n = 2} (\file{tools/make_rayleigh_recursion_reference.R}; mpmath's
  summation of Kluyver's integral is itself off by about
  \eqn{10^{-11}}{1e-11} there): the Rayleigh p-value is within
  \eqn{2.2\times 10^{-5}}{2.2e-5} (relative) wherever it is at least
  \eqn{10^{-7}}{1e-7}, within \eqn{9.1\times 10^{-4}}{9.1e-4} below that
  from \eqn{n = 11} on, and within \eqn{4.5\times 10^{-3}}{4.5e-3} at
  \eqn{n = 5} at \eqn{10^{-9}}{1e-9} and \eqn{10^{-12}}{1e-12} (the
  saddlepoint's error at the top of the range). The V-test p-value (\eqn{n
  = 5, 11, 30}, p from 0.3 to \eqn{10^{-6}}{1e-6}) is within
  \eqn{2.1\times 10^{-7}}{2.1e-7}.

  Rao's exact p-value has total probability 1 to \eqn{10^{-12}}{1e-12},
  is \eqn{1 - 2u}{1 - 2u} at \eqn{n = 2}, and agrees with \eqn{2\times
  10^5}{2e5} uniform samples within their error at \eqn{n = 5, 8, 12,
  30}. Its saddlepoint p-value above \eqn{n = 60}, measured against the
  exact one (\file{bench/rao_saddlepoint.R}) for p from 0.98 to
  \eqn{6\times 10^{-8}}{6e-8}, is too large by at most 0.39\% (relative)
  at \eqn{n = 61}, 0.24\% at \eqn{n = 80} and 0.16\% at \eqn{n = 100},
  the error falling as \eqn{1/n}, and agrees with \eqn{10^6}{1e6}
  uniform samples within their error at \eqn{n = 200} and 1000 (the
  normal limit it replaced gave 0.73 and 0.31 of the exact p-values
  \eqn{3.8\times 10^{-4}}{3.8e-4} and \eqn{5.8\times 10^{-8}}{5.8e-8} at
  \eqn{n = 100}). Far in the upper tail, with p below
  \eqn{10^{-80}}{1e-80}, the exact value is used up to \eqn{n = 100}; above,
  where the saddlepoint is lost to rounding, the p-value reported is the
  upper bound \eqn{P(U \ge u_0)}{P(U >= u0)} at the furthest
  \eqn{u_0 < u} it reaches, itself below \eqn{10^{-120}}{1e-120}.

  Kuiper's and Watson's p-values are approximations below Kuiper's exact
  region. Stephens' formulas alone are up to 2.4 times too large at
  \eqn{p = 10^{-3}}{p = 1e-3} for Watson's \eqn{U^2} at \eqn{n = 5} (1.4
  at \eqn{n = 10}, 1.1 at \eqn{n = 20}) and up to 4\% off for Kuiper's
  \eqn{V} at \eqn{n = 20}-40. The calibration factor
  \eqn{P(p_S \le q)/q}{P(p_S <= q) / q}, \eqn{p_S} Stephens' p-value, was
  found from \eqn{10^6}{1e6} uniform samples for each of 16 values of
  \eqn{n} from 5 to 50 at levels \eqn{q} from 0.5 to
  \eqn{10^{-3}}{1e-3} (\file{tools/make_uniformity_mc_table.R}, stored in
  \file{R/gof_uniform_table.R}), and is interpolated in \eqn{\log q}{log
  q} and \eqn{1/n}; below \eqn{q = 10^{-3}}{q = 1e-3} the factor there is
  kept. Checked against \eqn{10^6}{1e6} new uniform samples at \eqn{n =
  5, 8, 13, 20, 35, 50}: the calibrated p-values are within 3.5\%
  (Watson) and 2.3\% (Kuiper) of the simulated ones for p from 0.5 to
  0.01, and within 4.6\% at \eqn{10^{-3}}{1e-3}, where the simulation's
  own standard error is 3\%; below \eqn{10^{-3}}{1e-3} (outside Kuiper's
  exact region) the error is not known.

  Each test takes under 10 ms at \eqn{n = 10^4}{n = 1e4}
  (\file{bench/gof.R}).
}
\value{An object of class \code{"htest"}.}
\references{
  Kluyver, J. C. (1906). A local probability problem. \emph{Proceedings of
  the Royal Netherlands Academy of Arts and Sciences} 8, 341--350.

  Stephens, M. A. (1970). Use of the Kolmogorov-Smirnov, Cramer-von Mises
  and related statistics without extensive tables. \emph{Journal of the
  Royal Statistical Society B} 32, 115--122.

  Wilkie, D. (1983). Rayleigh test for randomness of circular data.
  \emph{Applied Statistics} 32, 311--312.

  Stephens, M. A. (1965). The goodness-of-fit statistic \eqn{V_N}:
  distribution and significance points. \emph{Biometrika} 52, 309--321.

  Paltani, S. (2004). Searching for periods in X-ray observations using
  Kuiper's test. \emph{Astronomy and Astrophysics} 420, 789--797.

  Rao, J. S. (1976). Some tests based on arc-lengths for the circle.
  \emph{Sankhya B} 38, 329--338.

  Skovgaard, I. M. (1987). Saddlepoint expansions for conditional
  distributions. \emph{Journal of Applied Probability} 24, 875--887.

  Mardia, K. V. and Jupp, P. E. (2000). \emph{Directional Statistics},
  sections 6.3 and 6.4. Wiley.
}
\seealso{\code{\link{vm_gof}}, \code{\link{vm_test}}.}
\examples{
set.seed(1)
y <- runif(50, 0, 2 * pi)
uniformity_test(y)
uniformity_test(y, "kuiper")
uniformity_test(y, "watson")
uniformity_test(y, "rao")
uniformity_test(c(10, 20, 350, 5, 15), "rayleigh", units = "degrees")
uniformity_test(c(10, 20, 350, 5, 15), "v", mu = 0, units = "degrees")
}
\keyword{htest}
