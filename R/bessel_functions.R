# Bessel functions and double-double arithmetic shared by the distribution
# functions, the fits and the regression. Internal: not exported. Every function is vectorised over
# arguments of equal length (the callers recycle) and assumes arguments in
# its domain (the callers check).

# log(e^-x I_nu(x)) for x >= 0, nu >= 0: the log of the exponentially scaled
# modified Bessel function of the first kind, to about one part in 1e15 (in
# absolute terms where the value is below 1) for x up to the largest double
# and nu up to 5e5 and beyond. Regions, each used only where it was measured
# against 50-digit values:
#   x = 0          0 for nu = 0, -Inf for nu > 0; x = Inf gives -Inf.
#   nu = 0         log_bessel_i0() below (polynomials for x < 25,
#                  Hankel's expansion beyond), rounded to double. besselI
#                  is not used at other orders: at non-integer orders from
#                  about 5 its error grows to 100 units near x = 1e3, and
#                  it gives up beyond x = 1e5.
#   power series   (x/2)^nu / Gamma(nu + 1) * sum_k (x^2/4)^k / (k! (nu+1)_k)
#                  (DLMF 10.25.2) for x <= 20 when nu < 20 and for
#                  x^2 <= nu + 1 when nu >= 20: positive terms, no
#                  cancellation (for 1 <= nu < 20 the leading factor, whose
#                  two logs cancel, in double-double arithmetic).
#   Hankel         e^-x I_nu(x) ~ (2 pi x)^(-1/2) sum_k (-1)^k a_k(nu) / x^k
#                  (A&S 9.7.1) for nu < 1 beyond the series, and for
#                  x >= 50 nu^2 + 50 at any nu, summed to its smallest term.
#   Debye          the uniform expansion in the order (DLMF 10.41.3)
#                  everywhere else (nu >= 1, x beyond the series).
log_bessel_i <- function(x, nu) {
  if (length(nu) != length(x)) {
    n <- max(length(x), length(nu))
    x <- rep_len(x, n)
    nu <- rep_len(nu, n)
  }
  # The common case of the von Mises density: order 0 throughout.
  zero_order <- all(nu == 0)
  if (!is.na(zero_order) && zero_order) return(log_bessel_i0(x))
  out <- x + nu                       # NaN where either is NaN
  ok <- !is.na(out)
  zero <- ok & x == 0
  out[zero] <- ifelse(nu[zero] == 0, 0, -Inf)
  out[ok & x == Inf] <- -Inf
  todo <- ok & x > 0 & x < Inf
  bes <- todo & nu == 0
  ser <- todo & !bes & lbi_series_region(x, nu)
  han <- todo & !bes & !ser & (nu < 1 | x >= 50 * nu * nu + 50)
  deb <- todo & !bes & !ser & !han
  if (any(bes)) out[bes] <- log_bessel_i0(x[bes])
  if (any(ser)) out[ser] <- lbi_series(x[ser], nu[ser])
  if (any(han)) out[han] <- lbi_hankel(x[han], nu[han])
  if (any(deb)) out[deb] <- lbi_debye(x[deb], nu[deb])
  out
}

# log(e^-x I_0(x)) for x >= 0 as a double-double (hi, lo), good to about
# 1e-16 absolute (against mpmath through the von Mises log-density, the
# tables vm_dens.csv and vm_extreme_dens.csv of tests/testthat/ref):
# the von Mises density near its mode at large kappa is the difference of
# this and an exponent of the same size, so that rounding it to a double
# (half an ulp of a number near 5 at kappa = 2e4) shows in the density.
#   x < 25     log(besselI(x, 0, TRUE)), whose error is below an ulp there,
#              with the log in double-double (dd_log_cheap);
#   x >= 25    Hankel's expansion (A&S 9.7.1), all of whose terms are
#              positive at order 0: -log(2 pi x) / 2 + log1p(s),
#              s = sum_k prod_j (2j - 1)^2 / (k! (8x)^k), summed to its
#              smallest term (below e^-50); only log(2 pi x) needs the
#              double-double.
# x = 0 gives 0, x = Inf -Inf, NaN and NA propagate.
# The same rounded to a double: below 25 the polynomials of lbi0_poly(),
# beyond that the double-double form.
log_bessel_i0 <- function(x) {
  small <- x >= 0 & x < 25
  if (!anyNA(small) && all(small)) return(lbi0_poly(x))
  out <- x * 0                        # NaN and NA propagate
  sm <- which(small)
  if (length(sm)) out[sm] <- lbi0_poly(x[sm])
  lg <- which(x >= 25)
  if (length(lg)) {
    v <- log_bessel_i0_dd(x[lg])
    out[lg] <- v$hi + v$lo
  }
  out
}

# log(e^-x I_0(x)) for 0 <= x < 25 by the polynomials of LBI0_POLY
# (R/log_bessel_i0_poly.R, made by tools/make_logi0_poly.py): Chebyshev
# interpolants of degree 6 on 231 pieces (each as wide as that degree
# allows), in the monomial basis of the variable centred on the piece,
# evaluated by Horner's rule for all pieces at once (each element takes
# its own piece's coefficient at each step; the piece from a table of the
# 1/64 cells). On [0, 1/4] the value is -x + x^2 p(x^2 - 1/32), exact in
# relative terms as x -> 0. Largest error 1.9 units of 2^-53 max(1, |f|) at
# 20001 points against mpmath (within an ulp; the table log_bessel_i0.csv
# checks it), at about half the cost of log(besselI()).
lbi0_poly <- function(x) {
  P <- LBI0_POLY
  k <- P$cell[x * 64 + 1]
  first <- which(k == 1L)
  s <- x
  s[first] <- x[first] * x[first]
  u <- s - P$centre[k]
  C <- P$coef
  r <- C[k, ncol(C)]
  for (d in (ncol(C) - 1L):1L) r <- r * u + C[k, d]
  r[first] <- s[first] * r[first] - x[first]
  r
}

log_bessel_i0_dd <- function(x) {
  n <- length(x)
  hi <- x * 0
  lo <- numeric(n)
  sm <- which(x > 0 & x < 25)
  if (length(sm)) {
    v <- dd_log_cheap(besselI(x[sm], 0, expon.scaled = TRUE))
    hi[sm] <- v$hi
    lo[sm] <- v$lo
  }
  lg <- which(x >= 25 & x < Inf)
  if (length(lg)) {
    xl <- x[lg]
    term <- 1
    s <- 0
    for (k in 1:60) {
      term <- term * ((2 * k - 1)^2 / (8 * k)) / xl
      s <- s + term
      if (all(term < 1e-17 * s)) break
    }
    lx <- dd_log_cheap(xl)
    # -(log(2 pi) + log(x)) / 2 + log1p(s)
    v <- dd_add(DD_LOG_2PI, lx)
    r <- dd_two_sum(-0.5 * v$hi, log1p(s))
    hi[lg] <- r$hi
    lo[lg] <- r$lo - 0.5 * v$lo
  }
  hi[x == Inf] <- -Inf
  list(hi = hi, lo = lo)
}

# log(v) for doubles v > 0 (normal), as a double-double good to about
# 4e-17 absolute: v = 2^e m with m in [1/sqrt(2), sqrt(2)], e log(2) in
# double-double (log(2) split so that e times its leading part is exact)
# and log(m), of size below 0.35, from the system's log.
dd_log_cheap <- function(v) {
  e <- round(log2(v))
  # m = v 2^-e without overflow where 2^-e would (v near the largest double)
  m <- (v * 2^-(e %/% 2)) * 2^-(e - e %/% 2)
  lm <- log(m)
  # log(2) = L1 + L2, L1 with 42 significant bits
  L1 <- 0x1.62e42fefa3800p-1
  L2 <- 0x1.ef35793c76730p-45
  dd_add(dd_two_sum(e * L1, lm), dd(e * L2))
}

# Where the power series is used: x <= 20 for nu < 20, x^2 <= nu + 1 beyond.
lbi_series_region <- function(x, nu) ifelse(nu < 20, x <= 20, x * x <= nu + 1)

# sum_{k >= 1} (x^2/4)^k / (k! (nu+1)_k), the power series of
# Gamma(nu + 1) (2/x)^nu I_nu(x) less its leading 1, summed until the terms
# no longer change the sum.
bessel_i_series_tail <- function(x, nu) {
  y <- x * x / 4
  term <- rep.int(1, length(x))
  s <- numeric(length(x))
  k <- 0
  repeat {
    k <- k + 1
    term <- term * y / (k * (nu + k))
    s <- s + term
    if (all(term <= 1e-17 * (1 + s))) break
  }
  s
}

# Power series region of log_bessel_i(). Where e^-x matters (x >= 1) the
# series is scaled by e^-x before the log, so that the log does not round a
# number near x. For orders 1 <= nu < 20 at x >= 1 the terms
# nu log(x/2) and lgamma(nu + 1), each up to about 40, cancel to a result of
# a few units; they are formed in double-double arithmetic there.
lbi_series <- function(x, nu) {
  s <- bessel_i_series_tail(x, nu)
  tail <- ifelse(x < 1, log1p(s) - x, log(exp(-x) * (1 + s)))
  # x / 2 is exact but for subnormal x.
  half <- ifelse(x < 1e-300, log(x) - log(2), log(x / 2))
  out <- nu * half - lgamma(nu + 1) + tail
  mid <- which(nu >= 1 & nu < 20 & x >= 1)
  if (length(mid)) {
    v <- nu[mid]
    lead <- dd_add(dd_mul_d(dd_log(dd(x[mid] / 2)), v),
                   dd_neg(dd_lgamma(dd_two_sum(v, 1))))
    lead <- dd_add(lead, dd(tail[mid]))
    out[mid] <- lead$hi + lead$lo
  }
  out
}

# Hankel's large-argument expansion (A&S 9.7.1) with
# a_k(nu) = prod_{j <= k} (4 nu^2 - (2j - 1)^2) / (k! 8^k), summed until the
# terms stop decreasing or no longer change the sum; exact for half-integer
# nu, where it terminates. The neglected part is of relative size e^-2x.
lbi_hankel <- function(x, nu) {
  mu <- 4 * nu * nu
  term <- rep.int(1, length(x))
  s <- numeric(length(x))
  active <- rep.int(TRUE, length(x))
  k <- 0
  repeat {
    k <- k + 1
    nt <- -term * (mu - (2 * k - 1)^2) / (8 * k * x)
    active <- active & abs(nt) < abs(term)
    term <- ifelse(active, nt, 0)
    s <- s + term
    if (!any(active & abs(term) > 1e-17 * abs(1 + s)) || k >= 200) break
  }
  -0.5 * (log(2 * pi) + log(x)) + log1p(s)
}

# Coefficients of the Debye polynomials U_k(t) = t^k sum_j c_{k,j} t^(2j),
# k = 1, ..., 20 (DLMF 10.41.10, from the recurrence DLMF 10.41.9 in exact
# rational arithmetic), ascending in t^2.
DEBYE_U <- list(
  c(0.125, -0.20833333333333334),
  c(0.0703125, -0.4010416666666667, 0.3342013888888889),
  c(0.0732421875, -0.8912109375, 1.8464626736111112, -1.0258125964506173),
  c(0.112152099609375, -2.3640869140625, 8.78912353515625,
      -11.207002616222994, 4.669584423426247),
  c(0.22710800170898438, -7.368794359479632, 42.53499874538846,
      -91.81824154324002, 84.63621767460073, -28.212072558200244),
  c(0.5725014209747314, -26.491430486951554, 218.1905117442116,
      -699.5796273761325, 1059.9904525279999, -765.2524681411817,
      212.57013003921713),
  c(1.7277275025844574, -108.09091978839466, 1200.9029132163525,
      -5305.646978613403, 11655.393336864534, -13586.550006434138,
      8061.722181737309, -1919.457662318407),
  c(6.074042001273483, -493.915304773088, 7109.514302489364,
      -41192.65496889755, 122200.46498301746, -203400.17728041555,
      192547.00123253153, -96980.59838863752, 20204.29133096615),
  c(24.380529699556064, -2499.8304818112097, 45218.76898136273,
      -331645.1724845636, 1268365.2733216248, -2813563.226586534,
      3763271.297656404, -2998015.9185381066, 1311763.6146629772,
      -242919.18790055133),
  c(110.01714026924674, -13886.08975371704, 308186.4046126624,
      -2785618.1280864547, 13288767.166421818, -37567176.66076335,
      66344512.27472903, -74105148.21153265, 50952602.49266464,
      -19706819.118432228, 3284469.853072038),
  c(551.3358961220206, -84005.43360302408, 2243768.1779224495,
      -24474062.72573873, 142062907.7975331, -495889784.2750303,
      1106842816.8230145, -1621080552.1083372, 1553596899.57058,
      -939462359.6815784, 325573074.18576574, -49329253.66450996),
  c(3038.090510922384, -549842.3275722887, 17395107.553978164,
      -225105661.88941526, 1559279864.8792574, -6563293792.619285,
      17954213731.1556, -33026599749.800724, 41280185579.753975,
      -34632043388.158775, 18688207509.295826, -5866481492.051847,
      814789096.1183121),
  c(18257.755474293175, -3871833.442572613, 143157876.71888897,
      -2167164983.223795, 17634730606.83497, -87867072178.02327,
      287900649906.1506, -645364869245.3765, 1008158106865.3821,
      -1098375156081.2233, 819218669548.5773, -399096175224.4665,
      114498237732.0258, -14679261247.695616),
  c(118838.42625678325, -29188388.122220814, 1247009293.5127103,
      -21822927757.529224, 205914503232.41, -1196552880196.1816,
      4612725780849.132, -12320491305598.287, 23348364044581.84,
      -31667088584785.16, 30565125519935.32, -20516899410934.438,
      9109341185239.898, -2406297900028.504, 286464035717.679),
  c(832859.3040162893, -234557963.52225152, 11465754899.448236,
      -229619372968.24646, 2485000928034.0854, -16634824724892.48,
      74373122908679.14, -232604831188939.94, 523054882578444.6,
      -857461032982895.0, 1026955196082762.5, -889496939881026.5,
      542739664987659.75, -221349638702525.2, 54177510755106.05,
      -6019723417234.006),
  c(6252951.493434797, -2001646928.1917763, 110997405139.17902,
      -2521558474912.8545, 31007436472896.46, -236652530451649.25,
      1212675804250347.5, -4379325838364015.5, 1.1486706978449752e+16,
      -2.2268225133911144e+16, 3.213827526858624e+16,
      -3.4447226006485144e+16, 2.705471130619708e+16,
      -1.5129826322457682e+16, 5705782159023671.0, -1301012723549699.5,
      135522158703093.69),
  c(50069589.531988926, -18078220384.658062, 1128709145410.874,
      -28863837631414.76, 400044457043036.25, -3450385511846272.5,
      2.0064271476309532e+16, -8.270945651585064e+16,
      2.4960365126160426e+17, -5.62631788074636e+17, 9.575335098169139e+17,
      -1.2336116931960694e+18, 1.1961991142756308e+18,
      -8.592577980317548e+17, 4.4347954614171904e+17,
      -1.5552983504313904e+17, 3.3192764720355224e+16, -3254192619642669.0),
  c(425939216.5047669, -172283238717.3505, 12030115826419.191,
      -343965304743075.94, 5335106978708839.0, -5.1605093193485224e+16,
      3.37667624979061e+17, -1.5736434765189599e+18, 5.402894876715982e+18,
      -1.3970803516443374e+19, 2.757282981650519e+19,
      -4.178861444656839e+19, 4.859942729324836e+19, -4.301555703831444e+19,
      2.846521225167657e+19, -1.3639420410571592e+19, 4.47020096401231e+18,
      -8.966114215270463e+17, 8.30195760673191e+16),
  c(3836255180.2304335, -1727704012352.9995, 134124169151806.39,
      -4261935510426898.5, 7.351663610930971e+16, -7.921651119323832e+17,
      5.789887667664653e+18, -3.025566598990372e+19, 1.1707490535797259e+20,
      -3.434621399768417e+20, 7.756704953461136e+20, -1.360203777284994e+21,
      1.8571089321463453e+21, -1.9677247077053125e+21,
      1.6016898573693598e+21, -9.824438427689858e+20, 4.392792200888712e+20,
      -1.351217503435996e+20, 2.5563802960529236e+19,
      -2.242438856186775e+18),
  c(36468400807.06556, -18187262038511.04, 1561312393048467.2,
      -5.48403360388329e+16, 1.0461721131134344e+18,
      -1.2483700995047234e+19, 1.0126774169536592e+20,
      -5.8917941350694964e+20, 2.548961114664972e+21,
      -8.405915817108351e+21, 2.1487414815055883e+22,
      -4.302534303482379e+22, 6.783661642951883e+22, -8.423222750084323e+22,
      8.19433100543513e+22, -6.173206302884415e+22, 3.528435843903409e+22,
      -1.4787743528433614e+22, 4.285296082829494e+21,
      -7.671943936729004e+20, 6.393286613940837e+19)
)

# Number of Debye terms needed for an error below 2e-18 at every t in [0, 1],
# as a function of the smallest order nu (from the maxima of |U_k| on [0, 1]).
debye_terms <- function(nu) {
  m <- min(nu)
  if (m < 20) return(20L)
  brk <- c(20, 25, 30, 40, 50, 70, 100, 150, 300, 1000, 2000, 1e5)
  kk <- c(16L, 14L, 13L, 11L, 10L, 9L, 8L, 7L, 6L, 5L, 4L, 3L)
  kk[findInterval(m, brk)]
}

# sum_{k=1}^K U_k(t) / nu^k of the Debye expansion.
debye_sum <- function(t, nu) {
  K <- debye_terms(nu)
  v <- t / nu
  tt <- t * t
  vk <- 1
  s <- 0
  for (k in seq_len(K)) {
    cf <- DEBYE_U[[k]]
    p <- cf[k + 1L]
    for (j in k:1) p <- p * tt + cf[j]
    vk <- vk * v
    s <- s + vk * p
  }
  s
}

# The Debye expansion DLMF 10.41.3 of I_nu(nu z), z = x / nu, with
# eta = sqrt(1 + z^2) + log(z / (1 + sqrt(1 + z^2))). In terms of w = 1/z
# the exponent nu eta - x is nu (w / (1 + sqrt(1 + w^2)) - asinh(w)), with
# no cancellation at large z, and (1 + z^2)^(-1/4) = t^(1/2) with
# t = (1 + z^2)^(-1/2) = w / sqrt(1 + w^2).
lbi_debye <- function(x, nu) {
  w <- nu / x
  r <- sqrt(1 + w * w)
  t <- w / r
  nu * (w / (1 + r) - asinh(w)) - 0.5 * (log(2 * pi) + log(nu)) +
    0.5 * log(t) + log1p(debye_sum(t, nu))
}

# log C_p(kappa) = (p/2 - 1) log(kappa) - (p/2) log(2 pi) - log(I_{p/2-1}(kappa)),
# the log normalising constant of the von Mises-Fisher density on the unit
# sphere in R^p, for kappa >= 0 and real p >= 2. The large terms that cancel
# at large p are removed analytically in each region (nu = p/2 - 1):
#   kappa = 0     lgamma(p/2) - log(2) - (p/2) log(pi), one over the area of
#                 the sphere;
#   p = 3         log(kappa / (4 pi sinh(kappa)));
#   power series  nu log(2) + lgamma(nu + 1) - (nu + 1) log(2 pi)
#                 - log(sum_k (kappa^2/4)^k / (k! (nu+1)_k)), whose first
#                 terms are the value at kappa = 0, in the series region of
#                 log_bessel_i();
#   Debye         with z = kappa / nu and s = sqrt(1 + z^2) the terms
#                 nu log(z) of nu log(kappa) and of nu eta cancel, leaving
#                 nu log(nu) + nu (log(1 + s) - s) - (nu + 1/2) log(2 pi)
#                 + log(nu) / 2 + log(1 + z^2) / 4 - log(sum_k U_k / nu^k)
#                 (DLMF 10.41.3), used where log_bessel_i() uses it and,
#                 for nu >= 20, also where log_bessel_i() turns to Hankel's
#                 expansion (kappa >= 50 nu^2 + 50);
#   otherwise     through log_bessel_i(), where the orders are below 1 or
#                 (for 1 <= nu < 20) the argument is large enough for
#                 Hankel's expansion.
log_vmf_norm <- function(kappa, p) {
  if (length(p) != length(kappa)) {
    n <- max(length(kappa), length(p))
    kappa <- rep_len(kappa, n)
    p <- rep_len(p, n)
  }
  nu <- p / 2 - 1
  out <- kappa + p                    # NaN where either is NaN
  ok <- !is.na(out)
  zero <- ok & kappa == 0
  out[zero] <- lvn_zero(p[zero])
  out[ok & kappa == Inf] <- -Inf
  todo <- ok & kappa > 0 & kappa < Inf
  three <- todo & p == 3
  ser <- todo & !three & lbi_series_region(kappa, nu)
  deb <- todo & !three & !ser & nu >= 1 & (nu >= 20 | kappa < 50 * nu * nu + 50)
  gen <- todo & !three & !ser & !deb
  if (any(three)) out[three] <- lvn_three(kappa[three])
  if (any(ser)) {
    k <- kappa[ser]
    v <- nu[ser]
    out[ser] <- lvn_zero(p[ser]) - log1p(bessel_i_series_tail(k, v))
  }
  if (any(deb)) out[deb] <- lvn_debye(kappa[deb], nu[deb])
  if (any(gen)) {
    k <- kappa[gen]
    v <- nu[gen]
    out[gen] <- v * log(k) - (v + 1) * log(2 * pi) - log_bessel_i(k, v) - k
  }
  out
}

# log C_p(0) = lgamma(p/2) - log(2) - (p/2) log(pi), in double-double
# arithmetic for p < 120, where the terms cancel (to 0 near p = 19).
lvn_zero <- function(p) {
  out <- lgamma(p / 2) - log(2) - p / 2 * log(pi)
  mid <- which(p < 120)
  if (length(mid)) {
    h <- p[mid] / 2
    v <- dd_add(dd_lgamma(dd(h)), dd_neg(dd_add(DD_LOG_2, dd_mul_d(DD_LOG_PI, h))))
    out[mid] <- v$hi + v$lo
  }
  out
}

# p = 3: log(kappa / (4 pi sinh(kappa))), written as
# log(kappa) - log(4 pi) - kappa - log((1 - e^(-2 kappa)) / 2), and for small
# kappa as -log(4 pi) - log(sinh(kappa) / kappa) with the Taylor series of
# sinh(kappa) / kappa - 1.
lvn_three <- function(kappa) {
  small <- kappa < 0.1
  k2 <- kappa * kappa
  shc <- k2 / 6 * (1 + k2 / 20 * (1 + k2 / 42 * (1 + k2 / 72 *
                                              (1 + k2 / 110 * (1 + k2 / 156)))))
  ifelse(small, -log(4 * pi) - log1p(shc),
         log(kappa) - log(4 * pi) - kappa - log(-expm1(-2 * kappa)) + log(2))
}

# Debye region of log_vmf_norm(). For z > 1, with w = 1/z,
# nu log(nu) + nu log(1 + s) = nu log(kappa) + nu asinh(w) and
# nu s = kappa sqrt(1 + w^2), which do not overflow. Where the leading terms
# nu (log(nu (1 + s)) - s) and (nu + 1/2) log(2 pi) nearly cancel (around the
# kappa at which log C_p crosses 0, about 7e6 at p = 1e6), they are
# recomputed in double-double arithmetic, since each is of size p log(p)
# while the result may be of size 1.
lvn_debye <- function(kappa, nu) {
  z <- kappa / nu
  w <- nu / kappa
  big <- z > 1
  r <- sqrt(1 + w * w)
  s <- sqrt(1 + z * z)
  t <- ifelse(big, w / r, 1 / s)
  l1 <- ifelse(big, nu * log(kappa) + nu * asinh(w), nu * log(nu) + nu * log1p(s))
  l2 <- ifelse(big, kappa * r, nu * s)
  l3 <- (nu + 0.5) * log(2 * pi)
  lead <- l1 - l2 - l3
  rest <- 0.5 * log(nu) - 0.5 * log(t) - log1p(debye_sum(t, nu))
  redo <- which(abs(lead + rest) < 0.25 * (abs(l1) + l2 + l3) & z < 1e6)
  if (length(redo)) lead[redo] <- lvn_lead_dd(kappa[redo], nu[redo])
  lead + rest
}

# nu (log(nu (1 + s)) - s) - (nu + 1/2) log(2 pi), s = sqrt(1 + (kappa/nu)^2),
# in double-double arithmetic, rounded to double.
lvn_lead_dd <- function(kappa, nu) {
  z <- dd_div(dd(kappa), dd(nu))
  s <- dd_sqrt(dd_add(dd_mul(z, z), dd(1)))
  a <- dd_mul_d(dd_add(s, dd(1)), nu)
  v <- dd_mul_d(dd_add(dd_log(a), dd_neg(s)), nu)
  v <- dd_add(v, dd_neg(dd_mul_d(DD_LOG_2PI, nu + 0.5)))
  v$hi + v$lo
}

# Double-double numbers: pairs (hi, lo) of doubles with |lo| <= ulp(hi) / 2
# representing hi + lo, with the error-free sums and products of Knuth and
# Dekker (Dekker 1971; Hida, Li and Bailey 2001). Vectorised; the operands
# must stay below about 1e290 in size (Dekker's splitting). The operations
# build their lists themselves rather than through dd(): they are called in
# loops, on scalars too, where an R function call costs as much as the
# arithmetic. The product splits its factors inline for the same reason.
dd <- function(hi, lo = 0) list(hi = hi, lo = lo)
dd_neg <- function(a) list(hi = -a$hi, lo = -a$lo)
# The elements i of a.
dd_at <- function(a, i) list(hi = a$hi[i], lo = a$lo[i])
# a s for a power of two s: exact (but for underflow).
dd_scale <- function(a, s) list(hi = s * a$hi, lo = s * a$lo)
dd_quick_two_sum <- function(a, b) {
  s <- a + b
  list(hi = s, lo = b - (s - a))
}
dd_two_sum <- function(a, b) {
  s <- a + b
  bb <- s - a
  list(hi = s, lo = (a - (s - bb)) + (b - bb))
}
# The exact product a b = hi + lo of two doubles, splitting each factor into
# halves of 26 bits (t = (2^27 + 1) a).
dd_two_prod <- function(a, b) {
  p <- a * b
  t <- 134217729 * a
  ah <- t - (t - a)
  al <- a - ah
  t <- 134217729 * b
  bh <- t - (t - b)
  bl <- b - bh
  list(hi = p, lo = ((ah * bh - p) + ah * bl + al * bh) + al * bl)
}
dd_add <- function(a, b) {
  s <- a$hi + b$hi
  v <- s - a$hi
  e <- (a$hi - (s - v)) + (b$hi - v)
  t <- a$lo + b$lo
  w <- t - a$lo
  f <- (a$lo - (t - w)) + (b$lo - w)
  e <- e + t
  h <- s + e
  e <- e - (h - s) + f
  s <- h + e
  list(hi = s, lo = e - (s - h))
}
dd_mul <- function(a, b) {
  x <- a$hi
  y <- b$hi
  p <- x * y
  t <- 134217729 * x
  xh <- t - (t - x)
  xl <- x - xh
  t <- 134217729 * y
  yh <- t - (t - y)
  yl <- y - yh
  e <- (((xh * yh - p) + xh * yl + xl * yh) + xl * yl) + (x * b$lo + a$lo * y)
  s <- p + e
  list(hi = s, lo = e - (s - p))
}
dd_mul_d <- function(a, b) dd_mul(a, dd(b))
dd_div <- function(a, b) {
  q1 <- a$hi / b$hi
  r <- dd_add(a, dd_neg(dd_mul_d(b, q1)))
  q2 <- r$hi / b$hi
  r <- dd_add(r, dd_neg(dd_mul_d(b, q2)))
  q3 <- r$hi / b$hi
  q <- dd_quick_two_sum(q1, q2)
  dd_add(q, dd(q3))
}
dd_sqrt <- function(a) {
  x <- sqrt(a$hi)
  r <- dd_add(a, dd_neg(dd_two_prod(x, x)))
  dd_quick_two_sum(x, r$hi / (2 * x))
}

# pi, log(2), log(pi) and log(2 pi) to double-double precision.
DD_PI <- dd(0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53)
DD_LOG_2 <- dd(0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56)
DD_LOG_PI <- dd(0x1.250d048e7a1bdp+0, 0x1.7abf2ad8d5088p-57)
DD_LOG_2PI <- dd(0x1.d67f1c864beb5p+0, -0x1.65b5a1b7ff5dfp-54)

# Reciprocals 1/(2j + 1), j = 0, ..., 6, to double-double precision.
DD_INV_ODD <- local({
  d <- 2 * (0:6) + 1
  hi <- 1 / d
  e <- dd_two_prod(hi, d)
  dd(hi, -(e$hi - 1 + e$lo) / d)
})

# log(a) for a double-double a > 0: a = 2^e m with m in [1/sqrt(2), sqrt(2)],
# log(m) = 4 log(m^(1/4)) and log(m^(1/4)) = 2 atanh(u) =
# 2 sum_j u^(2j+1) / (2j + 1) with u = (m^(1/4) - 1) / (m^(1/4) + 1),
# |u| <= 0.044, summed to 2^-110 by Horner's rule (the terms from u^15 on in
# double precision).
dd_log <- function(a) {
  e <- round(log2(a$hi))
  m <- dd_sqrt(dd_sqrt(dd_scale(a, 2^-e)))
  u <- dd_div(dd_two_sum(m$hi - 1, m$lo), dd_add(m, dd(1)))
  u2 <- dd_mul(u, u)
  x <- u2$hi
  sum <- dd(1 / 15 + x * (1 / 17 + x * (1 / 19 + x * (1 / 21 + x / 23))))
  for (j in 7:1) {
    sum <- dd_add(dd_mul(sum, u2), dd_at(DD_INV_ODD, j))
  }
  lm <- dd_scale(dd_mul(u, sum), 8)
  le <- dd_add(dd_two_prod(e, DD_LOG_2$hi), dd(e * DD_LOG_2$lo))
  dd_add(le, lm)
}

# log(Gamma(y)) for a double-double y with 0 < y <= 1e15, to double-double
# precision: Stirling's series (DLMF 5.11.1) at Y = y + m >= 10, eleven
# terms (the first neglected is below 2e-21), and
# lgamma(y) = lgamma(Y) - log(y (y + 1) ... (y + m - 1)).
dd_lgamma <- function(y) {
  m <- pmax(0, ceiling(10 - y$hi))
  n <- length(y$hi)
  prod <- dd(rep_len(1, n), rep_len(0, n))
  Y <- dd(y$hi, rep_len(y$lo, n))
  for (j in seq_len(max(m, 0))) {
    # Elements with fewer shifts are multiplied by 1 and kept.
    sh <- j <= m
    prod <- dd_mul(prod, dd(ifelse(sh, Y$hi, 1), ifelse(sh, Y$lo, 0)))
    Y <- dd_add(Y, dd(as.numeric(sh)))
  }
  r <- 1 / Y$hi
  r2 <- r * r
  corr <- r * (1 / 12 + r2 * (-1 / 360 + r2 * (1 / 1260 + r2 * (-1 / 1680 +
          r2 * (1 / 1188 + r2 * (-691 / 360360 + r2 * (1 / 156 +
          r2 * (-3617 / 122400 + r2 * (43867 / 244188 +
          r2 * (-174611 / 125400 + r2 * 77683 / 5796))))))))))
  v <- dd_mul(dd_add(Y, dd(-0.5)), dd_log(Y))
  v <- dd_add(v, dd_neg(Y))
  v <- dd_add(v, dd_scale(DD_LOG_2PI, 0.5))
  v <- dd_add(v, dd(corr))
  dd_add(v, dd_neg(dd_log(prod)))
}

# A_p'(kappa), the derivative of A_p(kappa) = I_{p/2}(kappa) / I_{p/2-1}(kappa),
# for kappa >= 0 (+Inf gives 0) and p > 0 finite. No formula of the form
# 1 - A^2 - (p - 1) A / kappa is used: it cancels catastrophically for large
# kappa. Two representations without cancellation instead:
#
# * Power series (kappa < 30 and p < 80). With nu = p/2 - 1, y = kappa^2/4,
#   I_nu(kappa)^2 = (kappa/2)^(2 nu) sum_k a_k y^k with
#     a_k = Gamma(2nu+2k+1) / (k! Gamma(2nu+k+1) Gamma(nu+k+1)^2)
#   (the Cauchy product of the two series of I_nu, summed by Vandermonde), and
#   I_nu^2 - I_{nu+1}^2 - (2nu+1)/kappa I_nu I_{nu+1} has the same expansion
#   with a_k multiplied by w_k = (2nu+1) / (2 (nu+k+1) (2nu+k+1)) (w_0 = 1/p).
#   Since A' = 1 - A^2 - (2nu+1) A/kappa, A' is the weighted mean
#   sum a_k w_k y^k / sum a_k y^k of positive weights: no cancellation for
#   p >= 1 (at p = 1 only w_0 = 1 is non-zero and A' = sech^2 kappa). The
#   terms peak near k = kappa; how many are summed comes from a bound on
#   the tail (terms_needed below), at most about kappa + 7 sqrt(kappa) + 10.
#   a_k y^k stays below e^(2 kappa), far from overflow.
#
# * Uniform expansion (otherwise). With mu = (p - 1)/2, the ratio R = A_p
#   solves the Riccati equation R' = 1 - R^2 - 2 mu R / kappa. Put
#   s = sqrt(mu^2 + kappa^2), t = mu/s (the variable t of DLMF 10.41) and
#   u = sqrt(1 - t^2), so that d/dkappa = -(t^2 u / mu) d/dt. The formal
#   solution R = sum_k mu^-k u q_k(t), q_0 = 1/(1 + t), is found order by
#   order: with q_k = P_k/(1 + t),
#     P_0 = 1,
#     P_k = (t^2 ((1 - t^2) P_{k-1}' - P_{k-1})
#            - (1 - t) sum_{i=1}^{k-1} P_i P_{k-i}) / 2,
#   and differentiating term by term gives
#     A' = t^2/(mu (1 + t)) sum_k mu^-k H_k(t),  H_k = P_k - (1 - t^2) P_k',
#   where H_k is a polynomial divisible by t^k. Writing H_k = t^k G_k(t),
#     A' = (t/s)/(1 + t) sum_k s^-k G_k(t),   G_0 = 1,
#   which holds for every mu (also mu <= 0) and is an expansion in 1/s: in
#   1/mu uniformly in kappa when mu is large (it is the Debye expansion of
#   the ratio), in 1/kappa when kappa is large (Hankel's expansion). Terms
#   are taken up to k = 30 or until a bound on them falls below 2^-60;
#   where the expansion is used (s >= 30) the truncation error, measured
#   against mpmath, stays below 2e-17. For kappa >= 30 the exponentially
#   small part that the formal series misses is added as
#   cos(pi mu) sech^2(kappa): exact at p = 1, where the algebraic part
#   vanishes, and right to leading order at p = 3 (-csch^2 kappa, from
#   A_3 = coth(kappa) - 1/kappa). It matters only for p within about 1e-6
#   of 1, where the algebraic part (p - 1)/(2 kappa^2) is not large
#   against it and the p = 1 value is right to O(p - 1); elsewhere it is
#   below 1e-16 of the result (below 1e-20 once |p - 1| > 0.01).
#
# The leading factor t/s = mu/s^2 underflows to 0 only where A' itself is
# below the smallest double.
aprime_exact <- local({
  # Coefficients of G_k (ascending powers of t), k = 0, ..., kmax, bounds of
  # |G_k(t)| for |t| up to each point of tau_grid, and from them the log(s)
  # beyond which k terms suffice; built on first use.
  kmax <- 30L
  coefs <- NULL
  bounds <- NULL
  thresholds <- NULL
  tau_grid <- c(2^-(20:1), 0.75, 1)

  poly_mul <- function(a, b) {
    out <- numeric(length(a) + length(b) - 1L)
    for (i in seq_along(a)) {
      j <- i - 1L + seq_along(b)
      out[j] <- out[j] + a[i] * b
    }
    out
  }
  poly_add <- function(a, b) {
    n <- max(length(a), length(b))
    c(a, numeric(n - length(a))) + c(b, numeric(n - length(b)))
  }
  poly_deriv <- function(a) {
    if (length(a) < 2L) 0 else a[-1L] * seq_len(length(a) - 1L)
  }
  build <- function() {
    P <- vector("list", kmax + 1L)
    P[[1L]] <- 1
    for (k in seq_len(kmax)) {
      prev <- P[[k]]
      d <- poly_add(poly_mul(c(1, 0, -1), poly_deriv(prev)), -prev)
      acc <- c(0, 0, d)  # t^2 ((1 - t^2) P' - P)
      if (k >= 2L) {
        conv <- 0
        for (i in seq_len(k - 1L)) {
          conv <- poly_add(conv, poly_mul(P[[i + 1L]], P[[k - i + 1L]]))
        }
        acc <- poly_add(acc, -poly_mul(c(1, -1), conv))
      }
      P[[k + 1L]] <- acc / 2
    }
    G <- lapply(seq_len(kmax + 1L) - 1L, function(k) {
      Pk <- P[[k + 1L]]
      H <- poly_add(Pk, -poly_mul(c(1, 0, -1), poly_deriv(Pk)))
      H <- H[(k + 1L):length(H)]
      # Trailing zeros (the degree of H_k is 3k) are dropped.
      H[seq_len(max(which(H != 0), 1L))]
    })
    coefs <<- G
    # log of sum_j |c_kj| tau^j, a bound of |G_k(t)| for 0 <= |t| <= tau,
    # on a grid of tau (rows k = 1..kmax, columns tau_grid).
    bounds <<- vapply(tau_grid, function(tau) {
      vapply(G[-1L], function(g) log(sum(abs(g) * tau^(seq_along(g) - 1L))), 0)
    }, numeric(kmax))
    thresholds <<- apply((bounds + 60 * log(2)) / seq_len(kmax), 2L, cummin)
  }

  horner <- function(cf, x) {
    v <- cf[length(cf)]
    for (j in rev(seq_len(length(cf) - 1L))) v <- v * x + cf[j]
    v
  }

  # Terms needed by the series: past the peak the ratio of consecutive
  # terms is at most kappa^2 / (k (k - 1/2)) for p >= 1, so once the product
  # of these ratios from the peak (k = kappa) falls below 2^-64 the rest no
  # longer changes the sums. Tabulated on a grid of kappa (taking the upper
  # end of each cell, which needs the most terms).
  kappa_grid <- c(0, 2^-(30:1), seq(1.25, 30, by = 0.25))
  terms_needed <- vapply(kappa_grid, function(x) {
    if (x == 0) return(1L)
    lr <- 0
    k <- 0
    repeat {
      k <- k + 1
      if (k > x) lr <- lr + log(x^2 / (k * (k - 0.5)))
      if (k > x + 1 && lr < -64 * log(2)) return(as.integer(k))
    }
  }, 0L)

  series <- function(kappa, p) {
    # With p the same for every element the coefficients are scalars.
    nu <- if (all(p == p[1L])) p[1L] / 2 - 1 else p / 2 - 1
    y <- kappa^2 / 4
    need <- terms_needed[findInterval(kappa, kappa_grid, left.open = TRUE) + 1L]
    ord <- order(need, decreasing = TRUE)
    need <- need[ord]
    y <- y[ord]
    if (length(nu) > 1L) nu <- nu[ord]
    a <- rep(1, length(y))
    num <- rep(1, length(y)) / (2 * nu + 2)
    den <- a
    # The sums of the elements that have finished, in their sorted order.
    done_num <- done_den <- NULL
    # count[k]: the number of elements that need k terms or more.
    count <- rev(cumsum(rev(tabulate(need, nbins = need[1L]))))
    for (k in seq_len(need[1L])) {
      # Elements that need fewer terms keep their sums: only the first m
      # (sorted by need) are updated.
      m <- count[k]
      if (m < length(y) %/% 2L) {
        j <- seq_len(m)
        y <- y[j]; a <- a[j]
        if (length(nu) > 1L) nu <- nu[j]
        keep_num <- num; keep_den <- den
        num <- num[j]; den <- den[j]
        fin <- seq.int(m + 1L, length(keep_num))
        done_num <- c(keep_num[fin], done_num)
        done_den <- c(keep_den[fin], done_den)
      }
      # a_k / a_{k-1}; (2nu+2k-1)/(2nu+k) is 1 at k = 1, where both vanish
      # at p = 1.
      f <- if (k == 1) 1 else (2 * nu + 2 * k - 1) / (2 * nu + k)
      a <- a * (y * ((2 * nu + 2 * k) * f / (k * (nu + k)^2)))
      num <- num + a * ((2 * nu + 1) / (2 * (nu + k + 1) * (2 * nu + k + 1)))
      den <- den + a
    }
    out <- numeric(length(ord))
    out[ord] <- c(num, done_num) / c(den, done_den)
    out
  }

  uniform <- function(kappa, p) {
    if (is.null(coefs)) build()
    mu <- (p - 1) / 2
    am <- abs(mu)
    s <- ifelse(kappa >= am, kappa * sqrt(1 + (am / kappa)^2),
                am * sqrt(1 + (kappa / am)^2))
    t <- mu / s
    # Number of terms per element: the first k whose bound on
    # |s^-k G_k(t)| is below 2^-60, at most kmax.
    # The bound at k is small when log(s) > L_k = (log bound_k + 60 log 2)/k,
    # so the first such k is one more than the number of running minima
    # of L that are >= log(s) (one column of thresholds per grid point).
    col <- findInterval(abs(t), tau_grid, left.open = TRUE) + 1L
    ls <- log(s)
    need <- integer(length(s))
    for (cl in unique(col)) {
      i <- which(col == cl)
      need[i] <- findInterval(-ls[i], -thresholds[, cl]) + 1L
    }
    need <- pmin(need, kmax)
    ord <- order(need, decreasing = TRUE)
    need <- need[ord]; tt <- t[ord]; is <- 1 / s[ord]
    # Over the first m elements (those still summing): the largest |t| (as
    # its grid point) and the smallest s, which bound the terms of G_k
    # that can still matter.
    tau_max <- tau_grid[cummax(col[ord])]
    s_min <- cummin(s[ord])
    count <- rev(cumsum(rev(tabulate(need, nbins = kmax))))
    sum <- rep(1, length(tt))
    pw <- rep(1, length(tt))
    for (k in seq_len(need[1L])) {
      m <- count[k]
      j <- seq_len(m)
      # Drop the powers t^i of G_k whose total is below 2^-64 s^k: for
      # small t (large kappa against p) a few suffice.
      cf <- coefs[[k + 1L]]
      tail <- rev(cumsum(rev(abs(cf) * tau_max[m]^(seq_along(cf) - 1L))))
      deg <- sum(tail * s_min[m]^-k >= 2^-64)
      pw[j] <- pw[j] * is[j]
      sum[j] <- sum[j] + pw[j] * horner(cf[seq_len(max(deg, 1L))], tt[j])
    }
    val <- numeric(length(tt))
    val[ord] <- (tt / s[ord]) / (1 + tt) * sum
    # The exponentially small part, only where it is below 4 e^-60 of the
    # algebraic part's scale (elsewhere the order is large and it is e^-2mu
    # smaller still).
    big <- kappa >= 30
    # 4 e^-2kappa / (1 + e^-2kappa)^2 = sech^2 kappa, with e^-kappa squared
    # last so that a subnormal result is rounded once.
    e <- exp(-kappa[big])
    val[big] <- val[big] + cospi(mu[big]) * ((4 * e) * e / (1 + e * e)^2)
    val
  }

  function(kappa, p) {
    kappa <- abs(kappa)
    if (length(p) != length(kappa)) p <- rep_len(p, length(kappa))
    out <- kappa + p  # NA and NaN propagate
    ok <- !is.na(out)
    ser <- ok & kappa < 30 & p < 80
    uni <- ok & !ser
    if (any(ser)) out[ser] <- series(kappa[ser], p[ser])
    if (any(uni)) out[uni] <- uniform(kappa[uni], p[uni])
    out
  }
})
