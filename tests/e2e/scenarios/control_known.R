# Saved limits of the Nile individual chart launched with sigma 150 known
# (the mean still estimated), base R 4.2.
# Rscript control_known.R   (run in this folder; writes control_known_limits.txt)
d2 <- function(n) integrate(function(w) 1 - ptukey(w, n, Inf), 0, Inf, rel.tol = 1e-12)$value
d3 <- function(n) {
  m2 <- 2 * integrate(function(w) w * (1 - ptukey(w, n, Inf)), 0, Inf, rel.tol = 1e-12)$value
  sqrt(m2 - d2(n)^2)
}
fmt8 <- function(v) {
  for (d in 7:1) { s <- formatC(v, digits = d, format = "g"); if (nchar(s) <= 8) break }
  formatC(s, width = 8)
}
y <- as.vector(Nile); K <- 3; w <- 2; s <- 150; rb <- d2(w) * s
v <- c(w, K, 2 * (1 - pnorm(K)), s, mean(y), mean(y) - K * s, mean(y) + K * s,
       rb, max(0, rb - K * d3(w) * s), rb + K * d3(w) * s)
keys <- c("_Range Span", "_KSigma", "_Alpha", "_Std Dev", "_Mean", "_LCL", "_UCL", "_AvgR", "_LCLR", "_UCLR")
con <- file("control_known_limits.txt", "wb")
cat("_LimitsKey\tColumn 1\r\n", file = con)
for (i in seq_along(keys)) cat(keys[i], "\t", fmt8(v[i]), "\r\n", sep = "", file = con)
close(con)

# control_known_again: Specify Stats opened a second time shows 150, and
# 120 typed over it is the sigma the chart takes.
s <- 120; rb <- d2(w) * s
v <- c(w, K, 2 * (1 - pnorm(K)), s, mean(y), mean(y) - K * s, mean(y) + K * s,
       rb, max(0, rb - K * d3(w) * s), rb + K * d3(w) * s)
con <- file("control_known_again_limits.txt", "wb")
cat("_LimitsKey\tColumn 1\r\n", file = con)
for (i in seq_along(keys)) cat(keys[i], "\t", fmt8(v[i]), "\r\n", sep = "", file = con)
close(con)
