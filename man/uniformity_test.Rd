\name{uniformity_test}
\alias{uniformity_test}
\title{Tests of Uniformity on the Circle}
\description{
  Rayleigh's, Kuiper's, Watson's and Rao's spacing tests of the hypothesis
  that angles are uniformly distributed on the circle, as \code{htest}
  objects with accurate or exact p-values.
}
\usage{
uniformity_test(y, test = c("rayleigh", "kuiper", "watson", "rao"),
                B = 9999L, units = NULL, zero = NULL, rotation = NULL,
                template = NULL, axial = FALSE)
}
\arguments{
  \item{y}{angles: a numeric vector or a \code{circular} object. Missing
    values are dropped.}
  \item{test}{the test.}
  \item{B}{the number of uniform samples of the Monte Carlo p-value of
    Rao's test.}
  \item{units, zero, rotation, template}{the frame of plain numbers (see
    \code{\link{vm_fit}}); a \code{circular} object carries its own.
    Plain numbers without units that look like degrees, and degrees that
    look like radians, get the warning of \code{vm_fit()}.}
  \item{axial}{if \code{TRUE}, the angles are axes (undirected lines):
    they are doubled on the way in, and mean axes come back halved, as in
    \code{\link{vm_fit}}; a concentration is that of the doubled angles.}
}
\details{
  \describe{
    \item{\code{"rayleigh"}}{against a unimodal alternative: statistic
      \eqn{2n\bar R^2}{2 n Rbar^2}, p-value by Wilkie's (1983)
      approximation, as in \code{summary()} of a \code{vm_fit}.}
    \item{\code{"kuiper"}}{\eqn{\sqrt{n}V}{sqrt(n) V} of the angles as
      fractions of the circle; the p-value from Stephens' (1970) modified
      statistic \eqn{V(1 + 0.155/\sqrt n + 0.24/n)}{V (1 + 0.155 / sqrt(n)
      + 0.24 / n)} and the asymptotic series
      \eqn{\sum_k 2(4k^2v^2 - 1)e^{-2k^2v^2}}{sum 2 (4 k^2 v^2 - 1)
      exp(-2 k^2 v^2)}.}
    \item{\code{"watson"}}{\eqn{U^2}; the p-value from Stephens' modified
      \eqn{(U^2 - 0.1/n + 0.1/n^2)(1 + 0.8/n)} and the series
      \eqn{2\sum_k (-1)^{k-1} e^{-2k^2\pi^2u}}{2 sum (-1)^(k-1) exp(-2 k^2
      pi^2 u)}.}
    \item{\code{"rao"}}{Rao's spacing statistic \eqn{U = \frac12\sum |T_i -
      360/n|}{U = (1/2) sum |T_i - 360/n|} in degrees, \eqn{T_i} the
      spacings; the p-value by Monte Carlo from \code{B} uniform samples,
      \eqn{(1 + \#\{U_b \ge U\})/(B + 1)}{(1 + #{U_b >= U}) / (B + 1)},
      an exact test at any \eqn{n}.}
  }
  The statistics are those of \pkg{circular}'s \code{rayleigh.test},
  \code{kuiper.test}, \code{watson.test} and \code{rao.spacing.test}
  (which report the modified Kuiper and Watson statistics, and p-values
  only as ranges). Measured: at \eqn{n = 10} the Kuiper and Watson tests
  reject 4000 uniform samples at 5\% within 3.5 standard errors of 0.05
  (\file{tests/testthat/test-gof.R}).
}
\value{An object of class \code{"htest"}.}
\references{
  Stephens, M. A. (1970). Use of the Kolmogorov-Smirnov, Cramer-von Mises
  and related statistics without extensive tables. \emph{Journal of the
  Royal Statistical Society B} 32, 115--122.

  Wilkie, D. (1983). Rayleigh test for randomness of circular data.
  \emph{Applied Statistics} 32, 311--312.

  Rao, J. S. (1976). Some tests based on arc-lengths for the circle.
  \emph{Sankhya B} 38, 329--338.
}
\seealso{\code{\link{vm_gof}}, \code{\link{vm_test}}.}
\examples{
set.seed(1)
y <- runif(50, 0, 2 * pi)
uniformity_test(y)
uniformity_test(y, "kuiper")
uniformity_test(y, "watson")
uniformity_test(y, "rao", B = 999)
uniformity_test(c(10, 20, 350, 5, 15), "rayleigh", units = "degrees")
}
\keyword{htest}
