\name{vm_gof}
\alias{vm_gof}
\alias{plot.vm_gof}
\title{Goodness of Fit of a von Mises Model}
\description{
  Tests whether a von Mises distribution, a von Mises regression or a
  mixture of von Mises distributions describes the data: Watson's \eqn{U^2}, Kuiper's \eqn{V} or the
  Anderson-Darling \eqn{A^2} statistic of the probability-integral
  transforms, with a p-value that accounts for the estimated parameters.
}
\usage{
vm_gof(x, test = c("watson", "kuiper", "ad"), method = NULL, B = 999L,
       ncores = 1L, calibrate = FALSE, B2 = 99L, ...)

\method{plot}{vm_gof}(x, col = "grey35", line_col = "firebrick", ...)
}
\arguments{
  \item{x}{a \code{\link{vm_fit}} (made from angles, unweighted), a
    \code{\link{vm_reg}} fit (unweighted), a \code{\link{vm_mix}} fit
    (unweighted, no parameter held fixed, not \code{hard}), or angles (a numeric vector or
    a \code{circular} object, in any units), which are then fitted by
    \code{vm_fit()}. For \code{plot()}, the result of \code{vm_gof()}.}
  \item{test}{the statistic: \code{"watson"} (\eqn{U^2}), \code{"kuiper"}
    (\eqn{\sqrt{n}V}{sqrt(n) V}) or \code{"ad"} (\eqn{A^2}).}
  \item{method}{\code{"asymptotic"} or \code{"bootstrap"} for the p-value;
    \code{NULL} (the default) takes the asymptotic one for \eqn{U^2} and
    \eqn{A^2} of a \code{vm_fit}, the bootstrap otherwise (always for
    regressions and mixtures).}
  \item{B}{the number of parametric-bootstrap samples (at least 19).}
  \item{ncores}{the number of processes for the bootstrap; the p-value is
    the same for any value (see \code{\link{bootstrap_intervals}}).}
  \item{calibrate}{for a \code{vm_fit} with \code{method = "bootstrap"}:
    whether to calibrate the bootstrap p-value by a double bootstrap,
    \code{B2} inner samples for each of the \code{B} outer ones (about 6 s
    at \eqn{n = 30} with the defaults).}
  \item{B2}{the number of inner bootstrap samples (at least 19).}
  \item{...}{for angles, arguments of \code{vm_fit()} (such as \code{mu}
    or \code{bias}), the angle frame (\code{units}, \code{zero},
    \code{rotation}, \code{template}) of plain numbers and \code{axial}; for \code{plot()}, graphical
    arguments.}
  \item{col, line_col}{colours of the points and of the diagonal.}
}
\details{
  With \eqn{\hat\mu}{mu_hat} and \eqn{\hat\kappa}{kappa_hat} the estimates
  (or, for a regression, the fitted \eqn{\hat\mu_i}{mu_i} and
  \eqn{\hat\kappa_i}{kappa_i}), the transforms are
  \eqn{u_i = F(y_i)}{u_i = F(y_i)}, the von Mises distribution function
  from the fitted antimode \eqn{\hat\mu - \pi}{mu_hat - pi}
  (\code{\link{pvm}} of the angle wrapped into
  \eqn{[\hat\mu - \pi, \hat\mu + \pi)}{[mu_hat - pi, mu_hat + pi)}). With
  \eqn{u_{(1)} \le \dots \le u_{(n)}}{u_(1) <= ... <= u_(n)},
  \deqn{U^2 = \sum (u_{(i)} - (2i - 1)/(2n))^2 - n(\bar u - 1/2)^2 + 1/(12n),}{
    U^2 = sum (u_(i) - (2i - 1)/(2n))^2 - n (ubar - 1/2)^2 + 1/(12 n),}
  \eqn{V = \sqrt{n}(\max(i/n - u_{(i)}) + \max(u_{(i)} - (i-1)/n))}{
    V = sqrt(n) (max(i/n - u_(i)) + max(u_(i) - (i - 1)/n))} and
  \eqn{A^2 = -n - n^{-1}\sum (2i-1)(\log u_{(i)} + \log(1 - u_{(n+1-i)}))}{
    A^2 = -n - (1/n) sum (2i - 1) (log u_(i) + log(1 - u_(n+1-i)))}.
  \eqn{U^2} and \eqn{V} do not depend on where the circle is cut.

  \emph{Asymptotic p-values} (Lockhart and Stephens, 1985): with both
  parameters estimated by maximum likelihood, \eqn{U^2} and \eqn{A^2}
  converge to \eqn{\sum_j \lambda_j \chi^2_{1,j}}{sum lambda_j chi^2_1},
  where the \eqn{\lambda_j} are the eigenvalues of the covariance kernel
  of the limiting process, \eqn{\min(s,t) - st - g(s)'I^{-1}g(t)}{min(s, t)
  - s t - g(s)' I^-1 g(t)}, which depends on \eqn{\kappa}{kappa} (centred
  for \eqn{U^2}, weighted by \eqn{1/(t(1-t))} for \eqn{A^2}). They are
  computed at \eqn{\hat\kappa}{kappa_hat} by the Nystrom method on 200
  Gauss-Legendre nodes, and the tail of the weighted sum by Imhof's
  inversion formula. A parameter held fixed in the fit (\code{mu} or
  \code{kappa} of \code{vm_fit()}) is left out of the kernel. Checks: with
  nothing estimated the eigenvalues are \eqn{1/(2\pi j)^2}{1/(2 pi j)^2}
  (twice) and \eqn{1/(j(j+1))}{1/(j(j+1))} (the first four to within
  \eqn{6\times 10^{-4}}{6e-4}, relative), and the tail probability of
  \eqn{U^2} at its upper 10, 5 and 1\% points agrees with the closed form
  to \eqn{2.1\times 10^{-5}}{2.1e-5} (absolute); as
  \eqn{\kappa \to \infty}{kappa -> Inf} the upper 10, 5 and 1\% points
  tend to those of the normal case with both parameters estimated
  (Stephens, 1974): 0.0962, 0.1166, 0.1639 for \eqn{U^2} (table: 0.096,
  0.117, 0.164) and 0.631, 0.752, 1.035 for \eqn{A^2} (table: the same).
  Kuiper's \eqn{V} is not a quadratic functional and has no such limit;
  its p-value is always the bootstrap one.

  \emph{Large} \eqn{\hat\kappa}{kappa_hat}. The kernel needs about
  \eqn{12\sqrt\kappa}{12 sqrt(kappa)} Fourier orders of the von Mises
  distribution function, so it is formed directly only up to
  \eqn{\kappa = 10^4}{kappa = 1e4}. Beyond, the eigenvalues are those of
  the normal limit (mean and variance estimated) with the first-order term
  in \eqn{1/\kappa}{1/kappa}, taken from the difference at \eqn{10^4}:
  \eqn{\lambda(\kappa) = \lambda_\infty + (\lambda(10^4) -
  \lambda_\infty)10^4/\kappa}{lambda(kappa) = lambda_Inf + (lambda(1e4) -
  lambda_Inf) 1e4 / kappa}. The first-order terms are about
  \eqn{3\times 10^{-5}}{3e-5} (relative) at \eqn{10^4}, so what is left
  out, of order \eqn{\kappa^{-2}}{1/kappa^2}, is below
  \eqn{10^{-9}}{1e-9}. Every \eqn{\hat\kappa}{kappa_hat} from
  \eqn{10^{-3}}{1e-3} to \eqn{10^{300}}{1e300} gives a finite p-value,
  in under 0.1 s.

  \emph{Bootstrap p-values}: \code{B} samples are drawn from the fitted
  model and refitted as the data were (for a regression, by
  \code{vm_reg()} with the same formulas); the p-value is
  \eqn{(1 + \#\{T_b \ge T\})/(B + 1)}{(1 + #{T_b >= T}) / (B + 1)}. This is
  the choice for small samples and for regressions, and the only one for
  \eqn{V} and for mixtures. Refits that fail are left out: the method
  string gives the count used and, when some were left out, how many and
  why (no convergence, an error, no finite statistic).

  The bootstrap works through the replicates in chunks of about
  \eqn{2\times 10^5}{2e5} simulated angles, so that its memory is
  \eqn{O(n + B)}{O(n + B)}: measured at \eqn{n = 10^5}{n = 1e5}, 83 MB
  in all at most (\file{bench/pvalues.R}); there each refitted sample
  takes about 32 ms (\code{B = 999}: about 32 s, or 9 s with
  \code{ncores = 4}; at \eqn{n = 2\times 10^4}{n = 2e4} four cores are
  3.25 times faster than one).

  \emph{Mixtures}: the transforms are \eqn{u_i = \sum_k \pi_k
  F_k(y_i)}{u_i = sum_k pi_k F_k(y_i)}, \eqn{F_k} the distribution
  function of component \eqn{k} from a common origin, where the fitted
  mixture density is least (on a grid of 720 points). Each bootstrap
  sample is drawn from the fitted mixture and refitted by
  \code{vm_mix()} with the same \eqn{K} and \code{common_kappa}, started
  at the estimate (about 10 ms a refit at \eqn{n = 100}).

  Measured (\file{bench/gof.R}, 2000 von Mises samples for each
  \eqn{\kappa}{kappa} in 0.5, 2, 10, 50 and \eqn{n} in 10, 30, 100): at
  5\% the asymptotic \eqn{U^2} test rejects in 4.25--5.7\% of samples and
  \eqn{A^2} in 3.85--5.7\%; the bootstrap \eqn{V} test in 3.75--4.75\%,
  except at \eqn{\kappa = 0.5} with \eqn{n = 10} and 30 (2.65\% and
  3.35\%), where the bootstrap at \eqn{\hat\kappa}{kappa_hat} is
  conservative (so is the bootstrap \eqn{U^2}; the asymptotic one is
  not). There the double bootstrap (\code{calibrate = TRUE}) brings the
  rate back towards 5\%: with \code{B = 199} and \code{B2 = 49}, over
  1000 samples at \eqn{\kappa = 0.5}{kappa = 0.5}, 3.8\% at \eqn{n = 10}
  and 4.2\% at \eqn{n = 30} (plain bootstrap on the same samples: 2.5\%
  and 3.1\%). At \eqn{n = 200} the rejection rates of \eqn{10^5} simulated
  samples at the asymptotic 10, 5 and 1\% points lie within 2.4 standard
  errors of the nominal levels at \eqn{\kappa}{kappa} = 1, 4, 20.

  \code{plot()} draws the P-P plot of the transforms: the sorted
  \eqn{u_{(i)}}{u_(i)} against \eqn{(i - 1/2)/n}, with the diagonal of a
  perfect fit; the circle is cut at the fitted antimode.

  \code{circular::watson.test(dist = "vonmises")} computes \eqn{U^2} at
  an approximate \eqn{\hat\kappa}{kappa_hat} (\code{A1inv}) and reports the
  p-value only as a range from a table; at that \eqn{\kappa}{kappa} the
  transforms here give its statistic.
}
\value{
  An object of class \code{c("vm_gof", "htest")}: \code{statistic},
  \code{p.value}, \code{method}, \code{data.name}, \code{estimate} (the
  fitted \eqn{\mu}{mu}, in the frame of the angles given, and
  \eqn{\kappa}{kappa}; none for a regression), \code{transforms} (the
  \eqn{u_i}), \code{test} and \code{B} (the bootstrap samples used, or
  \code{NULL}).
}
\references{
  Lockhart, R. A. and Stephens, M. A. (1985). Tests of fit for the von
  Mises distribution. \emph{Biometrika} 72, 647--652.

  Stephens, M. A. (1974). EDF statistics for goodness of fit and some
  comparisons. \emph{Journal of the American Statistical Association} 69,
  730--737.

  Imhof, J. P. (1961). Computing the distribution of quadratic forms in
  normal variables. \emph{Biometrika} 48, 419--426.
}
\seealso{\code{\link{uniformity_test}}, \code{\link{vm_test}},
  \code{\link{vm_fit}}, \code{\link{pvm}}.}
\examples{
set.seed(1)
y <- rvm(60, mu = 1, kappa = 3)
fit <- vm_fit(y)
vm_gof(fit)                               # Watson's U^2, asymptotic p-value
vm_gof(fit, "ad")
vm_gof(fit, "kuiper", B = 499)            # bootstrap p-value
g <- vm_gof(fit, method = "bootstrap", B = 499)
plot(g)

## A wrapped Cauchy sample is not von Mises
u <- runif(100)
wc <- 2 * atan(0.2 * tan(pi * (u - 0.5)))
vm_gof(wc)

## A mixture of two von Mises distributions
ym <- c(rvm(60, 0, 5), rvm(40, 2.5, 3))
vm_gof(vm_mix(ym, 2), B = 49)
vm_gof(ym)$p.value                        # one von Mises does not fit

## A regression, by the parametric bootstrap
d <- data.frame(x = rnorm(40))
d$y <- 2 * atan(0.8 * d$x) + rvm(40, 0, 4)
vm_gof(vm_reg(y ~ x, data = d), B = 99)
}
\keyword{htest}
