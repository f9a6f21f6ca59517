\name{dvmf}
\alias{dvmf}
\alias{rvmf}
\title{The von Mises-Fisher Distribution}
\description{
  Density and random generation for the von Mises-Fisher distribution on
  the unit sphere in \eqn{R^p}{R^p} with mean direction \code{mu} and
  concentration \code{kappa}.
}
\usage{
dvmf(x, mu, kappa, log = FALSE)
rvmf(n, mu, kappa)
}
\arguments{
  \item{x}{numeric matrix whose rows are unit vectors in \eqn{R^p}{R^p}, with
    \eqn{p} = \code{length(mu)} columns; a vector is taken as one
    observation. Rows whose length differs from 1 by more than a relative
    \eqn{10^{-8}}{1e-8} are an error; rows holding \code{NA} give
    \code{NA}.}
  \item{mu}{the mean direction: a unit vector of length \eqn{p \ge 2}{p >= 2}
    (to a relative \eqn{10^{-8}}{1e-8}).}
  \item{kappa}{the concentration, a single number
    \eqn{\kappa \ge 0}{kappa >= 0}; \code{Inf} gives the limiting point mass
    at \code{mu}.}
  \item{log}{logical; if \code{TRUE}, the log-density is returned.}
  \item{n}{number of observations. If \code{length(n) > 1}, the length is
    taken to be the number required.}
}
\details{
  The density with respect to the surface measure of the sphere is
  \deqn{f(x) = C_p(\kappa) \exp(\kappa \mu^T x), \qquad
    \log C_p(\kappa) = (p/2 - 1)\log\kappa - (p/2)\log(2\pi) -
    \log I_{p/2-1}(\kappa),}{f(x) = C_p(kappa) exp(kappa mu'x),
    log C_p(kappa) = (p/2 - 1) log(kappa) - (p/2) log(2 pi) -
    log(I_{p/2-1}(kappa)),}
  with \eqn{I_\nu}{I_nu} the modified Bessel function of the first kind.
  \eqn{\kappa = 0}{kappa = 0} gives the uniform density, one over the area
  \eqn{2\pi^{p/2}/\Gamma(p/2)}{2 pi^(p/2) / Gamma(p/2)} of the sphere;
  \eqn{p = 2} is the von Mises distribution of the angle of \code{x}, and
  \eqn{p = 3} has \eqn{C_3(\kappa) = \kappa / (4\pi\sinh\kappa)}{C_3(kappa)
  = kappa / (4 pi sinh(kappa))}.

  The log-density is evaluated as
  \eqn{(\kappa + \log C_p(\kappa)) - \kappa |x - \mu|^2 / 2}{(kappa + log
  C_p(kappa)) - kappa |x - mu|^2 / 2}, with the rows of \code{x} and
  \code{mu} rescaled to length 1. Both parts are free of cancellation: the
  half squared chord equals \eqn{1 - \mu^T x}{1 - mu'x} but keeps its
  relative accuracy near the mode, and the log-density at the mode,
  \eqn{\kappa + \log C_p(\kappa)}{kappa + log C_p(kappa)}, is computed from
  the exponentially scaled Bessel function, so that no term of the order of
  \eqn{\kappa}{kappa} is formed. The log normalising constant is accurate
  to about \eqn{10^{-14}}{1e-14} relative for \eqn{p} from 2 to
  \eqn{10^6}{1e6} and \eqn{\kappa}{kappa} from 0 to
  \eqn{10^{300}}{1e300}.

  \code{rvmf} draws the component \eqn{w = \mu^T x}{w = mu'x} along the mean
  direction and adds a direction \eqn{v} drawn uniformly from the unit
  sphere of the tangent space of \eqn{\mu}{mu}:
  \eqn{x = w\mu + \sqrt{1 - w^2}\, v}{x = w mu + sqrt(1 - w^2) v}. The
  component is sampled as \eqn{t = 1 - w}, whose density is proportional to
  \eqn{e^{-\kappa t} (t(2 - t))^{(p-3)/2}}{exp(-kappa t) (t (2 - t))^((p -
  3)/2)} on \eqn{[0, 2]}, so that it keeps its relative accuracy when it is
  of the order of \eqn{1/\kappa}{1/kappa}; \eqn{\sqrt{1 - w^2}}{sqrt(1 -
  w^2)} is computed as \eqn{\sqrt{t(2 - t)}}{sqrt(t (2 - t))}. For
  \eqn{p = 3} the inverse of the distribution function,
  \eqn{t = -\log(1 + u(e^{-2\kappa} - 1))/\kappa}{t = -log(1 + u (exp(-2
  kappa) - 1)) / kappa} with \eqn{u} uniform, is used (through
  \code{log1p} and \code{expm1}); otherwise the rejection method of Wood
  (1994), with its proposal and acceptance ratio rewritten in \eqn{t} and a
  Beta variate built from two Gamma variates, which needs fewer than two
  proposals per draw for all \eqn{p} and \eqn{\kappa}{kappa}. The tangent
  direction is a normalised Gaussian vector in \eqn{R^{p-1}}{R^(p-1)}
  mapped onto the tangent space by the Householder reflection that takes
  the first coordinate axis to \eqn{\pm\mu}{+/- mu}. The draws are exact
  for every \eqn{p \ge 2}{p >= 2} and \eqn{\kappa}{kappa} from 0 to
  \eqn{10^{300}}{1e300}, and never \code{NaN}.
}
\value{
  \code{dvmf} gives a vector of (log-)densities, one per row of \code{x},
  named by the row names of \code{x}; \code{rvmf} gives an
  \code{n} \eqn{\times}{x} \eqn{p} matrix whose rows are the draws. A
  negative \code{kappa} gives \code{NaN} with a warning.
}
\references{
  Mardia, K. V. and Jupp, P. E. (2000). \emph{Directional Statistics}.
  Wiley, Chichester.

  Wood, A. T. A. (1994). Simulation of the von Mises Fisher distribution.
  \emph{Communications in Statistics - Simulation and Computation},
  \bold{23}, 157--164.
}
\seealso{
  \code{\link{vmf_fit}} for maximum-likelihood estimation;
  \code{\link{bessel_ratio}} for the mean resultant length
  \eqn{A_p(\kappa)}{A_p(kappa)}.
}
\examples{
mu <- c(0, 0, 1)
x <- rvmf(5, mu, kappa = 10)
rowSums(x^2)                       # unit vectors
dvmf(x, mu, 10)
10 / (4 * pi * sinh(10)) * exp(10 * x \%*\% mu)   # the closed form at p = 3

## the component along mu has mean A_p(kappa)
y <- rvmf(1e4, rep(1, 50) / sqrt(50), kappa = 30)
c(mean(y \%*\% rep(1, 50)) / sqrt(50), bessel_ratio(30, p = 50))

## far beyond the range of the host's Bessel functions
dvmf(mu, mu, kappa = 1e12, log = TRUE)
}
\keyword{distribution}
