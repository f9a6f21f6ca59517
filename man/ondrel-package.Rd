\name{ondrel-package}
\alias{ondrel-package}
\alias{ondrel}
\docType{package}
\title{Numerical Core for von Mises Maximum Likelihood}
\description{
  Fast and accurate numerics for maximum-likelihood work with the von Mises
  distribution on the circle, and, for the Bessel-function ratio, with its
  \eqn{p}-dimensional generalisation.
}
\details{
  The package provides
  \itemize{
    \item the Bessel-function ratio
      \eqn{A_p(\kappa) = I_{p/2}(\kappa) / I_{p/2-1}(\kappa)}{A_p(kappa) =
      I_{p/2}(kappa) / I_{p/2-1}(kappa)} and its derivative:
      \code{\link{bessel_ratio}}, \code{\link{bessel_ratio_deriv}};
    \item Amos-type bounds on the inverse of that ratio and the closed-form
      inverse they rest on: \code{\link{kappa_bounds}}, \code{\link{kappa_ginv}};
    \item the maximum-likelihood concentration solving
      \eqn{A_2(\kappa) = \rho}{A_2(kappa) = rho} by a Newton-Fourier
      iteration: \code{\link{kappa_mle}};
    \item the von Mises density, log-density and score of a sample under the
      link parametrisation \eqn{\mu = 2\arctan(par_1)}{mu = 2 atan(par[1])},
      \eqn{\kappa = \exp(par_2)}{kappa = exp(par[2])}, evaluated in parallel
      with OpenMP: \code{\link{vm_density}}, \code{\link{vm_score}};
    \item a complete maximum-likelihood fit with the usual methods:
      \code{\link{vm_fit}}.
  }
  The compiled scalar kernels (\code{_A_PCF}, \code{_Aprime_PCF},
  \code{_mycfP}, \code{_Ginv}, \code{_Rinv_lower_Amos_bound},
  \code{_Rinv_upper_Amos_bound}) are exported from the package's shared
  library for use by other packages' native code; their C declarations are
  in the file \file{src/ondrel_api.h} of the source package.
}
\references{
  Amos, D. E. (1974). Computation of modified Bessel functions and their
  ratios. \emph{Mathematics of Computation}, \bold{28}, 239--251.

  Mardia, K. V. and Jupp, P. E. (2000). \emph{Directional Statistics}.
  Wiley, Chichester.
}
\seealso{
  \code{\link{vm_fit}} for the fit of a sample of angles.
}
\examples{
bessel_ratio(c(0.5, 5, 500))
kappa_mle(c(0.3, 0.9, 0.999))
}
\keyword{package}
