\name{circ_summary}
\alias{circ_summary}
\alias{print.circ_summary}
\alias{as.data.frame.circ_summary}
\title{Descriptive Statistics of Angles}
\description{
  The statistics that describe a sample of angles: mean and median
  direction, mean resultant length, circular variance, standard deviation
  and dispersion, Fisher's and Mardia's skewness and kurtosis, quantiles
  on the arc, and a standard error and intervals for the mean direction,
  weighted, by group, and for axial data.
}
\usage{
circ_summary(y, weights = NULL, by = NULL, probs = c(0.25, 0.5, 0.75),
             conf.level = 0.95, R = 0L, units = NULL, zero = NULL,
             rotation = NULL, template = NULL, axial = FALSE)

\method{print}{circ_summary}(x, digits = max(3L, getOption("digits") - 3L), ...)

\method{as.data.frame}{circ_summary}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{y}{angles: a numeric vector or a \code{circular} object.}
  \item{weights}{optional non-negative weights, one per angle, counted as
    frequencies (an integer weight is that many copies of the angle; an
    \code{NA} weight drops its angle).}
  \item{by}{optional groups (a vector, factor or list of them, one value
    per angle): one row of statistics per group.}
  \item{probs}{probabilities of the quantiles on the arc.}
  \item{conf.level}{the level of the intervals for the mean direction.}
  \item{R}{the number of bootstrap resamples for the bootstrap standard
    error and percentile interval of the mean direction (0: none).}
  \item{units, zero, rotation, template}{the frame of plain numbers (see
    \code{\link{vm_fit}}); a \code{circular} object carries its own.}
  \item{axial}{whether the angles are axes (undirected lines): they are
    doubled, summarised, and the directions and lengths halved.}
  \item{x}{a \code{circ_summary} object.}
  \item{digits}{significant digits in the printout.}
  \item{row.names, optional, ...}{as for \code{as.data.frame}; further
    arguments of \code{print.data.frame}.}
}
\details{
  With weighted trigonometric moments \eqn{\bar C_p, \bar S_p}{C_p, S_p}
  (\eqn{p = 1, 2}), mean direction \eqn{\bar\theta = \mathrm{atan2}(\bar
  S_1, \bar C_1)}{m = atan2(S_1, C_1)} and mean resultant length
  \eqn{\bar R}{Rbar}, and the central moments \eqn{\bar a_2 = }{a2 =
  }mean \eqn{\cos 2(y - \bar\theta)}{cos 2(y - m)} and \eqn{\bar b_2 =
  }{b2 = }mean \eqn{\sin 2(y - \bar\theta)}{sin 2(y - m)}, the columns are
  \describe{
    \item{\code{variance}, \code{sd}}{\eqn{1 - \bar R}{1 - Rbar} and
      \eqn{\sqrt{-2\log\bar R}}{sqrt(-2 log Rbar)}, the latter a length
      in the units of the frame (halved for axial data, as the standard
      errors are); the variance, dispersion, skewness and kurtosis of
      axial data are those of the doubled angles;}
    \item{\code{dispersion}}{\eqn{\hat\delta = (1 - \bar a_2) / (2\bar
      R^2)}{delta = (1 - a2) / (2 Rbar^2)};}
    \item{\code{skewness}, \code{kurtosis}}{Fisher's (1993):
      \eqn{\bar b_2 / (1 - \bar R)^{3/2}}{b2 / (1 - Rbar)^(3/2)} and
      \eqn{(\bar a_2 - \bar R^4) / (1 - \bar R)^2}{(a2 - Rbar^4) / (1 -
      Rbar)^2};}
    \item{\code{mardia_skewness}, \code{mardia_kurtosis}}{Mardia's
      (1972) central trigonometric moments \eqn{\bar b_2}{b2} and
      \eqn{\bar a_2}{a2};}
    \item{\code{median}}{the direction minimising the mean arc distance
      \eqn{\pi - |\pi - |y - m||}{pi - |pi - |y - m||} (angles reduced to
      \eqn{[0, 2\pi)}{[0, 2 pi)}), found exactly: the mean arc distance is
      piecewise linear with corners at the angles and their antipodes.
      Where the minimiser is not unique (an even sample puts it on an arc
      between two angles), \code{median} is the middle of the arc, or the
      circular mean of several isolated minimisers (\code{NA} where they
      cancel), and the element \code{median_sets} of the result lists
      every minimiser (a direction, or an arc as \code{c(from, to)}
      counter-clockwise). This is the median of
      \code{circular::median.circular}, equal to it to the last digit
      in the tests;}
    \item{\code{q25}, \dots}{quantiles on the arc: the angles measured
      counter-clockwise from the antipode of the median, their linear
      quantiles (\code{type = 7}; the inverse of the weighted distribution
      function with weights), turned back;}
    \item{\code{se_mean}, \code{mean_lower}, \code{mean_upper}}{the
      large-sample standard error \eqn{\hat\sigma = \sqrt{\hat\delta /
      n}}{sigma = sqrt(delta / n)} of the mean direction (\eqn{n}{n} the
      total weight) and the interval \eqn{\bar\theta \pm
      \arcsin(z\hat\sigma)}{m +- asin(z sigma)} (Fisher 1993, section
      4.4.2), the whole circle where \eqn{z\hat\sigma \ge 1}{z sigma >=
      1};}
    \item{\code{boot_se_mean}, \code{boot_lower}, \code{boot_upper}}{with
      \code{R > 0}: the root mean square of the deviations of the
      bootstrap mean directions from \eqn{\bar\theta}{m}, and their
      percentile interval.}
  }
  A sample whose mean resultant length is at the rounding level of its
  sums (\eqn{\bar R \le 16\epsilon}{Rbar <= 16 eps}) has no mean
  direction: \code{mean}, the statistics about it and the interval are
  \code{NA}; a single angle has no standard error (\code{NA}). In
  concentrated samples the moments are computed from the deviations from
  the mean direction (refined by their own mean) in forms without
  cancellation (\eqn{1 - \bar R}{1 - Rbar} as the mean of \eqn{2\sin^2(d
  / 2)}{2 sin^2(d / 2)}); skewness and kurtosis are still ill-conditioned
  there, by about \eqn{\epsilon / s^2}{eps / s^2} for a spread \eqn{s}{s}
  in radians.

  Directions are in the frame of \code{y}, between \eqn{-\pi}{-pi} and
  \eqn{\pi}{pi} (or as its \code{circular} modulo reduces them); the
  interval ends are \code{mean} minus and plus the half-widths, so that the
  lower end is below the upper one even where the arc crosses the zero
  direction.

  Measured against direct evaluation of the definitions in double
  precision and against \pkg{circular} (\code{mean.circular},
  \code{median.circular}, \code{sd.circular}, \code{rho.circular},
  \code{trigonometric.moment}) on samples of 3 to 40 angles, every
  statistic agrees to a relative \eqn{10^{-12}}{1e-12} or better (the
  tests in \file{tests/testthat/test-circ-summary.R}); a sample of
  \eqn{10^6}{1e6} angles is summarised in about 0.4 s
  (\file{bench/stats.R}).
}
\value{
  An object of class \code{circ_summary}: a list with \code{table} (a data
  frame, one row per group, with \code{n}, \code{weight} and the columns
  above), \code{median_sets}, \code{frame}, \code{conf.level}, \code{R},
  \code{weighted} and \code{n_dropped} (angles dropped for missing values).
  \code{as.data.frame()} returns the table; \code{broom::tidy()} returns it
  with the mean direction as \code{estimate}, \code{std.error},
  \code{conf.low} and \code{conf.high}, and \code{broom::glance()} a row
  with \code{nobs} and \code{groups}.
}
\references{
  Fisher, N. I. (1993). \emph{Statistical Analysis of Circular Data}.
  Cambridge University Press.

  Mardia, K. V. (1972). \emph{Statistics of Directional Data}. Academic
  Press.
}
\seealso{\code{\link{vm_fit}}, \code{\link{circ_test}}}
\examples{
set.seed(1)
y <- rvm(30, mu = 1, kappa = 2)
circ_summary(y)
circ_summary(y, by = rep(c("a", "b"), 15))
# Compass bearings in degrees; axial data (orientations of lines)
circ_summary(c(350, 5, 20, 10, 355), template = "geographics")
circ_summary(c(10, 190, 20, 200, 15), units = "degrees", axial = TRUE)
}
\keyword{univar}
