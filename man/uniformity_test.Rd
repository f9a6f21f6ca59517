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
                mu = NULL, units = NULL, zero = NULL, rotation = NULL)
}
\arguments{
  \item{y}{angles: a numeric vector or a \code{circular} object. Missing
    values are dropped.}
  \item{test}{the test.}
  \item{mu}{for the V-test (\code{test = "v"}) only: the mean direction
    of the alternative, an angle in the frame of \code{y}.}
  \item{units, zero, rotation}{the frame of plain numbers (see
    \code{\link{vm_fit}}); a \code{circular} object carries its own.}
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
      fractions of the circle; the p-value from Stephens' (1970) modified
      statistic \eqn{V(1 + 0.155/\sqrt n + 0.24/n)}{V (1 + 0.155 / sqrt(n)
      + 0.24 / n)} and the asymptotic series
      \eqn{\sum_k 2(4k^2v^2 - 1)e^{-2k^2v^2}}{sum 2 (4 k^2 v^2 - 1)
      exp(-2 k^2 v^2)}: an approximation (see below).}
    \item{\code{"watson"}}{\eqn{U^2}; the p-value from Stephens' modified
      \eqn{(U^2 - 0.1/n + 0.1/n^2)(1 + 0.8/n)} and the series
      \eqn{2\sum_k (-1)^{k-1} e^{-2k^2\pi^2u}}{2 sum (-1)^(k-1) exp(-2 k^2
      pi^2 u)}: an approximation (see below).}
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
      Above \eqn{n = 60} the normal limit, mean \eqn{(1 - 1/n)^n} and
      variance \eqn{(2/e - 5/e^2)/n}{(2/e - 5/e^2)/n} of \eqn{u}, which
      is good in the bulk but not in the far tail: measured at \eqn{n =
      100}, it gives 0.92, 0.73 and 0.31 of the exact p-values 0.014,
      3.8e-4 and 5.8e-8 (the method string says which was used). The
      exact p-value takes 1 ms at \eqn{n = 10}, 6 ms at \eqn{n = 30} and
      40 ms at \eqn{n = 60}.}
  }
  The statistics are those of \pkg{circular}'s \code{rayleigh.test},
  \code{kuiper.test}, \code{watson.test} and \code{rao.spacing.test}
  (which report the modified Kuiper and Watson statistics, and p-values
  only as ranges).

  Accuracy, measured against references computed with \pkg{mpmath} at 40
  digits (\file{tools/make_uniformity_reference.py}, tables in
  \file{tests/testthat/ref/uniformity.csv}) at \eqn{n = 5, 7, 11, 20,
  50} and p-values from 0.5 to \eqn{10^{-12}}{1e-12}: the Rayleigh
  p-value is within RAYLEIGH_ERR (relative), the V-test p-value (\eqn{n
  = 5, 11, 30}, p from 0.3 to \eqn{10^{-6}}{1e-6}) within VTEST_ERR. Rao's
  exact p-value has total probability 1 to \eqn{10^{-14}}{1e-14}, is
  \eqn{1 - 2u}{1 - 2u} at \eqn{n = 2}, and agrees with \eqn{10^6}{1e6}
  uniform samples within their error at \eqn{n = 5, 12, 30}. The Kuiper
  and Watson p-values are Stephens' approximations, whose error is
  largest in the far tail at small \eqn{n}: measured at \eqn{n = 10},
  4000 uniform samples are rejected at 5\% within 3.5 standard errors of
  0.05 (\file{tests/testthat/test-gof.R}).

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

  Rao, J. S. (1976). Some tests based on arc-lengths for the circle.
  \emph{Sankhya B} 38, 329--338.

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
