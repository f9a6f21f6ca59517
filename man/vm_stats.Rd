\name{vm_stats}
\alias{vm_stats}
\alias{vm_stats.default}
\alias{print.vm_stats}
\title{Sufficient Statistics of a von Mises Sample}
\description{
  The three numbers a von Mises fit needs: the sample size (or total
  weight) and the sums of the cosines and sines of the angles. They can be
  computed where the data live, for instance by a database or a Spark
  cluster, and fitted here with \code{\link{vm_fit}}.
}
\usage{
vm_stats(n, ...)

\method{vm_stats}{default}(n, sum_cos, sum_sin, weights = NULL, ncores = 1L,
        units = NULL, zero = NULL, rotation = NULL, template = NULL, ...)

\method{print}{vm_stats}(x, digits = getOption("digits"), ...)
}
\arguments{
  \item{n}{the number of angles (or their total weight), a single positive
    number; or, with \code{sum_cos} and \code{sum_sin} missing, the angles
    themselves: plain numbers in radians unless the frame arguments say
    otherwise, or a \code{circular} object, read as \code{\link{vm_fit}}
    reads them; or a table of a database, for which see
    \code{\link{vm_stats_sql}}.}
  \item{sum_cos, sum_sin}{the sums \eqn{\sum\cos y_i}{sum cos y_i} and
    \eqn{\sum\sin y_i}{sum sin y_i} (weighted sums for weighted data).}
  \item{weights}{for angles only: optional non-negative frequency weights,
    one per angle; an \code{NA} weight drops its angle.}
  \item{ncores}{for angles only: the number of threads for the sums.}
  \item{units, zero, rotation, template}{for angles only: their frame, as
    in \code{\link{vm_fit}}. The sums are over the angles in radians
    counter-clockwise from east whatever the frame; the frame is kept (as
    the element \code{frame}) and \code{vm_fit()} of the statistics
    reports its estimates in it.}
  \item{x}{a \code{"vm_stats"} object.}
  \item{digits}{number of significant digits to print.}
  \item{...}{the arguments of the method; the default method takes none
    beyond those above (anything else is an error).}
}
\details{
  The resultant \eqn{\sqrt{C^2 + S^2}}{sqrt(C^2 + S^2)} of the sums cannot
  exceed \code{n}; that is checked, without overflow or underflow of the
  squares for sums of any size. From angles, missing values are
  dropped as in \code{\link{vm_fit}}, and unweighted sums are computed in
  parallel.

  The statistics of disjoint pieces of a sample add up:
  \code{c(st1, st2)} or \code{st1 + st2} gives those of the whole, in the
  frame the pieces share (without a frame where they differ; see
  \code{\link{vm_stats_sql}}, which also computes them in a database).
}
\value{
  An object of class \code{"vm_stats"}: a list with \code{n},
  \code{sum_cos}, \code{sum_sin}, \code{nobs} (the number of angles),
  \code{weighted} and \code{scale}, and \code{frame} where the angles
  came in a frame (a \code{circular} object or frame arguments). The sums are \code{n * scale},
  \code{sum_cos * scale} and \code{sum_sin * scale}: from weighted angles
  \code{n}, \code{sum_cos} and \code{sum_sin} are the sums with the
  weights divided by the largest, \code{scale}, so that they neither
  overflow nor underflow whatever the weights' size (the print method shows
  the products); otherwise \code{scale} is 1.
}
\seealso{
  \code{\link{vm_fit}}, which accepts such an object in place of the angles;
  \code{\link{vm_stats_sql}} for the sums taken by a database engine.
}
\examples{
set.seed(2)
y <- rnorm(500, mean = -1, sd = 0.4)
st <- vm_stats(y)
st
# The same three numbers computed elsewhere (see ?vm_stats_sql for the
# sums taken by a database), and those of two halves added up
st2 <- vm_stats(length(y), sum(cos(y)), sum(sin(y)))
all.equal(unclass(st2)[1:3],
          unclass(vm_stats(y[1:200]) + vm_stats(y[201:500]))[1:3])
fit <- vm_fit(st2)
summary(fit)
confint(fit)
}
\keyword{models}
\keyword{univar}
