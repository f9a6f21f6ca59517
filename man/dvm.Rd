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
dvm(x, mu = 0, kappa = 1, log = FALSE)
pvm(q, mu = 0, kappa = 1, lower.tail = TRUE, log.p = FALSE)
qvm(p, mu = 0, kappa = 1, lower.tail = TRUE, log.p = FALSE)
rvm(n, mu = 0, kappa = 1)
}
\arguments{
  \item{x, q}{vector of angles, in radians.}
  \item{p}{vector of probabilities.}
  \item{n}{number of observations. If \code{length(n) > 1}, the length is
    taken to be the number required.}
  \item{mu}{vector of locations (mean directions), in radians.}
  \item{kappa}{vector of concentrations, \code{kappa >= 0}.}
  \item{log, log.p}{logical; if \code{TRUE}, probabilities and densities
    \eqn{p} are given as \eqn{\log(p)}.}
  \item{lower.tail}{logical; if \code{TRUE} (default), probabilities are
    \eqn{P[\mu - \pi < Y \le q]}{P[mu - pi < Y <= q]}, otherwise their
    complements.}
}
\details{
  The von Mises distribution has density
  \deqn{f(y) = \frac{\exp(\kappa \cos(y - \mu))}{2 \pi I_0(\kappa)}}{
    f(y) = exp(kappa cos(y - mu)) / (2 pi I_0(kappa))}
  on any interval of length \eqn{2\pi}, where \eqn{I_0} is the modified
  Bessel function of the first kind of order 0. \code{kappa = 0} gives the
  uniform distribution, density \eqn{1/(2\pi)}; as \code{kappa} grows, the
  distribution approaches the normal with mean \code{mu} and variance
  \code{1/kappa}.

  The distribution function is \eqn{F(q) = P(\mu - \pi < Y \le q)}{F(q) =
  P(mu - pi < Y <= q)} on \eqn{[\mu - \pi, \mu + \pi]}{[mu - pi, mu + pi]},
  so that \eqn{F(\mu) = 1/2}{F(mu) = 1/2}, extended to the whole line by
  \eqn{F(q + 2\pi) = F(q) + 1}: it is continuous and increasing, and
  \code{pvm} can return values outside \eqn{[0, 1]} for \code{q} outside
  that interval (with \code{log.p = TRUE}, \code{NaN} for a negative value).
  \code{qvm} inverts \code{pvm} on \eqn{[\mu - \pi, \mu + \pi]}{[mu - pi, mu
  + pi]}: \code{p = 0} and \code{p = 1} give the two ends. \code{rvm} draws
  values in \eqn{(\mu - \pi, \mu + \pi]}{(mu - pi, mu + pi]}.

  Arguments are recycled against each other as in \code{\link{dnorm}}, and
  the result has the attributes (such as names and dimensions) of the
  longest argument (the first of them on ties). A negative or \code{NaN}
  concentration, a \code{NaN} or infinite location, or (for \code{qvm}) a
  probability outside \eqn{[0, 1]} gives \code{NaN} with a warning;
  \code{NA} values propagate. \code{kappa = Inf} is the point mass at
  \code{mu}.
}
\section{Methods and accuracy}{
  \code{dvm} evaluates the half-angle form \eqn{\log f(y) = -2\kappa
  \sin^2((y - \mu)/2) - \log(2\pi e^{-\kappa} I_0(\kappa))}{log f(y) = -2
  kappa sin^2((y - mu)/2) - log(2 pi exp(-kappa) I_0(kappa))}, which never
  overflows and keeps its relative accuracy next to the mode at any
  concentration, with the exponentially scaled Bessel function; where the
  two terms cancel (large \code{kappa}) the exponent is formed in
  double-double arithmetic from the exact difference \code{x - mu}. The
  relative error is about \eqn{10^{-16} (1 + |\log f|)}{1e-16 (1 + |log f|)}
  for \code{kappa} up to \code{1e300}.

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
  1/2}{a <= 1/2}) the central mass \eqn{\int_0^t f} is integrated instead.
  The factor \eqn{e^{-a}}{exp(-a)} is applied with \eqn{a} in double-double
  arithmetic, so that the relative error of the smaller tail stays near
  \eqn{10^{-15}}{1e-15} down to the smallest double, and that of its log
  with \code{log.p = TRUE} far beyond it, for \code{kappa} up to
  \code{1e12}. Unlike the Fourier series of Hill (1977), which has an
  absolute error, or the normal approximations used beyond moderate
  \code{kappa}, this keeps the far tails.

  \code{qvm} solves \eqn{T(t) = p}{T(t) = p} in the smaller tail by
  Newton's method on \eqn{\log T}{log T}, started from the normal
  approximation \eqn{T \approx \mathrm{erfc}(\sqrt a)/2}{T = erfc(sqrt(a))
  / 2} and safeguarded by bisection, to the last bits of \code{q}.

  \code{rvm} uses the rejection sampler of Best and Fisher (1979), whose
  envelope is a wrapped Cauchy density, with the proposal taken in its
  half-angle form \eqn{\tan(\theta/2) = \frac{1 - \rho}{1 + \rho}
  \tan(\pi(U - 1/2))}{tan(theta/2) = (1 - rho)/(1 + rho) tan(pi (U -
  1/2))} instead of \eqn{\arccos}{acos} of a value next to 1, so that the
  draws do not collapse onto a lattice at large \code{kappa}; the
  constants are formed without cancellation for \code{kappa} from 0 to
  \code{1e300}. The rejection rounds are vectorised, and the stream of
  uniforms is R's, so that \code{\link{set.seed}} makes draws
  reproducible.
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

## Goodness of fit: Watson's U^2 on the circle, with the parameters
## estimated (a linear-scale test such as ks.test() depends on where the
## circle is cut, and is wrong once the parameters are estimated)
vm_gof(theta)

## The density keeps the attributes of its argument
dvm(c(north = 0, east = -pi / 2, south = pi), kappa = 2)
}
\keyword{distribution}
