# Data and references of the CUSUM scenarios, base R only:
#   Rscript cusum_charts.R
# cusum_data.txt: the 100 values of set.seed(5) (50 around 10, 50 around
# 11, sd 2) in a column named "Row 1", the name Tables > Transpose gives
# the column of the limits table; cusum_limits.txt: target 10, sigma 2 and
# shift 1, transposed in the scenario into a table of keywords.
set.seed(5)
x <- c(rnorm(50, 10, 2), rnorm(50, 11, 2))
writeLines(c("Row 1", trimws(format(x, digits = 15))), "cusum_data.txt")
writeLines(c("_Target\t_Sigma\t_Shift", "10\t2\t1"), "cusum_limits.txt")
# Subgroups of four (the dialog's preset size): sums in sigma units,
# z = (mean - 10) / (2 / sqrt(4)); h = 2 (the preset), k = shift / 2.
g <- rep(1:25, each = 4)
z <- (tapply(x, g, mean) - 10) / (2 / sqrt(4))
k <- 0.5
up <- numeric(25); s <- 0
for (i in 1:25) { s <- max(0, s + z[i] - k); up[i] <- s }
cat("two-sided sums:", format(cumsum(z), digits = 7), "\n")
cat("upper sums:", format(up, digits = 7), "\n")

# cusum_two: the dialog's preset for a two-sided chart is K sigma 3, so
# alpha = 2 (1 - pnorm(3)) and h = ln(2 / alpha) / shift.
alpha <- 2 * (1 - pnorm(3)); h <- log(2 / alpha)
# Save Limits writes each number in a field of eight, as many significant
# digits as fit, trailing zeros dropped.
cell <- function(v) {
  for (d in 15:1) {
    s <- format(signif(v, d), digits = 15, scientific = FALSE)
    if (nchar(s) <= 8) return(sprintf("%8s", s))
  }
}
limits <- c("_LimitsKey\tRow 1",
            paste0(c("_Sample Size", "_KSigma", "_Alpha", "_H", "_K", "_Target", "_Sigma", "_Shift",
                     "_Head Start", "_Two Sided", "_Data Units"), "\t",
                   sapply(c(4, 3, alpha, h, 0.5, 10, 2, 1, 0, 1, 0), cell)))
writeBin(charToRaw(paste0(paste(limits, collapse = "\r\n"), "\r\n")), "cusum_two_limits.txt")
# The hand tool on subgroup 10 selects its rows.
writeBin(charToRaw(paste0(paste(which(g == 10), collapse = "\r\n"), "\r\n")), "cusum_two_selected.txt")
# The run lengths shown (k 0.5, shift 1, no head start): the integral
# equation on 96 Gauss-Legendre nodes, as in quality/cusum/tests/data/refs.R.
gl <- function(n) {
  b <- (1:(n - 1)) / sqrt(4 * (1:(n - 1))^2 - 1)
  J <- matrix(0, n, n); J[cbind(1:(n - 1), 2:n)] <- b; J[cbind(2:n, 1:(n - 1))] <- b
  e <- eigen(J, symmetric = TRUE); o <- order(e$values)
  list(t = e$values[o], w = 2 * e$vectors[1, o]^2)
}
one <- function(w, h, n = 96) {
  q <- gl(n); x <- (1 + q$t) * h / 2; c <- (h / 2) / sqrt(2 * pi)
  A <- diag(n)
  for (i in 1:n) A[i, ] <- (1:n == i) - q$w * c * exp(-(x - x[i] - w)^2 / 2)
  X <- solve(A, cbind(pnorm(x + w - h), 1))
  (1 + c * sum(q$w * X[, 2] * exp(-(x - w)^2 / 2))) / (pnorm(w - h) + c * sum(q$w * X[, 1] * exp(-(x - w)^2 / 2)))
}
cat("two-sided ARL at shift:", format(1 / (1 / one(0.5, h) + 1 / one(-1.5, h)), nsmall = 3),
    " in control:", format(one(-0.5, h) / 2, nsmall = 3), "\n")

# cusum_upper: one-sided, h 2 given (the preset), k = shift / 2, so no
# alpha, K sigma or beta are written.
limits <- c("_LimitsKey\tRow 1",
            paste0(c("_Sample Size", "_H", "_K", "_Target", "_Sigma", "_Shift", "_Head Start", "_Two Sided",
                     "_Data Units"), "\t", sapply(c(4, 2, 0.5, 10, 2, 1, 0, 0, 0), cell)))
writeBin(charToRaw(paste0(paste(limits, collapse = "\r\n"), "\r\n")), "cusum_upper_limits.txt")
cat("first upper sum above h = 2: subgroup", which(up > 2)[1], "\n")
