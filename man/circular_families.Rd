\name{circular_families}
\alias{circular_families}
\alias{dwcauchy}
\alias{pwcauchy}
\alias{qwcauchy}
\alias{rwcauchy}
\alias{dwnorm}
\alias{pwnorm}
\alias{qwnorm}
\alias{rwnorm}
\alias{dcardioid}
\alias{pcardioid}
\alias{qcardioid}
\alias{rcardioid}
\alias{djp}
\alias{pjp}
\alias{qjp}
\alias{rjp}
\title{The Wrapped Cauchy, Wrapped Normal, Cardioid and Jones-Pewsey
  Distributions}
\description{
  Density, distribution function, quantile function and random generation
  for four symmetric circular families beside the von Mises
  (\code{\link{dvm}}): the wrapped Cauchy, the wrapped normal, the
  cardioid, and the Jones-Pewsey family, which holds the von Mises,
  cardioid and wrapped Cauchy distributions as special cases.
}
\usage{
dwcauchy(x, mu = 0, rho, log = FALSE, units = NULL, zero = NULL,
         rotation = NULL, template = NULL)
pwcauchy(q, mu = 0, rho, lower.tail = TRUE, log.p = FALSE, from = NULL,
         units = NULL, zero = NULL, rotation = NULL, template = NULL)
qwcauchy(p, mu = 0, rho, lower.tail = TRUE, log.p = FALSE, from = NULL,
         units = NULL, zero = NULL, rotation = NULL, template = NULL)
rwcauchy(n, mu = 0, rho, units = NULL, zero = NULL, rotation = NULL,
         template = NULL)

dwnorm(x, mu = 0, rho, log = FALSE, units = NULL, zero = NULL,
       rotation = NULL, template = NULL)
pwnorm(q, mu = 0, rho, lower.tail = TRUE, log.p = FALSE, from = NULL,
       units = NULL, zero = NULL, rotation = NULL, template = NULL)
qwnorm(p, mu = 0, rho, lower.tail = TRUE, log.p = FALSE, from = NULL,
       units = NULL, zero = NULL, rotation = NULL, template = NULL)
rwnorm(n, mu = 0, rho, units = NULL, zero = NULL, rotation = NULL,
       template = NULL)

dcardioid(x, mu = 0, rho, log = FALSE, units = NULL, zero = NULL,
          rotation = NULL, template = NULL)
pcardioid(q, mu = 0, rho, lower.tail = TRUE, log.p = FALSE, from = NULL,
          units = NULL, zero = NULL, rotation = NULL, template = NULL)
qcardioid(p, mu = 0, rho, lower.tail = TRUE, log.p = FALSE, from = NULL,
          units = NULL, zero = NULL, rotation = NULL, template = NULL)
rcardioid(n, mu = 0, rho, units = NULL, zero = NULL, rotation = NULL,
          template = NULL)

djp(x, mu = 0, kappa = 1, psi = 0, log = FALSE, units = NULL, zero = NULL,
    rotation = NULL, template = NULL)
pjp(q, mu = 0, kappa = 1, psi = 0, lower.tail = TRUE,
    log.p = FALSE, from = NULL, units = NULL, zero = NULL, rotation = NULL,
    template = NULL)
qjp(p, mu = 0, kappa = 1, psi = 0, lower.tail = TRUE,
    log.p = FALSE, from = NULL, units = NULL, zero = NULL, rotation = NULL,
    template = NULL)
rjp(n, mu = 0, kappa = 1, psi = 0, units = NULL, zero = NULL,
    rotation = NULL, template = NULL)
}
\arguments{
  \item{x, q}{vector of angles: plain numbers (in radians unless
    \code{units} or \code{template} say otherwise) or a \code{circular}
    object of package \pkg{circular}, whose frame is used.}
  \item{p}{vector of probabilities.}
  \item{n}{number of observations. If \code{length(n) > 1}, the length is
    taken to be the number required.}
  \item{mu}{vector of locations, angles read in the same frame as
    \code{x} or \code{q}.}
  \item{rho}{vector of concentration parameters: for the wrapped Cauchy
    \eqn{0 \le \rho < 1}{0 <= rho < 1}, for the wrapped normal
    \eqn{0 < \rho < 1}{0 < rho < 1} with \eqn{\rho = \exp(-\sigma^2 / 2)}{rho
    = exp(-sigma^2 / 2)} (as \pkg{circular} parametrises it), for the
    cardioid \eqn{|\rho| \le 1/2}{|rho| <= 1/2}. In each family
    \eqn{\rho}{rho} is the mean resultant length \eqn{E \cos(Y - \mu)}{E
    cos(Y - mu)}.}
  \item{kappa, psi}{vectors of the Jones-Pewsey concentration
    \eqn{\kappa \ge 0}{kappa >= 0} (finite) and shape \eqn{\psi}{psi}
    (any finite number), with \eqn{\kappa\psi \ge -350}{kappa psi >= -350}:
    beyond, the peak is narrower than 1e-150 (the density at the mode
    beyond about 1e150) and the functions give \code{NaN} with a
    warning.}
  \item{from}{\code{NULL} (the default, \code{mu - pi}), or the angle
    where the arc of the distribution function starts.}
  \item{log, log.p}{logical; if \code{TRUE}, densities and probabilities
    \eqn{p} are given as \eqn{\log(p)}.}
  \item{lower.tail}{logical; if \code{TRUE} (default), probabilities are
    \eqn{P[from < Y \le q]}{P[from < Y <= q]}, otherwise their
    complements.}
  \item{units, zero, rotation, template}{the frame of plain angles, as in
    \code{\link{vm_fit}}: units \code{"radians"} (default),
    \code{"degrees"} or \code{"hours"}; the zero direction in radians
    counter-clockwise from east; \code{"counter"} or \code{"clock"}; or a
    template (\code{"geographics"}, \code{"clock24"}, \code{"clock12"}).}
}
\details{
  The densities, on any interval of length \eqn{2\pi}{2 pi}, with
  \eqn{d = y - \mu}{d = y - mu}:
  \describe{
    \item{wrapped Cauchy}{\eqn{(1 - \rho^2) / (2\pi (1 + \rho^2 - 2\rho
      \cos d))}{(1 - rho^2) / (2 pi (1 + rho^2 - 2 rho cos d))};}
    \item{wrapped normal}{\eqn{\sum_k \phi((d + 2\pi k)/\sigma)/\sigma =
      (1 + 2 \sum_{k \ge 1} \rho^{k^2} \cos(k d)) / (2\pi)}{sum_k phi((d +
      2 pi k) / sigma) / sigma = (1 + 2 sum_k rho^(k^2) cos(k d)) / (2 pi)};}
    \item{cardioid}{\eqn{(1 + 2\rho\cos d) / (2\pi)}{(1 + 2 rho cos d) /
      (2 pi)};}
    \item{Jones-Pewsey}{proportional to \eqn{(\cosh(\kappa\psi) +
      \sinh(\kappa\psi) \cos d)^{1/\psi}}{(cosh(kappa psi) + sinh(kappa
      psi) cos d)^(1 / psi)}: \eqn{\psi = 0}{psi = 0} (the limit) is the
      von Mises distribution with concentration \eqn{\kappa}{kappa},
      \eqn{\psi = 1}{psi = 1} the cardioid with \eqn{\rho =
      \tanh(\kappa)/2}{rho = tanh(kappa) / 2} and \eqn{\psi = -1}{psi = -1}
      the wrapped Cauchy with \eqn{\rho = \tanh(\kappa/2)}{rho = tanh(kappa
      / 2)}.}
  }

  The distribution function is the probability of the arc from
  \code{from} (by default the antimode \code{mu - pi}) to \code{q}, in the
  frame's sense of rotation, with \code{q} taken modulo one turn into
  \eqn{(from, from + 2\pi]}{(from, from + 2 pi]}: values are in
  \eqn{[0, 1]} for angles in any range, and \code{q = from + 2 pi} gives
  1. The quantile function is its inverse on that arc (\code{p = 0} gives
  \code{from}, \code{p = 1} \code{from + 2 pi}). Densities are per radian
  whatever the units. Quantiles and draws are angles in the frame of
  \code{mu}, as \code{circular} objects where \code{mu} is one.

  Arguments are recycled against each other as in \code{\link{dnorm}},
  the result having the attributes of the longest; parameters outside the
  family give \code{NaN} with a warning, \code{NA} propagates.
}
\section{Methods and accuracy}{
  Each density is evaluated from \eqn{\sin^2(d/2)}{sin^2(d / 2)} and
  \eqn{\cos^2(d/2)}{cos^2(d / 2)}, each formed from the exact difference
  \code{q - mu} and its distance to the antimode, so that no form cancels
  next to the mode or the antimode. The distribution functions are built
  from \eqn{L(e)}, the probability of the arc of length \eqn{e} from the
  antimode, which gives both tails directly:
  \describe{
    \item{wrapped Cauchy}{closed forms; the quantile in closed form;
      draws by inversion.}
    \item{cardioid}{closed forms, with \eqn{e - \sin e}{e - sin e} by its
      series for small \eqn{e}.}
    \item{wrapped normal}{the sum over the wraps for \eqn{\sigma^2 <
      2\pi}{sigma^2 < 2 pi} (\eqn{\rho > e^{-\pi}}{rho > e^-pi}) and the
      Fourier series beyond, each then converging as \eqn{e^{-\pi k^2}}{e^(-pi
      k^2)} (11 and 7 terms); the tail as a sum of normal probabilities of
      intervals of known length, each by Gauss-Legendre quadrature when
      short and by Mills' ratio otherwise; draws as the wrapped normal
      variate itself.}
    \item{Jones-Pewsey}{the normalising constant and the arcs as integrals
      of the kernel, by 400-point Gauss-Legendre quadrature after the
      substitution \eqn{t = s (e^v - 1)}{t = s (e^v - 1)} about each end
      of the arc, \eqn{s} the local scale of the kernel (from its first
      and second derivatives): this holds at every \eqn{\kappa}{kappa} and
      \eqn{\psi}{psi} without series of Legendre functions; draws by
      rejection from a von Mises (\eqn{\psi \ge 0}{psi >= 0}), wrapped
      Cauchy (\eqn{-1 \le \psi < 0}{-1 <= psi < 0}) or uniform envelope.}
  }
  Quantiles solve \eqn{L(e) = p} for the smaller tail by safeguarded
  Newton steps (in closed form for the wrapped Cauchy).

  Measured against mpmath at 50 digits (\code{tools/make_families_reference.py},
  tables in \code{tests/testthat/ref}; wrapped Cauchy \eqn{\rho}{rho} from 0
  to \eqn{1 - 2^{-30}}{1 - 2^-30}, cardioid \eqn{\rho}{rho} from -1/2 to
  1/2, wrapped normal \eqn{\rho}{rho} from 1e-10 to 0.99999, Jones-Pewsey
  \eqn{\kappa}{kappa} from 0.01 to 200 and \eqn{\psi}{psi} from -3 to 2.5
  with \eqn{|\kappa\psi| \le 30}{|kappa psi| <= 30}, at 31 angles each:
  next to the mode, in the bulk, next to the antimode on both sides and at
  random), the largest errors are: the log density 2e-15 of
  \eqn{\max(1, |\log f|)}{max(1, |log f|)}; the two tails of the
  distribution function, where above 1e-21, 4e-16 (wrapped Cauchy,
  cardioid), 5e-15 (wrapped normal) and 8e-15 (Jones-Pewsey) relative, and
  below 1e-21 0 (wrapped Cauchy, cardioid), 5e-14 (Jones-Pewsey, tails to
  1e-96 at \eqn{\kappa = 200}{kappa = 200}) and 1.1e-13 (wrapped normal,
  whose tails beyond 1e-21 carry the error of a normal tail at a rounded
  argument, about \eqn{2 \times 10^{-16} |\log P|}{2e-16 |log P|});
  quantiles 2e-15 of their distance from the antimode. The Jones-Pewsey
  log density at the mode (\eqn{-\log N}{-log N}) against Gauss'
  hypergeometric function, \eqn{\kappa}{kappa} from 0.01 to 1e4 and
  \eqn{\psi}{psi} from -3 to 3 (where the density at the mode is a
  double): 7e-15 of \eqn{\max(1, |\log N|)}{max(1, |log N|)}.
  \code{bench/families.R} prints the figures.
}
\value{
  \code{d*} give densities, \code{p*} probabilities, \code{q*} quantiles
  and \code{r*} random angles; the length of the result is that of the
  longest argument (\code{n} for \code{r*}).
}
\references{
  Jones, M. C. and Pewsey, A. (2005). A family of symmetric distributions
  on the circle. \emph{Journal of the American Statistical Association}
  100, 1422--1428.

  Mardia, K. V. and Jupp, P. E. (2000). \emph{Directional Statistics}.
  Wiley.
}
\seealso{\code{\link{dvm}}, \code{\link{circ_fit}} for the fits.}
\examples{
x <- c(-2, 0, 1)
dwcauchy(x, 0, 0.6)
pwnorm(x, 0, 0.6)
qcardioid(c(0.1, 0.5, 0.9), 1, 0.3)
# the Jones-Pewsey family holds the others
all.equal(djp(x, 0, 2, -1), dwcauchy(x, 0, tanh(1)))
# both tails keep their relative accuracy
pwcauchy(-pi + 1e-9, 0, 0.9)
pjp(pi - 1e-6, 0, 5, 0.5, lower.tail = FALSE)
# compass bearings
qwnorm(0.25, 90, 0.8, units = "degrees", template = "geographics")
set.seed(1)
rjp(5, 0, 2, 0.5)
}
\keyword{distribution}
