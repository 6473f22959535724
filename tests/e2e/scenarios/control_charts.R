# Data and saved-limits references of the control chart scenarios, base R 4.2.
# Rscript control_charts.R   (run in this folder; writes control_*.txt)
d2 <- function(n) integrate(function(w) 1 - ptukey(w, n, Inf), 0, Inf, rel.tol = 1e-12)$value
d3 <- function(n) {
  m2 <- 2 * integrate(function(w) w * (1 - ptukey(w, n, Inf)), 0, Inf, rel.tol = 1e-12)$value
  sqrt(m2 - d2(n)^2)
}
put <- function(file, df) {
  con <- file(file, "wb")
  writeLines(paste(names(df), collapse = "\t"), con, sep = "\n")
  for (i in seq_len(nrow(df))) writeLines(paste(df[i, ], collapse = "\t"), con, sep = "\n")
  close(con)
}
set.seed(1); x <- rnorm(125, 10, 2)
put("control_xbar.txt", data.frame("Column 1" = formatC(x, digits = 15, format = "g"), check.names = FALSE))
set.seed(2); d <- rbinom(30, 100, 0.05)
put("control_p.txt", data.frame("Column 1" = d, check.names = FALSE))
y <- as.vector(Nile)
put("control_nile.txt", data.frame("Column 1" = y, check.names = FALSE))

# A saved limits table as the scenario writes it: tab-delimited, CR LF,
# numbers right-aligned in 8 characters with as many significant digits
# as fit.
fmt8 <- function(v) {
  if (is.na(v)) return("        ")
  for (d in 7:1) { s <- formatC(v, digits = d, format = "g"); if (nchar(s) <= 8) break }
  formatC(s, width = 8)
}
limits <- function(file, keys, ...) {
  cols <- list(...)
  con <- file(file, "wb")
  cat(paste(c("_LimitsKey", names(cols)), collapse = "\t"), "\r\n", sep = "", file = con)
  for (i in seq_along(keys))
    cat(paste(c(keys[i], sapply(cols, function(v) fmt8(v[i]))), collapse = "\t"), "\r\n", sep = "", file = con)
  close(con)
}
K <- 3; n <- 5; g <- matrix(x, nrow = n)
R <- apply(g, 2, function(v) diff(range(v))); s <- mean(R) / d2(n); m <- mean(x)
limits("control_xbar_limits.txt",
       c("_Sample Size", "_KSigma", "_Alpha", "_Std Dev", "_Mean", "_LCL", "_UCL", "_AvgR", "_LCLR", "_UCLR"),
       "Column 1" = c(n, K, 2 * (1 - pnorm(K)), s, m, m - K * s / sqrt(n), m + K * s / sqrt(n),
                      d2(n) * s, max(0, d2(n) * s - K * d3(n) * s), d2(n) * s + K * d3(n) * s))

# Individual measurements and moving ranges of Nile, span 2.
w <- 2; mr <- abs(diff(y)); rb <- mean(mr); s <- rb / d2(w)
limits("control_ir_limits.txt",
       c("_Range Span", "_KSigma", "_Alpha", "_Std Dev", "_Mean", "_LCL", "_UCL", "_AvgR", "_LCLR", "_UCLR"),
       "Column 1" = c(w, K, 2 * (1 - pnorm(K)), s, mean(y), mean(y) - K * s, mean(y) + K * s,
                      rb, max(0, rb - K * d3(w) * s), rb + K * d3(w) * s))

# p chart of 30 binomial counts of 100.
pb <- sum(d) / 3000; sp <- sqrt(pb * (1 - pb) / 100)
# With K given, the alpha stored is that of the limits on the continuous
# binomial tail: P(X >= U) = I_p(U, n + 1 - U) at U = 100 UCL (the LCL is 0).
ucl <- pb + K * sp
limits("control_p_limits.txt", c("_Sample Size", "_KSigma", "_Alpha", "_P", "_LCL", "_UCL"),
       "Column 1" = c(100, K, pbeta(pb, 100 * ucl, 101 - 100 * ucl), pb, max(0, pb - K * sp), ucl))

# c chart of the yearly discoveries (one unit a row).
put("control_c.txt", data.frame("Column 1" = as.vector(discoveries), check.names = FALSE))
# Its alpha on the continuous Poisson tails: P(X <= L) = Q(L + 1, mu),
# P(X > U) = P(U + 1, mu).
lc <- mean(discoveries); lcl <- max(0, lc - K * sqrt(lc)); ucl <- lc + K * sqrt(lc)
limits("control_c_limits.txt", c("_Sample Size", "_KSigma", "_Alpha", "_U", "_C", "_LCL", "_UCL"),
       "Column 1" = c(1, K, pgamma(lc, lcl + 1, lower.tail = FALSE) + pgamma(lc, ucl + 1), lc, lc, lcl, ucl))

# EWMA (weight 0.2) of the subgroups of five: sigma from the standard deviations.
c4 <- function(n) sqrt(2 / (n - 1)) * exp(lgamma(n / 2) - lgamma((n - 1) / 2))
sS <- mean(apply(g, 2, sd) / c4(n))
limits("control_ewma_limits.txt", c("_Sample Size", "_KSigma", "_Alpha", "_Std Dev", "_Mean", "_Weight"),
       "Column 1" = c(n, K, 2 * (1 - pnorm(K)), sS, m, 0.2))

# XBar and S: sigma from the standard deviations, the S chart's K-sigma
# limits c4 sigma (1 -+ K sqrt(1 - c4^2) / c4).
limits("control_xbar_s_limits.txt",
       c("_Sample Size", "_KSigma", "_Alpha", "_Std Dev", "_Mean", "_LCL", "_UCL", "_AvgS", "_LCLS", "_UCLS"),
       "Column 1" = c(n, K, 2 * (1 - pnorm(K)), sS, m, m - K * sS / sqrt(n), m + K * sS / sqrt(n), c4(n) * sS,
                      max(0, c4(n) * sS - K * sS * sqrt(1 - c4(n)^2)), c4(n) * sS + K * sS * sqrt(1 - c4(n)^2)))

# Moving average of the subgroup means, the preset span 5.
limits("control_ma_limits.txt", c("_Sample Size", "_KSigma", "_Alpha", "_Std Dev", "_Mean", "_Span"),
       "Column 1" = c(n, K, 2 * (1 - pnorm(K)), sS, m, 5))

# np chart of the same counts: limits on the counts, alpha as for p.
np <- 100 * pb; snp <- sqrt(np * (1 - pb)); uclnp <- np + K * snp
limits("control_np_limits.txt", c("_Sample Size", "_KSigma", "_Alpha", "_P", "_NP", "_LCL", "_UCL"),
       "Column 1" = c(100, K, pbeta(pb, uclnp, 101 - uclnp), pb, np, max(0, np - K * snp), uclnp))

# u chart of the counts over 100 units each; alpha on the continuous
# Poisson tails of the counts, as for c.
ub <- sum(d) / 3000; su <- sqrt(ub / 100); lclu <- max(0, ub - K * su); uclu <- ub + K * su
limits("control_u_limits.txt", c("_Sample Size", "_KSigma", "_Alpha", "_U", "_LCL", "_UCL"),
       "Column 1" = c(100, K, pgamma(100 * ub, 100 * lclu + 1, lower.tail = FALSE) + pgamma(100 * ub, 100 * uclu + 1),
                      ub, lclu, uclu))

# A second sample of the same process for the relaunch with stored limits.
set.seed(5); put("control_xbar2.txt", data.frame("Column 1" = formatC(rnorm(125, 10, 2), digits = 15, format = "g"),
                                                 check.names = FALSE))

# The periodogram of 51 normal values (an odd count: no Nyquist term, whose
# sine is rounding noise), as an individual measurement chart makes it.
set.seed(4); a <- rnorm(50); a <- rnorm(51)
put("control_perio.txt", data.frame("Column 1" = formatC(a, digits = 15, format = "g"), check.names = FALSE))
n <- length(a); mm <- n %/% 2 + 1; k <- 0:(mm - 1)
f <- fft(a)[1:mm]; A <- Re(f); B <- -Im(f); A[1] <- 0; B[1] <- 0
P <- (A^2 + B^2) * 2 / n; Pz <- P; Pz[1] <- Pz[2]
ext <- c(Pz[2], Pz, Pz[mm - 1])
S <- (0.25 * ext[1:mm] + 0.5 * ext[2:(mm + 1)] + 0.25 * ext[3:(mm + 2)]) / (4 * pi)
cols <- list(Period = ifelse(k == 0, NA, n / k), Cycles = k / n, Freq = 2 * pi * k / n, Sine = B * 2 / n,
             Cosine = A * 2 / n, Periodogram = P, "Sm Periodogram" = S)
# A missing value is shown as the bullet, Mac Roman 0xA5.
txt <- paste0(paste(names(cols), collapse = "\t"), "\r\n")
for (i in seq_len(mm))
  txt <- paste0(txt, paste(sapply(cols, function(v) if (is.na(v[i])) "       ~" else fmt8(v[i])), collapse = "\t"), "\r\n")
raw <- charToRaw(txt); raw[raw == charToRaw("~")] <- as.raw(0xA5)
writeBin(raw, "control_perio_table.txt")

# control_typed: Nile in subgroups of 4 typed over the preset 5.
K <- 3; n <- 4; g <- matrix(y, nrow = n)
R <- apply(g, 2, function(v) diff(range(v))); s <- mean(R) / d2(n); m <- mean(y)
limits("control_typed_limits.txt",
       c("_Sample Size", "_KSigma", "_Alpha", "_Std Dev", "_Mean", "_LCL", "_UCL", "_AvgR", "_LCLR", "_UCLR"),
       "Column 1" = c(n, K, 2 * (1 - pnorm(K)), s, m, m - K * s / sqrt(n), m + K * s / sqrt(n),
                      d2(n) * s, max(0, d2(n) * s - K * d3(n) * s), d2(n) * s + K * d3(n) * s))
