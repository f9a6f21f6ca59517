\name{vmf_mix}
\alias{vmf_mix}
\title{Mixtures of von Mises-Fisher Distributions in p Dimensions}
\description{
  Fits a finite mixture of von Mises-Fisher distributions to unit vectors
  in \eqn{R^p}{R^p}, held in a dense matrix or a sparse \pkg{Matrix}
  \code{"dgCMatrix"} (document-term data), by EM with k-means++ starts,
  optionally choosing the number of components by BIC or ICL.
}
\usage{
vmf_mix(x, K = 2L, weights = NULL, start = NULL, control = list(),
        mu = NULL, kappa = NULL, common_kappa = FALSE, hard = FALSE,
        criterion = "BIC", ncores = 1L, progress = NULL, ...)
}
\arguments{
  \item{x}{an \eqn{n \times p}{n x p} numeric matrix (or data frame) whose
    rows are unit vectors (to a relative \eqn{10^{-8}}{1e-8}), \eqn{p \ge
    2}{p >= 2}, or a sparse general matrix of package \pkg{Matrix} (a
    \code{"dgCMatrix"}; other general sparse classes are converted to one),
    which is used as it is and never made dense. Rows of a dense matrix
    holding \code{NA} are dropped. Or unit vectors held in partitions by
    the workers of a cluster, from \code{\link{cluster_data}} (without
    \code{weights}).}
  \item{K, weights, control, common_kappa, hard, criterion, ncores, progress, ...}{as in
    \code{\link{vm_mix}}.}
  \item{start}{\code{NULL}, labels in \code{1:K} (one per row) or a list
    with \code{mu} (a \eqn{p \times K}{p x K} matrix of unit columns),
    \code{kappa} and optionally \code{pi}.}
  \item{mu}{an optional \eqn{p \times K}{p x K} matrix of mean directions
    (unit columns) held fixed.}
  \item{kappa}{optional concentrations held fixed (one, or one per
    component).}
}
\details{
  The algorithm, its variants, starts, stopping rules and the handling of
  collapsing components are those of \code{\link{vm_mix}}, with component
  log-densities \eqn{\kappa_k\mu_k^\top x + \log C_p(\kappa_k)}{kappa_k
  mu_k'x + log C_p(kappa_k)}. The log normalising constant is evaluated
  without overflow at any \eqn{p} and \eqn{\kappa}{kappa} (see
  \code{\link{dvmf}}), and the M-step solves \eqn{A_p(\kappa_k) = |S_k| /
  N_k}{A_p(kappa_k) = |S_k| / N_k} by \code{\link{kappa_mle}} at any
  \eqn{p}; so the fit works where Bessel functions in double precision
  overflow (from \eqn{\kappa}{kappa} of about 700, or at large \eqn{p}).
  The data enter each iteration only through the products
  \eqn{X M}{X M} (\eqn{p \times K}{p x K} parameters) and
  \eqn{X^\top R}{X'R} (\eqn{n \times K}{n x K} responsibilities), which
  keep a sparse \code{x} sparse.

  Standard errors (of the weights, of \eqn{\kappa_k}{kappa_k}, and the
  angular standard error of \eqn{\mu_k}{mu_k}, the root of the summed
  variances of its tangent coordinates, in radians) are computed when the
  number of free parameters, \eqn{K - 1 + K(p - 1) + K}{K - 1 + K (p - 1)
  + K}, is at most \code{control$se_max_dim}; otherwise a note says they
  were not. Where the information is costly it is formed when first
  asked for (\code{summary()}); Louis' correction is formed only on the
  rows whose responsibility is split between components, so that at
  \eqn{p = 300}{p = 300}, \eqn{K = 3}, \eqn{n = 10^5}{n = 1e5} with
  well-separated components it took 0.6 s, against 2 s for the fit.
}
\value{
  An object of class \code{c("vmf_mix", "dir_mix")}, as described in
  \code{\link{vm_mix}}, with \code{mu} a \eqn{p \times K}{p x K} matrix
  (rows named by the columns of \code{x}) and \code{sparse} recording
  whether \code{x} was sparse.
}
\seealso{\code{\link{vm_mix}} (also for the methods), \code{\link{dvmf_mix}},
  \code{\link{vmf_fit}}}
\examples{
set.seed(2)
M <- cbind(c(1, 0, 0), c(0, 0, 1))
x <- rvmf_mix(400, mu = M, kappa = c(20, 50))
fit <- vmf_mix(x, K = 2)
summary(fit)
plot(fit)

# Reuters-21578 news: 50 articles on acquisitions and 20 on crude oil
# (package tm), as unit rows of a sparse document-term matrix.
\donttest{
if (requireNamespace("tm", quietly = TRUE) &&
    requireNamespace("Matrix", quietly = TRUE)) {
  data("acq", package = "tm")
  data("crude", package = "tm")
  dtm <- tm::DocumentTermMatrix(c(acq, crude),
    control = list(removePunctuation = TRUE, removeNumbers = TRUE,
                   stopwords = TRUE))
  d <- Matrix::sparseMatrix(i = dtm$i, j = dtm$j, x = as.double(dtm$v),
                            dims = dim(dtm), dimnames = dimnames(dtm))
  d <- Matrix::Diagonal(x = 1 / sqrt(Matrix::rowSums(d^2))) \%*\% d
  news <- vmf_mix(d, K = 2, control = list(seed = 1))
  news
  table(cluster = predict(news, type = "class"),
        topic = rep(c("acq", "crude"), c(50, 20)))
}
}
}
\keyword{models}
\keyword{cluster}
