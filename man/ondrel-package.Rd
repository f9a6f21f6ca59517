\name{ondrel-package}
\alias{ondrel-package}
\alias{ondrel}
\docType{package}
\title{Von Mises Maximum Likelihood on an Exact Numerical Core}
\description{
  Maximum-likelihood work with the von Mises distribution on the circle and
  the von Mises-Fisher distribution in \eqn{p} dimensions: distribution
  functions, fits with their intervals, and regression of the mean
  direction and the concentration on covariates, on a compiled core that is
  accurate to the last digits over the whole range of \eqn{\kappa}{kappa}
  and \eqn{p}.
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
      \eqn{A_p(\kappa) = \rho}{A_p(kappa) = rho} for any \eqn{p}:
      \code{\link{kappa_mle}};
    \item the von Mises density, log-density and score of a sample under the
      link parametrisation \eqn{\mu = 2\arctan(par_1)}{mu = 2 atan(par[1])},
      \eqn{\kappa = \exp(par_2)}{kappa = exp(par[2])}, evaluated in parallel
      with OpenMP: \code{\link{vm_density}}, \code{\link{vm_score}};
    \item the density, distribution function, quantiles and random draws
      of the von Mises distribution: \code{\link{dvm}}, \code{\link{pvm}},
      \code{\link{qvm}}, \code{\link{rvm}};
    \item a complete maximum-likelihood fit with the usual methods, also
      from sufficient statistics: \code{\link{vm_fit}},
      \code{\link{vm_stats}};
    \item regression of the mean direction and the concentration on
      covariates: \code{\link{vm_reg}};
    \item the von Mises-Fisher distribution in \eqn{p} dimensions:
      \code{\link{dvmf}}, \code{\link{rvmf}}, \code{\link{vmf_fit}}.
  }
  The compiled scalar kernels (\code{_A_PCF}, \code{_Aprime_PCF},
  \code{_mycfP}, \code{_Ginv}, \code{_Rinv_lower_Amos_bound},
  \code{_Rinv_upper_Amos_bound}) can be called from other packages' native
  code: with \code{LinkingTo: ondrel} and \code{Imports: ondrel}, the
  installed header \file{ondrel.h} gives each under its own name, fetched
  by its exported name through \code{R_FindSymbol()}. The vignette
  \code{vignette("ondrel", package = "ondrel")} shows the package at work.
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
