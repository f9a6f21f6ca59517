# Accuracy and speed of kappa_mle(), and speed of vm_fit() and its plot.
# Figures from one run, side by side; timings on a shared machine are noisy.
#   Rscript bench/fit.R [n_angles]        (default 1e8; 1e7 if memory is short)
suppressPackageStartupMessages(library(ondrel))

args <- commandArgs(trailingOnly = TRUE)
n_big <- if (length(args)) as.numeric(args[1]) else 1e8

time_it <- function(expr, reps = 5L) {
  e <- substitute(expr)
  pf <- parent.frame()
  eval(e, pf)
  median(vapply(seq_len(reps), function(i)
    system.time(eval(e, pf), gcFirst = FALSE)[["elapsed"]], numeric(1)))
}

cat(sprintf("machine: %d cores, %s\n\n", parallel::detectCores(),
            R.version.string))

# 1. Accuracy against the mpmath roots of tests/testthat/ref.
ref_file <- file.path("tests", "testthat", "ref", "kappa_mle_roots.csv")
raw <- utils::read.csv(ref_file, colClasses = "character")
tab <- data.frame(p = as.numeric(raw$p_hex), rho = as.numeric(raw$rho_hex),
                  kappa = as.numeric(raw$kappa_hex),
                  cond = as.numeric(raw$cond_hex))
got <- kappa_mle(tab$rho, tab$p)
ratio <- abs(got - tab$kappa) / tab$kappa / (4 * 2^-53 * (1 + tab$cond))
# Roots beyond the largest double must come out as Inf.
over <- is.infinite(tab$kappa)
ratio[over] <- ifelse(got[over] == Inf, 0, Inf)
cat("kappa_mle: relative error / (4 eps (1 + cond)), worst over rho in",
    "[1e-300, 1 - 2^-53] (goal <= 1)\n")
for (p in unique(tab$p)) {
  cat(sprintf("  p = %-6g %8.3f%s\n", p, max(ratio[tab$p == p]),
              if (any(over[tab$p == p]))
                sprintf("   (%d roots beyond the largest double: Inf)",
                        sum(over[tab$p == p])) else ""))
}

# 2. Speed at p = 2 against the Newton-Fourier routine alone.
set.seed(1)
rho <- runif(1e5, 0, 0.999)
# Timed alternately, 21 times each, so that both see the same load.
tt <- replicate(21, c(
  system.time(.Call(ondrel:::solve_kappa_Newton_Fourier, rho, 100L),
              gcFirst = FALSE)[["elapsed"]],
  system.time(kappa_mle(rho), gcFirst = FALSE)[["elapsed"]]))
t_routine <- median(tt[1, ])
t_mle <- median(tt[2, ])
cat(sprintf("\nkappa_mle, p = 2, rho uniform in [0, 0.999] (%g elements)\n",
            length(rho)))
cat(sprintf("  routine alone   %8.1f ns/element\n", 1e9 * t_routine / length(rho)))
cat(sprintf("  kappa_mle       %8.1f ns/element\n", 1e9 * t_mle / length(rho)))
cat(sprintf("  time ratio      %8.2f   (goal <= 2)\n", t_mle / t_routine))

# 3. vm_fit on a large sample, 8 threads against 1.
cat(sprintf("\nvm_fit on %g angles\n", n_big))
set.seed(2)
y <- 1 + 0.7 * rnorm(n_big)
t1 <- time_it(vm_fit(y, ncores = 1), reps = 3L)
t8 <- time_it(vm_fit(y, ncores = 8), reps = 3L)
cat(sprintf("  ncores = 1      %8.2f s\n", t1))
cat(sprintf("  ncores = 8      %8.2f s\n", t8))
cat(sprintf("  speed-up        %8.2f x  (goal >= 4)\n", t1 / t8))

# 4. Plot of a fit of 1e7 angles.
fit <- vm_fit(if (n_big >= 1e7) y[seq_len(1e7)] else 1 + 0.7 * rnorm(1e7),
              ncores = 8)
rm(y)
file <- tempfile(fileext = ".png")
t_plot <- time_it({
  grDevices::png(file, width = 900, height = 450)
  plot(fit)
  grDevices::dev.off()
}, reps = 3L)
unlink(file)
cat(sprintf("\nplot of a 1e7-angle fit (png) %6.2f s  (goal < 2)\n", t_plot))
