# The exact sum of doubles as a double-double c(hi, lo), by error-free
# extraction (Rump, Ogita & Oishi, SIAM J. Sci. Comput. 31, 2008): each round
# splits off the leading bits of every term on a grid common to all terms, so
# that those parts add up in double without rounding; five rounds leave a
# remainder far below 2^-100 of the largest term for a million terms.
exact_sum <- function(x) {
  two_sum <- function(a, b) {
    s <- a + b
    bb <- s - a
    c(s, (a - (s - bb)) + (b - bb))
  }
  hi <- 0
  lo <- 0
  p <- x
  for (round in 1:5) {
    m <- max(abs(p))
    if (m == 0) break
    sigma <- 2^(ceiling(log2(length(x) + 2)) + ceiling(log2(m)))
    q <- (sigma + p) - sigma
    p <- p - q
    r <- two_sum(hi, sum(q))
    hi <- r[1]
    lo <- lo + r[2]
  }
  two_sum(hi, lo)
}
