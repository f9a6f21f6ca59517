\name{dvm}
\alias{dvm}
\alias{pvm}
\alias{qvm}
\alias{rvm}
\title{The von Mises Distribution}
\description{
  Density, distribution function, quantile function and random generation
  for the von Mises distribution on the circle with location \code{mu} and
  concentration \code{kappa}.
}
\usage{
dvm(x, mu = 0, kappa = 1, log = FALSE, units = NULL, zero = NULL,
    rotation = NULL, template = NULL)
pvm(q, mu = 0, kappa = 1, lower.tail = TRUE, log.p = FALSE, from = NULL,
    units = NULL, zero = NULL, rotation = NULL, template = NULL)
qvm(p, mu = 0, kappa = 1, lower.tail = TRUE, log.p = FALSE, from = NULL,
    units = NULL, zero = NULL, rotation = NULL, template = NULL)
rvm(n, mu = 0, kappa = 1, units = NULL, zero = NULL, rotation = NULL,
    template = NULL)
}
\arguments{
  \item{x, q}{vector of angles: plain numbers (in radians unless
    \code{units} says otherwise) or a \code{circular} object of package
    \pkg{circular}, whose units, zero and rotation are used.}
  \item{p}{vector of probabilities.}
  \item{n}{number of observations. If \code{length(n) > 1}, the length is
    taken to be the number required.}
  \item{mu}{vector of locations (mean directions), angles read by the same
    rule as \code{x}: a \code{circular} object must be in the same frame
    as \code{x} or \code{q} (else an error names both); plain numbers are
    in the frame of the angles (or of \code{units}, \code{zero},
    \code{rotation}).}
  \item{units}{\code{NULL}, or the units of plain angles:
    \code{"radians"} (the default), \code{"degrees"} or \code{"hours"}.}
  \item{zero, rotation}{\code{NULL}, or the frame of plain angles: the
    zero direction (in radians counter-clockwise from east, as in
    \pkg{circular}) and \code{"counter"} or \code{"clock"}. Given with
    a \code{circular} argument they must agree with it.}
  \item{template}{\code{NULL}, or a shortcut for a frame, as in
    \pkg{circular}: \code{"geographics"} (degrees clockwise from north),
    \code{"clock24"} and \code{"clock12"} (hours clockwise from the top)
    or \code{"none"}; \code{units}, \code{zero} and \code{rotation}
    given as well take precedence.}
  \item{from}{\code{NULL}, or the angles (read as \code{q}) where the
    arc of \code{pvm} and \code{qvm} starts; \code{NULL} is
    \code{mu - pi}, the antimode.}
  \item{kappa}{vector of concentrations, \code{kappa >= 0}.}
  \item{log, log.p}{logical; if \code{TRUE}, probabilities and densities
    \eqn{p} are given as \eqn{\log(p)}.}
  \item{lower.tail}{logical; if \code{TRUE} (default), probabilities are
    \eqn{P[\mathrm{from} < Y \le q]}{P[from < Y <= q]}, otherwise their
    complements.}
}
\details{
  \code{\link{vm_density}}, the likelihood kernel, takes \eqn{\log(2\pi)}{log(2
  pi)} rounded to 1.837877 (6.6e-8 below it), so that its log-density is
  6.6e-8 above \code{dvm(log = TRUE)}; \code{dvm} uses the exact constant.

  \subsection{Angles}{
  Angles are taken as users hold them, by one rule (that of
  \code{\link{vm_fit}}): a \code{circular} object carries its units
  (radians, degrees or hours), zero direction and sense of rotation; plain
  numbers are radians counter-clockwise from the zero unless \code{units},
  \code{zero} and \code{rotation} say otherwise. Angles are measured from
  the frame's zero in the frame's sense of rotation, so that \code{pvm}
  gives \eqn{F} in that sense (clockwise for compass bearings) and
  \code{qvm} its inverse; \pkg{circular}'s \code{pvonmises} and
  \code{qvonmises} measure the probability counter-clockwise whatever the
  rotation, so in a clockwise frame \code{qvm(p, ...)} is
  \code{qvonmises(1 - p, ...)}.

  \code{qvm} and \code{rvm} return angles in the units and frame of
  \code{mu} (or of \code{units}, \code{zero}, \code{rotation}), as a
  \code{circular} object with \code{mu}'s attributes where \code{mu} is
  one. Draws of \code{rvm} in degrees and hours are reduced to
  \eqn{[0, 360)} and \eqn{[0, 24)}, as such data are read; in radians
  they lie in \eqn{(\mu - \pi, \mu + \pi]}{(mu - pi, mu + pi]}.
  Quantiles stay on their arc (below), so that they increase with
  \code{p}; reduce them with \code{\%\%} if need be. \code{dvm} gives the density \emph{per radian} whatever the units,
  as \pkg{circular}'s \code{dvonmises} does (divide by 180/pi for a
  density per degree, by 12/pi per hour), and \code{pvm} plain
  probabilities.
  }

  The von Mises distribution has density
  \deqn{f(y) = \frac{\exp(\kappa \cos(y - \mu))}{2 \pi I_0(\kappa)}}{
    f(y) = exp(kappa cos(y - mu)) / (2 pi I_0(kappa))}
  on any interval of length \eqn{2\pi}, where \eqn{I_0} is the modified
  Bessel function of the first kind of order 0. \code{kappa = 0} gives the
  uniform distribution, density \eqn{1/(2\pi)}; as \code{kappa} grows, the
  distribution approaches the normal with mean \code{mu} and variance
  \code{1/kappa}.

  \code{pvm} gives the probability of an arc, \eqn{P(\mathrm{from} < Y
  \le q)}{P(from < Y <= q)}, with \code{q} taken modulo one turn into
  \eqn{(\mathrm{from}, \mathrm{from} + 2\pi]}{(from, from + 2 pi]}, as
  \pkg{circular}'s \code{pvonmises} does with its \code{from}: always a
  probability in \eqn{[0, 1]}, whatever the turn in which the angles are
  stored (\eqn{[0, 2\pi)}{[0, 2 pi)}, compass bearings in
  \eqn{[0, 360)}, clock times in \eqn{[0, 24)}). By default \code{from}
  is the antimode \code{mu - pi}, so that \eqn{F(\mu) = 1/2}{F(mu) =
  1/2} and the two tails are those of \code{mu}; there both tails keep
  their relative accuracy (below). With another \code{from} the
  probability is a difference of two such probabilities, taken between
  the tails on the side of \code{mu} where both ends lie, so that its
  accuracy is that of the larger term (absolute, not relative, for a
  short arc). Earlier versions of this package extended
  \eqn{F} periodically, \eqn{F(q + 2\pi) = F(q) + 1}{F(q + 2 pi) = F(q) +
  1}, and so returned values above 1 for angles beyond \eqn{\mu +
  \pi}{mu + pi}; it no longer does.

  \code{pvm} is not a goodness-of-fit tool: the circle has no origin, and
  the Kolmogorov-Smirnov test on \code{pvm} values depends on where the
  circle is cut. Use a circular test instead (Watson's \eqn{U^2}{U^2} or
  Kuiper's, as in \code{vm_gof()} of this package where present, or
  \pkg{circular}'s \code{watson.test}).
  \code{qvm} inverts \code{pvm} on the arc \eqn{[\mathrm{from},
  \mathrm{from} + 2\pi]}{[from, from + 2 pi]} (by default \eqn{[\mu - \pi,
  \mu + \pi]}{[mu - pi, mu + pi]}): \code{p = 0} and \code{p = 1} give
  the two ends.

  Arguments are recycled against each other as in \code{\link{dnorm}}, and
  the result has the attributes (such as names and dimensions) of the
  longest argument (the first of them on ties). A negative or \code{NaN}
  concentration, a \code{NaN} or infinite location, or (for \code{qvm}) a
  probability outside \eqn{[0, 1]} gives \code{NaN} with a warning;
  \code{NA} values propagate. \code{kappa = Inf} is the point mass at
  \code{mu}.
}
\section{Methods and accuracy}{
  All four functions take every finite \code{kappa} up to the largest
  double (\code{.Machine$double.xmax}) and every finite angle. Beyond a
  few turns the angle is reduced from the exact difference \code{x - mu},
  through \code{sin} and \code{cos} of each beyond \eqn{2^{30}}{2^30} (whose
  argument reduction is exact in current system libraries).
  Accuracy figures below are measured against 50-digit values (mpmath;
  \file{tools/make_vm_cdf_reference.py} and
  \file{tools/make_vm_extreme_reference.py} write the tables the tests
  use).

  \code{dvm} evaluates the half-angle form \eqn{\log f(y) = -2\kappa
  \sin^2((y - \mu)/2) - \log(2\pi e^{-\kappa} I_0(\kappa))}{log f(y) = -2
  kappa sin^2((y - mu)/2) - log(2 pi exp(-kappa) I_0(kappa))}, which never
  overflows and keeps its relative accuracy next to the mode at any
  concentration. The normalising constant is formed in double-double
  arithmetic (\eqn{\log(e^{-\kappa} I_0(\kappa))}{log(exp(-kappa)
  I_0(kappa))} from R's \code{besselI} below \code{kappa = 25} and Hankel's
  expansion above), and where the two terms cancel (large \code{kappa},
  \eqn{\log f}{log f} near 0) so is the exponent, from the exact
  difference \code{x - mu}. Over 756 cases (\code{kappa} from 0 to the
  largest double, angles to \code{1e308}) the error of \eqn{\log f}{log f}
  is below \eqn{3.3 \times 10^{-16} (1 + |\log f|)}{3.3e-16 (1 + |log
  f|)}, and below \eqn{1.2 \times 10^{-16}}{1.2e-16} in absolute terms
  where \eqn{|\log f| < 1}{|log f| < 1}.

  \code{pvm} computes the smaller tail \eqn{T(t) = \int_t^\pi f}{T(t) =
  int_t^pi f} (\eqn{t = |q - \mu|}{t = |q - mu|} reduced to
  \eqn{[0, \pi]}{[0, pi]}) directly, so that both tails keep their relative
  accuracy, and the other one as \eqn{1 - T}. For \code{kappa <= 2} the
  density is integrated from the antimode; for larger \code{kappa} the
  substitution \eqn{z = \kappa (\cos t - \cos y)}{z = kappa (cos t - cos
  y)} gives \eqn{T = e^{-a} J / (2\pi e^{-\kappa} I_0(\kappa))}{T = exp(-a)
  J / (2 pi exp(-kappa) I_0(kappa))} with \eqn{a = 2\kappa \sin^2(t/2)}{a =
  2 kappa sin^2(t/2)} and \eqn{J = \int_0^Z e^{-z} ((a + z)(Z - z))^{-1/2}
  dz}{J = int_0^Z exp(-z) ((a + z)(Z - z))^(-1/2) dz}, \eqn{Z = 2\kappa -
  a}{Z = 2 kappa - a}, an integrand of unit scale at every concentration,
  whose two endpoint singularities are removed by changes of variable; each
  piece is a 30-point Gauss-Legendre rule. Near the mode (\eqn{a \le
  1/2}{a <= 1/2}) the central mass \eqn{\int_0^t f}{int_0^t f} is
  integrated instead. The factor \eqn{e^{-a}}{exp(-a)} is applied with
  \eqn{a} in double-double arithmetic. For 2000 or more values at one
  \code{kappa}, \code{pvm} and \code{qvm} first tabulate \eqn{T(t) e^{a} /
  (\pi - t)}{T(t) exp(a) / (pi - t)}, an entire function of \eqn{t}, by
  polynomials of degree 8 on cells of width \eqn{0.1 \min(1,
  \kappa^{-1/2})}{0.1 min(1, kappa^(-1/2))} (from the integrals above at 9
  points per cell; \eqn{e^{-a}}{exp(-a)} taken relative to each cell's
  centre), up to where \eqn{T} falls below the smallest double; beyond it
  \code{pvm} gives 0 (its log from the integrals). Over 1148 cases
  (\code{kappa} from 0 to \code{1e12}) and 93 more up to the
  largest double, by both routes, the relative error of the smaller tail
  is below \eqn{2 \times 10^{-15}}{2e-15} down to the smallest double, that
  of its log with \code{log.p = TRUE} below \eqn{10^{-15}}{1e-15} far
  beyond it, and the absolute error of the larger tail below \eqn{5 \times
  10^{-16}}{5e-16}. Unlike the Fourier series of Hill (1977), which has an
  absolute error, or the normal approximations used beyond moderate
  \code{kappa}, this keeps the far tails.

  \code{qvm} solves \eqn{T(t) = p}{T(t) = p} in the smaller tail by
  Newton's method, on \eqn{\log T}{log T} started from the normal
  approximation \eqn{T \approx \mathrm{erfc}(\sqrt a)/2}{T = erfc(sqrt(a))
  / 2} and safeguarded by bisection, or (for many probabilities at one
  \code{kappa}) on the table above, started from a cubic interpolant of
  its inverse, to the last bits of \code{q}: \code{pvm(qvm(p))} is within
  \eqn{2 \times 10^{-14} p}{2e-14 p} plus four ulps of \code{q} times the
  density.

  \code{rvm} uses, for fewer than 2000 draws or a concentration per draw,
  the rejection sampler of Best and Fisher (1979), whose envelope is a
  wrapped Cauchy density, with the proposal taken in its half-angle form
  \eqn{\tan(\theta/2) = \frac{1 - \rho}{1 + \rho} \tan(\pi U)}{tan(theta/2)
  = (1 - rho)/(1 + rho) tan(pi U)} instead of \eqn{\arccos}{acos} of a
  value next to 1, so that the draws do not collapse onto a lattice at
  large \code{kappa}. For 2000 or more draws at one \code{kappa} the
  envelope is piecewise constant on about 1030 cells of equal envelope
  mass, with a squeeze that accepts most candidates without evaluating the
  density (acceptance near 0.99). Both are exact rejection samplers, with
  constants formed without overflow up to the largest double. The
  rejection rounds are vectorised, and the stream of uniforms is R's, so
  that \code{\link{set.seed}} makes draws reproducible.
}
\value{
  \code{dvm} gives the density, \code{pvm} the distribution function,
  \code{qvm} the quantile function and \code{rvm} random angles. The length
  of the result is that of the longest argument (\code{n} for \code{rvm}).
}
\references{
  Best, D. J. and Fisher, N. I. (1979). Efficient simulation of the von
  Mises distribution. \emph{Applied Statistics}, \bold{28}, 152--157.

  Hill, G. W. (1977). Algorithm 518: Incomplete Bessel function
  \eqn{I_0}: the von Mises distribution. \emph{ACM Transactions on
  Mathematical Software}, \bold{3}, 279--284.

  Mardia, K. V. and Jupp, P. E. (2000). \emph{Directional Statistics}.
  Wiley, Chichester.
}
\seealso{
  \code{\link{vm_fit}} for maximum-likelihood estimation of \code{mu} and
  \code{kappa}.
}
\examples{
## Wind directions, say, concentrated around north-east
set.seed(1)
theta <- rvm(200, mu = pi / 4, kappa = 3)
hist(theta, breaks = 30, freq = FALSE, main = "von Mises, kappa = 3")
curve(dvm(x, mu = pi / 4, kappa = 3), add = TRUE, from = -3 * pi / 4,
      to = 5 * pi / 4)

## Both tails keep their accuracy far out
pvm(-3, mu = 0, kappa = 50)
pvm(3, mu = 0, kappa = 50, lower.tail = FALSE)
pvm(-1, mu = 0, kappa = 1e6, log.p = TRUE)

## A central 95\% interval, and back
q <- qvm(c(0.025, 0.975), mu = 1, kappa = 10)
q
pvm(q, mu = 1, kappa = 10)

## Angles in degrees, and circular objects with their frame
dvm(85, mu = 0, kappa = 1, units = "degrees")  # per radian
qvm(c(0.25, 0.75), mu = 90, kappa = 2, units = "degrees")
if (requireNamespace("circular", quietly = TRUE)) {
  bearing <- circular::circular(c(350, 10, 20), units = "degrees",
                                template = "geographics")
  pvm(bearing, mu = 0, kappa = 2)      # clockwise from north
  rvm(3, mu = bearing[1], kappa = 5)   # bearings again
}

## Angles in any turn give probabilities of an arc
pvm(c(6, 18, 30), mu = 12, kappa = 2, units = "hours")   # 30 h is 6 h
pvm(6, mu = 12, kappa = 2, from = 0, units = "hours")   # P(0 < Y <= 6)
qvm(0.5, mu = 350, kappa = 2, from = 0, units = "degrees")

## Goodness of fit: Watson's U^2 on the circle, with the parameters
## estimated (a linear-scale test such as ks.test() depends on where the
## circle is cut, and is wrong once the parameters are estimated)
vm_gof(theta)

## The density keeps the attributes of its argument
dvm(c(north = 0, east = -pi / 2, south = pi), kappa = 2)
}
\keyword{distribution}
