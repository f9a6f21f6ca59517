# Draws man/figures/README-fit.png, the figure of the README example.
# Run from the package root with the package installed:
#   Rscript tools/make_readme_figure.R
library(ondrel)

set.seed(42)
y <- c(rvm(60, mu = 1, kappa = 4), NA)
fit <- vm_fit(y)

grDevices::png("man/figures/README-fit.png", width = 900, height = 450,
               res = 96)
plot(fit)
grDevices::dev.off()
