\name{vm_stats_sql}
\alias{vm_stats_sql}
\alias{vm_stats.tbl_lazy}
\alias{vmf_stats.tbl_lazy}
\alias{c.vm_stats}
\alias{c.vmf_stats}
\alias{Ops.vm_stats}
\alias{Ops.vmf_stats}
\alias{[.vm_stats}
\alias{[.vmf_stats}
\alias{length.vm_stats}
\alias{length.vmf_stats}
\alias{summary.vm_stats}
\alias{summary.vmf_stats}
\alias{as.data.frame.vm_stats}
\alias{as.data.frame.vmf_stats}
\title{Sufficient Statistics Computed by a Database, and Their Combination}
\description{
  The sums that a von Mises or von Mises-Fisher fit needs, taken by the
  engine that holds the data: a table of a SQL database reached through
  \pkg{DBI} and \pkg{dbplyr}, or Spark SQL through \pkg{sparklyr}. Only
  a few numbers per group come back to R. Statistics of separate pieces of
  the data (partitions, tables, days) add up to those of the whole.
}
\usage{
\method{vm_stats}{tbl_lazy}(n, y, weights = NULL, by = NULL, units = NULL,
         zero = NULL, rotation = NULL, template = NULL, ...)

\method{vmf_stats}{tbl_lazy}(n, x, weights = NULL, by = NULL, ...)

\method{c}{vm_stats}(...)
\method{c}{vmf_stats}(...)
\method{Ops}{vm_stats}(e1, e2)
\method{Ops}{vmf_stats}(e1, e2)
\method{[}{vm_stats}(x, i)
\method{[}{vmf_stats}(x, i)
\method{length}{vm_stats}(x)
\method{length}{vmf_stats}(x)
\method{summary}{vm_stats}(object, ...)
\method{summary}{vmf_stats}(object, ...)
\method{as.data.frame}{vm_stats}(x, row.names = NULL, optional = FALSE, ...)
\method{as.data.frame}{vmf_stats}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{n}{a lazy table of \pkg{dbplyr} (class \code{"tbl_lazy"}), such as
    \code{dplyr::tbl(con, "angles")}, possibly already filtered or
    transformed with \pkg{dplyr} verbs.}
  \item{y}{the column of angles, named as in \pkg{dplyr} (\code{y}) or
    as a string (\code{"y"}).}
  \item{x}{for \code{vmf_stats()}: the columns of the coordinates of the
    unit vectors, at least two, as \code{c(x1, x2, x3)} or a character
    vector. For the other methods: a statistics object.}
  \item{object}{for \code{summary()}: a statistics object, which it
    returns unchanged (its print is the table of the groups).}
  \item{weights}{optional column of non-negative frequency weights.}
  \item{by}{optional grouping columns, as \code{g}, \code{c(g, h)} or a
    character vector: one set of statistics per group.}
  \item{units, zero, rotation, template}{the frame of the angles in the
    table, as in the package's other functions: \code{"radians"}
    (default), \code{"degrees"} or \code{"hours"}; the zero direction in
    radians counter-clockwise from east; \code{"counter"} or
    \code{"clock"}; or a template such as \code{"geographics"}. The
    statistics keep the frame, and \code{vm_fit()} of them reports its
    estimates in it.}
  \item{...}{for \code{c()}: statistics objects of one kind. Must be empty
    for the table methods.}
  \item{e1, e2}{statistics objects of one kind: only \code{+} is defined.}
  \item{i}{the groups to keep: positions, a logical vector over the
    groups, or keys: the value of the group column as a string (for
    several columns, their values joined by \code{"."}), \code{NA} for the
    group whose key is missing. For ungrouped statistics names select
    elements of the list, as for any list.}
  \item{row.names, optional}{not used.}
}
\details{
  For a lazy table, the rows with a missing angle (or a missing coordinate)
  are dropped, and the engine is asked, group by group, for
  \preformatted{SUM(1.0), SUM(w), SUM(w * COS(c * y)), SUM(w * SIN(c * y))}
  (\eqn{c}{c} converting the units to radians, written into the SQL in full
  precision), or, for the von Mises-Fisher distribution, the sums of the
  weighted coordinates together with the largest departure of a squared
  row length from 1, which must stay below \eqn{2\cdot 10^{-8}}{2e-8}
  (rows must be unit vectors). The translation to SQL is that of
  \pkg{dbplyr}'s \code{summarise()}, so the same call runs on any engine
  with a \pkg{dbplyr} back end that has \code{COS} and \code{SIN}: SQLite
  (after \code{RSQLite::initExtension(con)}, which loads its mathematical
  functions), PostgreSQL, DuckDB, and Spark SQL through \pkg{sparklyr}'s
  \pkg{dplyr} back end, where \code{dplyr::tbl(sc, "angles")} of a Spark
  connection \code{sc} is passed in the same way. A missing, negative or infinite
  weight is an error, and so are weights that are all zero. A value that
  is not a number in a column of angles, coordinates or weights is an
  error that names the column: a column of another type in the engine,
  or, in SQLite, which keeps a string such as \code{'abc'} or
  \code{'1.5abc'} even in a \code{REAL} column (and would read it as 0),
  each value that differs from itself cast to a number. Weighted sums are
  taken on the scale of the largest weight (found by a first query), so
  that a total weight beyond the largest double neither overflows nor
  changes the estimates; the statistics keep that scale in their element
  \code{scale}, and \code{as.data.frame()} gives the sums multiplied
  back. A zero direction and a clockwise rotation are applied
  to the sums in R (a rotation of the resultant), so the engine computes
  only sums of cosines and sines.

  With \code{by}, the result holds one set of statistics per group, in the
  order of the sorted groups (a missing key last, as its own group, apart
  from the string \code{"NA"}), with the group values in its element
  \code{groups} (a data frame with one row per group). Grouped statistics
  are a table of groups: \code{length()} is the number of groups,
  \code{[} selects groups, \code{\link{vm_fit}} and \code{\link{vmf_fit}}
  fit every group at once (see \code{\link{vm_fit_groups}}; a selection
  of one group gives the ordinary fit), and \code{as.data.frame()} gives
  the table of all groups (columns: the keys, \code{n}, \code{sum_cos},
  \code{sum_sin}, \code{nobs}).

  \code{c()} and \code{+} add statistics of disjoint pieces of one
  sample, in the order given: the result is the statistics of the pieces
  together. Grouped statistics are added group by group, a group that a
  piece lacks counting as empty there; they must be grouped by the same
  columns. Keys are matched by value, whatever characters they hold.
  Weighted pieces add on the largest of their scales, so that a sum beyond
  the largest double stays finite.

  The same SQL runs on a PostgreSQL server: the tests start one in a
  temporary directory. On \eqn{10^6}{1e6} rows there (\file{bench/scale.R},
  part \code{pg}) the statistics equal those in memory to a relative
  3.96e-15 (ungrouped) and 6.95e-15 (weighted, 7 groups), and the fits
  of the groups equal the in-memory fits of the subsets to 1.3e-14.

  Measured with \file{bench/scale.R}: on \eqn{10^7}{1e7} rows in SQLite,
  the statistics agree with those computed in memory from the same angles
  to a relative \eqn{1.6\cdot 10^{-13}}{1.6e-13}; grouped and weighted (7
  groups of about \eqn{1.4\cdot 10^6}{1.4e6} rows), to
  \eqn{4.5\cdot 10^{-12}}{4.5e-12} of R's sums, which accumulate in
  extended precision where SQLite adds plain doubles. One row per group
  comes back from the engine.
}
\value{
  An object of class \code{"vm_stats"} or \code{"vmf_stats"} as described
  in \code{\link{vm_stats}} and \code{\link{vmf_fit}}; grouped statistics
  hold vectors (and, for the resultant, a matrix with one row per group)
  and the element \code{groups}. \code{as.data.frame()} returns a data
  frame.
}
\seealso{
  \code{\link{vm_stats}}, \code{\link{vm_fit}}, \code{\link{vmf_fit}};
  \code{\link{cluster_data}} for fits over data held by the workers of a
  cluster.
}
\examples{
if (requireNamespace("RSQLite", quietly = TRUE) &&
    requireNamespace("dbplyr", quietly = TRUE)) {
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  RSQLite::initExtension(con)  # COS(), SIN(), SQRT() in SQLite
  set.seed(1)
  d <- data.frame(heading = round(rnorm(2000, 90, 30) \%\% 360, 1),
                  station = sample(c("north", "south"), 2000, TRUE),
                  w = runif(2000))
  DBI::dbWriteTable(con, "winds", d)
  winds <- dplyr::tbl(con, "winds")

  # Angles in degrees, clockwise from north, one row per station back
  st <- vm_stats(winds, heading, weights = w, by = station,
                 units = "degrees", zero = pi / 2, rotation = "clock")
  st
  length(st)
  vm_fit(st)          # a fit per station
  vm_fit(st["south"])

  # Statistics of two pieces add up to those of the whole
  part1 <- vm_stats(dplyr::filter(winds, w < 0.5), "heading",
                    units = "degrees")
  part2 <- vm_stats(dplyr::filter(winds, w >= 0.5), "heading",
                    units = "degrees")
  all.equal(unclass(part1 + part2)[1:3],
            unclass(vm_stats(winds, heading, units = "degrees"))[1:3])
  DBI::dbDisconnect(con)
}
}
\keyword{models}
\keyword{database}
