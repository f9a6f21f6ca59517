\name{circ_kde}
\alias{circ_kde}
\alias{print.circ_kde}
\alias{predict.circ_kde}
\alias{simulate.circ_kde}
\alias{plot.circ_kde}
\title{Kernel Density Estimation on the Circle}
\description{
  Kernel density estimate with the von Mises kernel, its concentration
  given or chosen by likelihood cross-validation, least-squares
  cross-validation or Taylor's plug-in rule.
}
\usage{
circ_kde(y, bw = "lcv", weights = NULL, n = 512L, units = NULL,
         zero = NULL, rotation = NULL, template = NULL, axial = FALSE)

\method{print}{circ_kde}(x, digits = getOption("digits"), ...)
\method{predict}{circ_kde}(object, newdata, ...)
\method{simulate}{circ_kde}(object, nsim = 1, seed = NULL, ...)
\method{plot}{circ_kde}(x, which = c("circle", "linear"), col = "firebrick",
     data_col = "grey35", ...)
}
\arguments{
  \item{y}{angles, read as in \code{\link{vm_fit}}; missing values are
    dropped.}
  \item{bw}{the kernel's concentration (as in \pkg{circular}'s
    \code{density.circular}; larger is narrower), or \code{"lcv"},
    \code{"lscv"} or \code{"plugin"}.}
  \item{weights}{optional non-negative weights, one per angle.}
  \item{n}{number of grid points on the circle.}
  \item{units, zero, rotation, template, axial}{the frame of plain
    angles, as in \code{\link{vm_fit}}.}
  \item{x, object}{a \code{circ_kde}.}
  \item{newdata}{angles in the estimate's frame.}
  \item{nsim, seed}{number of smoothed-bootstrap samples and a seed.}
  \item{which}{on the circle or as a line over one turn.}
  \item{digits, col, data_col, ...}{printing and plotting controls.}
}
\details{
  The estimate \eqn{\hat f(t) = \sum_i w_i K(t - x_i)}{f(t) = sum_i w_i
  K(t - x_i)}, \eqn{K(t) = \exp(b\cos t)/(2\pi I_0(b))}{K(t) = exp(b cos
  t) / (2 pi I_0(b))}, is evaluated by its Fourier series
  \eqn{(1 + 2\sum_k A_k (C_k \cos kt + S_k \sin kt))/(2\pi)}{(1 + 2 sum_k
  A_k (C_k cos kt + S_k sin kt)) / (2 pi)}, whose coefficients
  \eqn{A_k = I_k(b)/I_0(b)}{A_k = I_k(b) / I_0(b)} are products of
  \code{\link{bessel_ratio}(b, 2j)}, cut where they fall below 1e-18; on
  the grid it is one FFT. The trigonometric moments \eqn{C_k, S_k} are
  summed directly for small samples; for large ones the angles are binned
  on a circle of \eqn{L \ge 4096}{L >= 4096} points and the offsets from
  the nodes enter through the Taylor series of \eqn{e^{ik\delta}}{e^(i k
  delta)}, cut where its remainder is below 1e-17, so that the moments are
  the exact ones to rounding. Measured: the grid estimate equals the direct
  sum of kernels (in double, by the half-angle form) to 9e-15 of its
  maximum for \eqn{b} from 0.05 to 5000, and to 5e-15 for
  \eqn{n = 10^6}{n = 1e6} angles (binned moments); the tests require
  1e-12. \eqn{n = 10^6}{n = 1e6} angles on 1024 points take about 0.27 s.

  Likelihood cross-validation maximises \eqn{\sum_i w_i \log \hat
  f_{-i}(x_i)}{sum_i w_i log f_-i(x_i)}, least-squares cross-validation
  minimises \eqn{\int \hat f^2 - 2\sum_i w_i \hat f_{-i}(x_i)}{int f^2 - 2
  sum_i w_i f_-i(x_i)} (from the moments), each over \eqn{b \in [10^{-2},
  10^6]}{b in [1e-2, 1e6]} by a grid of 121 points and golden-section
  search about the best; the leave-one-out sums are direct for samples up
  to 500 and from the series beyond, where the range is narrowed to three
  decades either side of the plug-in value. A best value at the end of the range
  is noted. The plug-in rule is Taylor's (2008), from the von Mises fit:
  \eqn{b = (3 n \hat\kappa^2 I_2(2\hat\kappa) / (4\sqrt\pi
  I_0(\hat\kappa)^2))^{2/5}}{b = (3 n kappa^2 I_2(2 kappa) / (4 sqrt(pi)
  I_0(kappa)^2))^(2/5)}, \eqn{n} the effective sample size.

  \code{predict()} evaluates the series at any angles; \code{simulate()}
  draws smoothed-bootstrap samples (resampled angles plus von Mises noise
  of concentration \code{bw}).
}
\value{
  An object of class \code{circ_kde}, like \code{\link{density}}'s:
  \code{x} the grid (in the frame's units), \code{y} the density per
  radian, \code{bw}, \code{n}, \code{call}, \code{data.name},
  \code{method}, and the series (\code{coefs}, \code{moments}).
}
\references{
  Taylor, C. C. (2008). Automatic bandwidth selection for circular density
  estimation. \emph{Computational Statistics and Data Analysis} 52,
  3493--3500.
}
\seealso{\code{\link{circ_fit}}.}
\examples{
set.seed(1)
y <- c(rvm(60, 1, 4), rvm(40, 3.5, 2))
k <- circ_kde(y)
k
predict(k, c(1, 3.5))
plot(k)
plot(circ_kde(y, bw = "plugin"), which = "linear")
}
\keyword{smooth}
