\name{vm_reg_control}
\alias{vm_reg_control}
\title{Options for von Mises Regression}
\description{
  Collects and checks the options of \code{\link{vm_reg}}.
}
\usage{
vm_reg_control(maxit = 100L, tol = 1e-10, grid = 24L, restarts = 25L,
               screen_n = 20000L, starts = TRUE)
}
\arguments{
  \item{maxit}{the largest number of iterations from each start.}
  \item{tol}{convergence tolerance on the score statistic
    \eqn{\sqrt{U^\top I^{-1} U}}{sqrt(U' I^-1 U)}, the summed score \eqn{U} in
    the metric of the expected information \eqn{I}. The fit runs on weights
    of mean 1, so the tolerance is relative to the total weight.}
  \item{grid}{number of angles of the grid of starts (see the global search
    in \code{\link{vm_reg}}).}
  \item{restarts}{number of quasi-random starts for the slopes.}
  \item{screen_n}{above this many observations, the starts are followed on
    an evenly spread subsample of this size, and the best of them on the
    whole sample.}
  \item{starts}{whether to run the global search; \code{FALSE} climbs from
    \eqn{\beta = 0}{beta = 0} and the user's start only.}
}
\value{
  A list of class \code{"vm_reg_control"} with the checked options.
}
\seealso{\code{\link{vm_reg}}}
\examples{
ctl <- vm_reg_control(maxit = 50)
set.seed(2)
x <- rnorm(100)
y <- rvm(100, mu = 0.5 + 2 * atan(x), kappa = 10)
vm_reg(y ~ x, control = ctl)
}
\keyword{models}
