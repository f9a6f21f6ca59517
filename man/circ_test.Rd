\name{circ_test}
\alias{circ_test}
\title{Two- and k-Sample Tests for Angles Without a Model}
\description{
  Do samples of angles come from one distribution, or share a mean
  direction or a dispersion? Watson's two-sample \eqn{U^2}{U^2} test, the
  Mardia-Watson-Wheeler uniform-scores test, Wallraff's test of a common
  dispersion, Fisher's test of a common mean direction and a test of a
  common dispersion on deviations from the medians, as \code{htest}
  objects, the rank tests with exact or Monte Carlo permutation p-values.
}
\usage{
circ_test(y, group, test = c("watson", "wheeler", "wallraff", "fisher",
          "dispersion"), exact = NULL, B = NULL, progress = NULL,
          units = NULL, zero = NULL,
          rotation = NULL, template = NULL, axial = FALSE)
}
\arguments{
  \item{y}{angles: a numeric vector or a \code{circular} object.}
  \item{group}{the samples, one value per angle. Angles or groups that are
    \code{NA} are dropped.}
  \item{test}{the test (see Details).}
  \item{exact}{for the rank tests: \code{TRUE} for the exact permutation
    p-value over every assignment of the pooled angles to groups of the
    observed sizes, \code{FALSE} for the Monte Carlo or limiting one;
    \code{NULL} (default) is exact where there are at most \eqn{10^6}{1e6}
    assignments.}
  \item{B}{where the p-value is not exact: the number of random
    assignments of a Monte Carlo permutation p-value, \eqn{(1 + \#\{T_b
    \ge T\}) / (B + 1)}{(1 + #(T_b >= T)) / (B + 1)}; 0 takes the
    statistic's limiting distribution. \code{NULL} (default): up to 300
    pooled angles, \eqn{10^5}{1e5} random assignments, extended to
    \eqn{\min(10^6, 3 \cdot 10^7/N)}{min(1e6, 3e7 / N)} where fewer than
    1000 of them reach the observed statistic (\eqn{10^6}{1e6} up to 30
    angles, none from 300); beyond 300 angles the limit.}
  \item{progress}{show a progress bar over the permutations (\code{NULL}:
    the option \code{ondrel.progress}, on in interactive sessions).}
  \item{units, zero, rotation, template, axial}{the frame of plain
    numbers, and whether they are axes (see \code{\link{circ_summary}}).}
}
\details{
  \describe{
    \item{\code{"watson"}}{two samples: \eqn{U^2 = \frac{n_1 n_2}{N^2}
      \left(\sum_k d_k^2 - (\sum_k d_k)^2 / N\right)}{U^2 = n1 n2 / N^2
      (sum d_k^2 - (sum d_k)^2 / N)}, \eqn{d_k}{d_k} the difference of the
      two empirical distribution functions at the \eqn{N}{N} pooled angles
      (tied angles counted at the end of their block). The limit is that
      of Watson's one-sample \eqn{U^2}{U^2}, \eqn{P(U^2 > u) = 2\sum_k
      (-1)^{k-1} e^{-2k^2\pi^2u}}{P(U^2 > u) = 2 sum (-1)^(k-1) exp(-2 k^2
      pi^2 u)}. The statistic is that of
      \code{circular::watson.two.test} (equal to the last digits), which
      gives only bounds from a table of critical values.
      For \eqn{k > 2}{k > 2} samples, Maag's (1966) extension
      \eqn{U^2 = \sum_j \frac{n_j}{N}\left(\sum_k D_{jk}^2 - (\sum_k
      D_{jk})^2 / N\right)}{U^2 = sum_j n_j / N (sum_k D_jk^2 - (sum_k
      D_jk)^2 / N)}, \eqn{D_{jk}}{D_jk} the difference of sample
      \eqn{j}{j}'s empirical distribution function from the pooled one at
      the \eqn{k}{k}-th pooled angle (for two samples the statistic
      above). Its limit is the sum of \eqn{k - 1}{k - 1} independent
      copies of the two-sample limit, \eqn{\sum_m \chi^2_{2(k-1)} /
      (4\pi^2 m^2)}{sum_m chi^2_(2(k-1)) / (4 pi^2 m^2)}, whose tail is
      found by inverting its characteristic function numerically (agreeing
      with a convolution of the two-sample series to 6 digits; about
      \eqn{10^{-12}}{1e-12} absolute, so that p-values far below that are
      reported as 0 or a tiny number).}
    \item{\code{"wheeler"}}{\eqn{k}{k} samples: the pooled angles are
      replaced by uniform scores \eqn{2\pi r_i / N}{2 pi r_i / N} of their
      ranks (tied angles by their mean rank) and \eqn{W = 2\sum_j (C_j^2 +
      S_j^2) / n_j}{W = 2 sum_j (C_j^2 + S_j^2) / n_j}, \eqn{C_j, S_j}{C_j,
      S_j} the sums of the cosines and sines of the scores of sample
      \eqn{j}{j}, with the \eqn{\chi^2}{chi-squared} limit on \eqn{2(k -
      1)}{2(k - 1)} df. For \eqn{k > 2} it equals
      \code{circular::watson.wheeler.test}; for two samples circular takes
      \eqn{2(N - 1)(C_1^2 + S_1^2)/(n_1 n_2)}{2 (N - 1) (C_1^2 + S_1^2) /
      (n1 n2)}, \eqn{(N - 1)/N}{(N - 1) / N} times this \eqn{W}{W} (the
      permutation p-value is the same for both).}
    \item{\code{"wallraff"}}{the arc distances of the angles from the
      mean direction of their sample compared by the Kruskal-Wallis test
      (\code{\link{kruskal.test}}); a test of a common dispersion,
      approximate since the means are estimated.}
    \item{\code{"fisher"}}{Fisher's (1993, section 5.3.5) test of a
      common mean direction without assuming a common dispersion:
      \eqn{Y = 2(\sum_j w_j - |\sum_j w_j e^{i\bar\theta_j}|)}{Y = 2 (sum
      w_j - |sum w_j exp(i m_j)|)}, \eqn{w_j = n_j / \hat\delta_j}{w_j = n_j
      / delta_j} the inverse squared standard errors of the sample mean
      directions (\code{\link{circ_summary}}), \eqn{\chi^2}{chi-squared} on
      \eqn{k - 1}{k - 1} df in large samples.}
    \item{\code{"dispersion"}}{a test of a common dispersion in the
      manner of Fisher (1993, section 5.3.6): the deviations
      \eqn{d_{ij} = |\sin((\theta_{ij} - \tilde\theta_j)/2)|}{d_ij =
      |sin((y_ij - m_j) / 2)|} of the angles from the circular median of
      their sample (half the chord to it, \code{\link{circ_summary}};
      the mean direction where the median is undefined) compared by the
      one-way analysis of variance \eqn{F}{F} test on \eqn{k - 1}{k - 1}
      and \eqn{N - k}{N - k} df, as Levene's test does with absolute
      deviations on the line (\code{oneway.test(d ~ group, var.equal =
      TRUE)}). Approximate, the \eqn{F}{F} distribution holding for
      large samples; the medians are the \code{estimate}.
      \code{"wallraff"} is the rank-based alternative.}
  }
  The exact p-values are shares of all
  \eqn{N! / \prod n_j!}{N! / prod n_j!} assignments (counted with a
  relative tolerance of \eqn{10^{-10}}{1e-10} on ties of the statistic);
  tests compare them with brute-force enumeration. By default the
  p-value is exact up to \eqn{10^6}{1e6} assignments (two samples of 10
  and 12, three of 5), which takes about a second. The limits are poor at
  small samples: measured by \file{tools/stats_pvalues.R} against the
  exact p-values, the limit of \eqn{U^2}{U^2} at two samples of 10 is off
  by +5\%, +30\% and +155\% at exact p-values of 0.05, 0.01 and 0.001, and
  the \eqn{\chi^2}{chi-squared} limit of \eqn{W}{W} by -7\%, +5\% and
  +49\% (three samples of 5: -2\%, +64\%, +218\%). Beyond the exact
  range they improve slowly: against \eqn{10^6}{1e6} random assignments,
  at two samples of 20 the limit of \eqn{U^2}{U^2} is off by +21\% near
  \eqn{p = 0.01}{p = 0.01} and +78\% near 0.001, that of \eqn{W}{W} by
  +2\% and +15\% (three samples of 10: +22\% to +32\% near 0.01). So
  the default beyond enumeration is a Monte Carlo p-value: its relative
  standard error \eqn{\sqrt{(1-p)/(pB)}}{sqrt((1 - p) / (p B))} is 1\%
  at \eqn{p = 0.1}{p = 0.1} (\eqn{B = 10^5}{B = 1e5}), and with the run
  extended to \eqn{10^6}{1e6} where \eqn{p < 0.01}{p < 0.01} (up to 30
  angles), 1\% at 0.01, 3\% at 0.001 and 10\% at
  \eqn{10^{-4}}{1e-4} (at 300 angles, without extension, 3\% at 0.01
  and 10\% at 0.001); it takes about 0.3 s (2.5 s when extended) at 30
  angles, about 2 s at 300. Measured against the exact
  p-values at two samples of 10 and 12 and three of 5
  (\file{tools/stats_pvalues.R}), the relative errors of the Monte Carlo
  default at exact p-values in [0.01, 0.1) had a median of 1\% to 2\%
  and a maximum of 4.4\%. Past 300 angles the default is the limit:
  against \eqn{10^6}{1e6} random assignments near \eqn{p = 0.01}{p =
  0.01} (relative standard error 1\%) it erred by +2.4\% (\eqn{U^2}{U^2})
  and -1.1\% (\eqn{W}{W}) at two samples of 200, by +3.1\% and 0\% at
  three of 150; give \code{B} where more is needed. A Monte Carlo run in which no
  assignment reaches the observed statistic reports the floor \eqn{1 /
  (B + 1)}{1 / (B + 1)} and says so in \code{method}.
}
\value{
  An object of class \code{htest} with \code{statistic}, \code{parameter}
  (degrees of freedom where there is a limit, and the sample sizes),
  \code{p.value}, \code{method} (which names how the p-value was found),
  \code{data.name}, and for \code{"fisher"} the sample mean directions as
  \code{estimate} (in the frame of \code{y}).
}
\references{
  Fisher, N. I. (1993). \emph{Statistical Analysis of Circular Data}.
  Cambridge University Press.

  Maag, U. R. (1966). A k-sample analogue of Watson's \eqn{U^2}{U^2}
  statistic. \emph{Biometrika} 53, 579--583.

  Mardia, K. V. and Jupp, P. E. (2000). \emph{Directional Statistics},
  sections 8.3 and 8.4. Wiley.

  Wallraff, H. G. (1979). Goal-oriented and compass-oriented movements of
  displaced homing pigeons after confinement in differentially shielded
  aviaries. \emph{Behavioral Ecology and Sociobiology} 5, 201--225.
}
\seealso{\code{\link{vm_test}} for the von Mises model,
  \code{\link{circ_cor_test}}, \code{\link{uniformity_test}}}
\examples{
set.seed(1)
y <- c(rvm(8, 0, 2), rvm(9, 1, 2))
g <- rep(c("a", "b"), c(8, 9))
circ_test(y, g, "watson")
circ_test(y, g, "wheeler")
circ_test(y, g, "fisher")
circ_test(y, g, "dispersion")
}
\keyword{htest}
