# References for charts launched with known process statistics, base R 4.2.
# Rscript known.R > known.txt
out <- function(name, v) cat(name, ":", formatC(v, digits = 15, format = "g"), "\n")
d2 <- function(n) integrate(function(w) 1 - ptukey(w, n, Inf), 0, Inf, rel.tol = 1e-12)$value
d3 <- function(n) {
  m2 <- 2 * integrate(function(w) w * (1 - ptukey(w, n, Inf)), 0, Inf, rel.tol = 1e-12)$value
  sqrt(m2 - d2(n)^2)
}
K <- 3; n <- 5
# Subgroups of five with sigma 2 and mean 10 known: mean chart and range
# chart (its centre from the known sigma).
s <- 2; mu <- 10
out("kMean", c(mu, mu - K * s / sqrt(n), mu + K * s / sqrt(n)))
out("kRange", c(d2(n) * s, max(0, d2(n) * s - K * d3(n) * s), d2(n) * s + K * d3(n) * s))
# Nile individuals, span 2, sigma 150 and mean 900 known.
s <- 150; mu <- 900
out("kInd", c(mu, mu - K * s, mu + K * s))
out("kMR", c(d2(2) * s, max(0, d2(2) * s - K * d3(2) * s), d2(2) * s + K * d3(2) * s))
# p chart, samples of 100, known rate 0.04.
p <- 0.04; m <- 100
out("kP", c(p, max(0, p - K * sqrt(p * (1 - p) / m)), p + K * sqrt(p * (1 - p) / m)))
# Moving average of span 3 on subgroups of five, sigma 2 and mean 10 known.
set.seed(1); x <- rnorm(125, 10, 2)
means <- colMeans(matrix(x, nrow = 5))
ma <- sapply(seq_along(means), function(i) mean(means[max(1, i - 3 + 1):i]))
h <- sapply(seq_along(means), function(i) K * 2 / sqrt(n * min(i, 3)))
out("kMa", ma); out("kMaLower", 10 - h); out("kMaUpper", 10 + h)
