# References for the kernel density curve and the normal quantile plot, from
# R 4.2:  Rscript dens.R  (in this folder) writes dens.txt.
# The curve is a Gaussian kernel density on 64 grid points from lo to hi,
# lo + k (hi - lo)/64; its bandwidth is 0.9 sd n^(-1/5) (given to density()
# as bw, since R's default rule differs). lo and hi are those of an axis from
# 0 to 30: lo = -3h, hi = 30 * 64/63 + 3h.
options(digits = 15)
out <- file("dens.txt", "w")
put <- function(key, v) writeLines(paste(key, paste(format(v, digits = 15), collapse = " ")), out)
x <- cars$speed
h <- 0.9 * sd(x) * length(x)^(-1/5)
grid <- function(h) { lo <- -3 * h; hi <- 30 * 64 / 63 + 3 * h; lo + (0:63) * (hi - lo) / 64 }
for (bw in c(h, 8)) {
  g <- grid(bw)
  key <- if (bw == h) "cars" else "cars_h8"
  put(paste0(key, ".h"), bw)
  put(paste0(key, ".density"), density(x, bw = bw, kernel = "gaussian", from = g[1], to = g[64], n = 64)$y)
  put(paste0(key, ".exact"), sapply(g, function(t) mean(dnorm(t, x, bw))))
}
# Frequencies: values 10, 12, 20 with counts 1, 2, 5, bandwidth 1.5.
g <- grid(1.5)
put("freq.density", density(c(10, 12, 20), bw = 1.5, weights = c(1, 2, 5) / 8, from = g[1], to = g[64], n = 64)$y)
# Normal scores of the quantile plot: p = (2c + w + 1)/(2(N + 1)), which is
# ppoints with a = 0 for unit frequencies; ties keep their sorted order.
put("cars.qnorm", qnorm(ppoints(50, a = 0)))
put("freq.qnorm", qnorm(c(2 * 0 + 1 + 1, 2 * 1 + 2 + 1, 2 * 3 + 5 + 1) / (2 * (8 + 1))))
# Lilliefors band at z = -2.5, -2.25, ..., 2.5 for N = 20 (critical value 0.19)
# and N = 50 (0.886/sqrt(50)).
z <- seq(-2.5, 2.5, by = 0.25)
for (n in c(20, 50)) {
  cv <- if (n == 20) 0.19 else 0.886 / sqrt(n)
  put(paste0("band", n, ".upper"), qnorm(pmin(pnorm(z) + cv, 0.9999999999)))
  put(paste0("band", n, ".lower"), qnorm(pmax(pnorm(z) - cv, 1e-10)))
}
close(out)
