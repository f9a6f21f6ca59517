\name{cluster_data}
\alias{cluster_data}
\alias{print.cluster_data}
\alias{vm_stats.cluster_data}
\alias{vmf_stats.cluster_data}
\title{Data Held in Partitions by the Workers of a Cluster}
\description{
  Describes data that are too large for one process and live, in pieces,
  on the workers of a cluster of package \pkg{parallel}: each worker holds
  its partition of the rows, in its global environment, under one name.
  \code{\link{vm_reg}}, \code{\link{vm_mix}} and \code{\link{vmf_mix}}
  fit such data without moving them: every iteration sends the current
  parameters to the workers and gets back only sums (score, information,
  log-likelihood, or the weighted sums of EM), a number of values of the
  order of the square of the number of parameters per worker, whatever the
  number of rows.
}
\usage{
cluster_data(cl, name)

\method{print}{cluster_data}(x, ...)

\method{vm_stats}{cluster_data}(n, y, weights = NULL, by = NULL, units = NULL,
         zero = NULL, rotation = NULL, template = NULL, ...)

\method{vmf_stats}{cluster_data}(n, x, weights = NULL, by = NULL, ...)
}
\arguments{
  \item{cl}{a cluster made by \code{\link[parallel]{makeCluster}},
    \code{\link[parallel]{makePSOCKcluster}} or
    \code{\link[parallel]{makeForkCluster}}.}
  \item{name}{the name of the partition in the global environment of each
    worker: a data frame for \code{vm_reg()} (the variables of the
    formulas), a numeric vector (or one column) of angles for
    \code{vm_mix()}, a matrix or data frame of unit vectors for
    \code{vmf_mix()}.}
  \item{x}{for \code{print()}, a \code{"cluster_data"} object; for
    \code{vmf_stats()}, the columns of the coordinates, as for a lazy
    table (\code{\link{vm_stats_sql}}); omitted, all the columns of
    partitions that are matrices.}
  \item{n}{for \code{vm_stats()} and \code{vmf_stats()}: a
    \code{"cluster_data"} object.}
  \item{y, weights, by}{the column of angles (omitted where the partitions
    are vectors of angles), of the weights and of the groups, named as for
    a lazy table: bare names or strings.}
  \item{units, zero, rotation}{the frame of the angles in the partitions.}
  \item{template}{a named frame (\code{"geographics"}, \code{"clock24"},
    \dots) as in \code{\link{vm_fit}}; \code{units}, \code{zero} and
    \code{rotation} given as well override its parts.}
  \item{...}{not used; must be empty for \code{vm_stats()} and
    \code{vmf_stats()}.}
}
\details{
  \code{cluster_data()} asks each worker for the size and the columns of
  its partition (all must have the same columns) and returns a small
  object that stands for the data in the fitting functions. The same code
  runs on one machine: \code{ncores = k} in \code{vm_reg()},
  \code{vm_mix()} and \code{vmf_mix()} splits the rows of in-memory data
  into \code{k} contiguous partitions held by \code{k} local workers
  (forked from the session where the platform allows, so that the data are
  not copied through sockets; socket workers on Windows), fits as above,
  and stops the workers.

  \strong{How the fits use the partitions.} For \code{vm_reg()} each worker
  builds the model frame and matrices of its partition, with the factor
  levels of all the partitions (so that every partition has the same
  columns). The variables of the formulas, and the expressions of
  \code{weights} and \code{subset}, are looked up in the partitions (not in
  the caller's environment). The global search for starting values runs on
  a sample of \code{vm_reg_control()$screen_n} rows spread evenly over the
  partitions, and the climb to the maximum on all rows; the mixtures run
  their starts (k-means++ and EM) on a sample of 20000 rows drawn at
  random across the partitions (with \code{control$seed}, or
  \code{set.seed()}, for a reproducible one) and EM and the observed
  information on all rows. The sums of the workers are added in the order
  of the workers, so that a fit is reproducible. A worker that fails
  during a fit stops it with an error that names the worker and its
  error; no estimate is returned. A lost worker (its process ended or its
  host unreachable) gives an error too, and the cluster is then unusable:
  make a new one.

  \strong{Sufficient statistics.} \code{vm_stats()} and
  \code{vmf_stats()} of the partitions (columns named as for a lazy table,
  \code{vm_stats(cluster_data(cl, "shard"), y, weights = w, by = g)})
  reduce each partition on its worker to the statistics of its groups and
  add them, as \code{c()} adds statistics; as in memory, missing angles
  and rows with a missing weight are dropped. \code{\link{vm_fit}} and
  \code{\link{vmf_fit}} fit the result (every group at once if grouped),
  and take \code{cluster_data()} of partitions that are the sample itself
  (vectors of angles, matrices of directions). Partitions with no rows are
  skipped by every fit.

  \strong{Interrupting a fit.} An interrupt (Ctrl-C) while the workers
  compute would leave their answers in the sockets, where the next call
  would read them as its own. The interrupt is therefore held until each
  worker has finished its current call (at most one pass over its
  partition) and its stale answer has been read; a message says so, and
  the same cluster serves the next fit (checked by hand: two interrupts
  during fits of \eqn{1.2\cdot 10^6}{1.2e6} rows on 2 socket workers, then
  a fit equal to the in-memory one to \eqn{8\cdot 10^{-16}}{8e-16}).

  A fit over partitions keeps no per-observation data: \code{coef()},
  \code{vcov()}, \code{summary()}, \code{logLik()}, \code{confint()}
  (Wald), \code{anova()} and \code{predict()} with \code{newdata} work,
  while \code{fitted()}, \code{residuals()}, \code{simulate()},
  \code{plot()} and profile intervals say that they need the observations.

  \strong{Several hosts.} The same object is made on several machines by
  a socket cluster with host names, for instance
  \preformatted{cl <- parallel::makePSOCKcluster(c("node1", "node1", "node2", "node2"))}
  (two workers on each of two hosts; \code{options(socketOptions =
  "no-delay")} beforehand spares each of the many short calls of a fit
  the delay of Nagle's algorithm on the master's sockets; \code{user = } and
  \code{rscript = } give the login and the path of \file{Rscript} where
  they differ). The master must reach the hosts by \command{ssh} without a
  password, and the workers connect back to the master's port (see
  \code{\link[parallel]{makePSOCKcluster}}). Each host needs R and this
  package (the same version as the master) installed, and the packages
  that its data need (for instance \pkg{Matrix} for sparse matrices). Each
  worker then loads or reads its own partition, e.g. with
  \code{parallel::clusterEvalQ(cl, shard <- readRDS(...))} or
  \code{clusterApply()} over a list of file names, so that the rows never
  pass through the master.

  Measured with \file{bench/scale.R} (\eqn{2\cdot 10^5}{2e5} rows, tight
  tolerances): fits over 4 partitions equal the in-memory fits of the same
  rows to a relative \eqn{2\cdot 10^{-12}}{2e-12} in the coefficients
  and \eqn{3\cdot 10^{-16}}{3e-16} in the log-likelihood
  (\code{vm_reg(y ~ x1 + x2, kappa = ~ x1)}, \code{vm_mix},
  \code{vmf_mix} with \eqn{p = 5}{p = 5}). At \eqn{n = 2\cdot 10^7}{n =
  2e7}, \code{vm_reg(y ~ x1 + x2, kappa = ~ x1)} took 107 s in one process,
  31 s with \code{ncores = 4} (3.5 times faster; the model frames are
  built in parallel too), 18 s with \code{ncores = 8} (5.9 times) and 32 s
  on 4 socket workers holding the shards, on a shared 15-core machine.
}
\value{
  An object of class \code{"cluster_data"}: a list with the cluster
  \code{cl}, the \code{name}, the numbers of rows \code{nrows} of the
  partitions, their column names \code{cols} and their \code{kind}
  (\code{"data.frame"}, \code{"matrix"} or \code{"vector"}).
}
\seealso{
  \code{\link{vm_reg}}, \code{\link{vm_mix}}, \code{\link{vmf_mix}};
  \code{\link{vm_stats_sql}} for sufficient statistics computed by a
  database.
}
\examples{
\donttest{
library(parallel)
cl <- makePSOCKcluster(2)   # or makePSOCKcluster(c("host1", "host2"))
set.seed(1)
d <- data.frame(x = rnorm(4000))
d$y <- rvm(4000, 1 + 2 * atan(0.7 * d$x), exp(1 + 0.3 * d$x))
# Each worker holds half of the rows as `shard`.
clusterApply(cl, split(d, rep(1:2, each = 2000)), function(part) {
  assign("shard", part, envir = globalenv())
  NULL
})
shards <- cluster_data(cl, "shard")
shards
fit <- vm_reg(y ~ x, kappa = ~ x, data = shards)
summary(fit)
all.equal(coef(fit), coef(vm_reg(y ~ x, kappa = ~ x, data = d)))
stopCluster(cl)

# The same code path on local workers
fit2 <- vm_reg(y ~ x, kappa = ~ x, data = d, ncores = 2)
}
}
\keyword{models}
\keyword{distribution}
