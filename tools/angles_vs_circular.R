# vm_fit() against circular::mle.vonmises() on circular's data sets: the
# difference of mu (radians, circular), and kappa relative to the exact root
# of circular::A1() and to mle.vonmises()'s A1inv() approximation.
# Run: R_LIBS=<library with ondrel> Rscript tools/angles_vs_circular.R
suppressMessages({library(ondrel); library(circular)})
e <- new.env()
data(list = c("fisherB1c","fisherB3c","fisherB4c","fisherB7c","fisherB9c","fisherB11c","fisherB12c","fisherB18c","fisherB20c","ncfrog","wind","pigeons"), package = "circular", envir = e)
S <- list(fisherB1c=e$fisherB1c, fisherB3c=e$fisherB3c, fisherB4c=e$fisherB4c, fisherB7c=e$fisherB7c, fisherB9c=e$fisherB9c, fisherB11c=e$fisherB11c, fisherB12c=e$fisherB12c, fisherB18c=e$fisherB18c$theta, fisherB20c=e$fisherB20c$theta, ncfrog=e$ncfrog, ncfrog_rad=e$ncfrog.rad, wind=circular(e$wind), pigeons=circular(e$pigeons$bearing[e$pigeons$treatment=="c"], units="degrees", template="geographics"))
res <- t(sapply(names(S), function(nm) { x <- S[[nm]]; x <- x[!is.na(x)]; u <- attr(x,"circularp")$units; sc <- c(radians=1,degrees=pi/180,hours=pi/12)[[u]]; h <- 2*pi/sc
 f <- vm_fit(x); r <- mle.vonmises(x, bias=FALSE); d <- (coef(f)[["mu"]] - as.numeric(r$mu)) %% h; d <- min(d, h-d)*sc
 rho <- rho.circular(x); k <- uniroot(function(k) A1(k)-rho, c(1e-8,500), tol=1e-13)$root
 c(mu_diff_rad = d, kappa_rel_exact = abs(coef(f)[["kappa"]]/k-1), kappa_rel_A1inv = abs(coef(f)[["kappa"]]/r$kappa-1)) }))
print(signif(res, 2)); print(apply(res, 2, max))
