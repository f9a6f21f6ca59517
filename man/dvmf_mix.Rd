\name{dvmf_mix}
\alias{dvmf_mix}
\alias{rvmf_mix}
\title{The Mixture of von Mises-Fisher Distributions}
\description{
  Density and random draws of a finite mixture of von Mises-Fisher
  distributions on the unit sphere in \eqn{R^p}{R^p}.
}
\usage{
dvmf_mix(x, mu, kappa, pi = NULL, log = FALSE)
rvmf_mix(n, mu, kappa, pi = NULL)
}
\arguments{
  \item{x}{a matrix of unit vectors, one per row (a vector is one
    direction).}
  \item{n}{number of draws (or a vector, whose length is used).}
  \item{mu}{a \eqn{p \times K}{p x K} matrix whose columns are the unit
    mean directions of the \eqn{K} components.}
  \item{kappa}{their concentrations, recycled to length \eqn{K}.}
  \item{pi}{their weights, non-negative and rescaled to sum 1; by default
    equal.}
  \item{log}{if \code{TRUE}, the log-density.}
}
\details{
  \code{dvmf_mix()} adds the component densities of \code{\link{dvmf}}
  (with respect to the surface measure) as log-sum-exp of their
  logarithms, which stays finite at any \eqn{p} and \eqn{\kappa}{kappa}.
  \code{rvmf_mix()} draws the components with probabilities \code{pi} and
  the directions from them by \code{\link{rvmf}}.
}
\value{
  \code{dvmf_mix()}: a numeric vector. \code{rvmf_mix()}: an
  \eqn{n \times p}{n x p} matrix of unit rows, with the drawn components
  in the attribute \code{"component"}.
}
\seealso{\code{\link{vmf_mix}}, \code{\link{dvmf}}}
\examples{
M <- cbind(c(1, 0, 0), c(0, 1, 0))
x <- rvmf_mix(4, mu = M, kappa = c(5, 50), pi = c(0.5, 0.5))
dvmf_mix(x, M, c(5, 50), log = TRUE)
# Where the Bessel function in double precision overflows:
p <- 1000
M <- matrix(0, p, 2)
M[1, 1] <- M[2, 2] <- 1
dvmf_mix(rvmf_mix(2, M, 1e6), M, 1e6, log = TRUE)
}
\keyword{distribution}
