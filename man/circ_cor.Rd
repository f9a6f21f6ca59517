\name{circ_cor}
\alias{circ_cor}
\alias{circ_cor_test}
\title{Circular Correlation}
\description{
  Correlation between two sets of angles (Jammalamadaka-SenGupta and
  Fisher-Lee coefficients) and between angles and a linear variable
  (Mardia's), with tests of independence by exact or Monte Carlo
  permutation and by large-sample limits.
}
\usage{
circ_cor(x, y, method = c("js", "fisher-lee", "mardia"), units = NULL,
         zero = NULL, rotation = NULL, template = NULL, axial = FALSE)

circ_cor_test(x, y, method = c("js", "fisher-lee", "mardia"), B = NULL,
              progress = NULL, units = NULL, zero = NULL, rotation = NULL,
              template = NULL, axial = FALSE)
}
\arguments{
  \item{x}{angles: a numeric vector or a \code{circular} object.}
  \item{y}{angles of the same length (\code{"js"}, \code{"fisher-lee"}),
    read in the same frame, or a numeric variable (\code{"mardia"}).
    Incomplete pairs are dropped.}
  \item{method}{the coefficient.}
  \item{B}{the number of random permutations of \code{y} of a permutation
    p-value; with at most 9 pairs every one of the \eqn{n!}{n!}
    permutations is taken instead (an exact p-value). \code{0} takes the
    large-sample limit (not for \code{"fisher-lee"}, which has no simple
    one). \code{NULL} (default) is 9999 permutations up to 1000 pairs
    (and always for \code{"fisher-lee"}); beyond, for \code{"js"} the
    normal law with the exact permutation mean and variance of the
    numerator \eqn{\sum \sin(x_i - \bar x)\sin(y_{\pi(i)} - \bar
    y)}{sum sin(x_i - mx) sin(y_pi(i) - my)}, and for \code{"mardia"}
    the limit. A Monte
    Carlo p-value is \eqn{(1 + \#\{|r_b| \ge |r|\}) / (B + 1)}{(1 +
    #(|r_b| >= |r|)) / (B + 1)}; where no permutation reaches the data it
    is at that floor \eqn{1/(B + 1)}{1/(B + 1)}, and \code{method} says
    so.}
  \item{progress}{show a progress bar over the permutations.}
  \item{units, zero, rotation, template, axial}{the frame of plain
    numbers, and whether they are axes (see \code{\link{circ_summary}}).}
}
\details{
  \describe{
    \item{\code{"js"}}{Jammalamadaka and SenGupta (2001, section 8.2):
      \eqn{r = \sum\sin(x_i - \bar x)\sin(y_i - \bar y) /
      \sqrt{\sum\sin^2(x_i - \bar x)\sum\sin^2(y_i - \bar y)}}{r = sum
      sin(x - mx) sin(y - my) / sqrt(sum sin^2(x - mx) sum sin^2(y - my))},
      \eqn{\bar x, \bar y}{mx, my} the mean directions; the limit
      \eqn{z = r\sqrt{n\lambda_{20}\lambda_{02}/\lambda_{22}}}{z = r sqrt(n
      l20 l02 / l22)} is standard normal, \eqn{\lambda_{ij}}{l_ij} the
      means of \eqn{\sin^i(x - \bar x)\sin^j(y - \bar y)}{sin^i(x - mx)
      sin^j(y - my)}. This is \code{circular::cor.circular}, equal to it
      (coefficient, statistic and p-value) to the last digits.}
    \item{\code{"fisher-lee"}}{Fisher and Lee (1983): the same form over
      all pairs, \eqn{\sum_{i<j}\sin(x_i - x_j)\sin(y_i - y_j)}{sum_{i<j}
      sin(x_i - x_j) sin(y_i - y_j)} over the root of the product of the
      sums of squares, computed in \eqn{O(n)}{O(n)} from sums of
      \eqn{\cos x\cos y}{cos x cos y} and the like; it does not depend on
      the zero directions of either variable.}
    \item{\code{"mardia"}}{Mardia (1976), \code{y} linear: \eqn{R^2 =
      (r_{yc}^2 + r_{ys}^2 - 2r_{yc}r_{ys}r_{cs}) / (1 - r_{cs}^2)}{R^2 =
      (r_yc^2 + r_ys^2 - 2 r_yc r_ys r_cs) / (1 - r_cs^2)} from the Pearson
      correlations of \code{y}, \eqn{\cos x}{cos x} and \eqn{\sin x}{sin x};
      \eqn{R \ge 0}{R >= 0} is returned, and \eqn{nR^2}{n R^2} has the
      \eqn{\chi^2_2}{chi-squared (2 df)} limit.}
  }
  The limits are poor in small samples: measured by
  \file{tools/stats_pvalues.R} against exact or \eqn{10^6}{1e6}-permutation
  p-values, the normal limit of \code{"js"} is off by -45\% to +94\% near
  \eqn{p = 0.01}{p = 0.01} for \eqn{n}{n} = 8 to 20, and that of
  \code{"mardia"} by +75\% to a factor of 160; at \eqn{n = 50}{n = 50}
  still by a factor of 2 to 4 near \eqn{p = 0.001}{p = 0.001}. Hence the
  default of permutations. At larger \eqn{n}{n}, against \eqn{10^6}{1e6}
  permutations (relative standard errors 0.4\% near \eqn{p = 0.05}{p =
  0.05} and 1\% near 0.01), the studentised normal limit of
  \code{"js"} still erred by -26\% to +14\% at \eqn{n}{n} = 100 and
  300, and by -13\% and -1.6\% near 0.05 at \eqn{n = 1000}{n = 1000},
  while the normal law with the permutation moments (the default beyond
  1000 pairs) was within +1.1\% and +2.7\% at \eqn{n = 100}{n = 100},
  +0.2\% and +0.9\% at 300 and -0.3\% at 1000, all within about two
  standard errors of the Monte Carlo values. The
  \eqn{\chi^2_2}{chi-squared (2 df)} limit of \code{"mardia"} was within
  +0.6\% and +6\% at \eqn{n = 100}{n = 100}, -0.4\% and +2.3\% at 300,
  and -0.2\% near 0.05 at 1000.

  Permutation p-values are two-sided (\eqn{|r|}{|r|} at least the
  observed) for the signed coefficients and one-sided for Mardia's
  \eqn{R}{R}. Tests compare the exact p-values with brute-force enumeration
  of the permutations, and every coefficient with its pairwise or
  correlation form.
}
\value{
  \code{circ_cor()}: the coefficient. \code{circ_cor_test()}: an
  \code{htest} object with \code{statistic}, \code{parameter},
  \code{p.value}, \code{estimate} (the coefficient), \code{alternative},
  \code{method} and \code{data.name}.
}
\references{
  Fisher, N. I. and Lee, A. J. (1983). A correlation coefficient for
  circular data. \emph{Biometrika} 70, 327--332.

  Jammalamadaka, S. R. and SenGupta, A. (2001). \emph{Topics in Circular
  Statistics}. World Scientific.

  Mardia, K. V. (1976). Linear-circular correlation coefficients and
  rhythmometry. \emph{Biometrika} 63, 403--405.
}
\seealso{\code{\link{circ_test}}}
\examples{
set.seed(1)
a <- rvm(20, 0, 1)
b <- a + rvm(20, 0, 2)
circ_cor(a, b)
circ_cor_test(a, b, "fisher-lee", B = 999)
circ_cor_test(a, cos(a) + rnorm(20), "mardia")
}
\keyword{htest}
