# R 4.2 reference of multivariate_options.scn (Rscript
# multivariate_options.R): mtcars's mpg, disp, hp and wt; the inverse
# correlations solve(cor(X)), the partial correlations -cov2cor(solve(cor(X)))
# (the report leaves their diagonal missing), per pair (i, j), j < i:
# cor.test's r with its count and p, and Spearman's rho, Kendall's tau-b
# (exact = FALSE, continuity = FALSE) and Hoeffding's D by a direct count
# of each Q_i. Every probability is below 1e-4 (the pairwise table shows
# it to 4 decimals, the rank tables as "<.0001"); Hoeffding's, by the
# Imhof inversion of analyses/univariate/multivariate/tests/data/refs.R,
# is 2.26e-08 for the weakest pair (D = 0.3016). Its output, below, is what
# multivariate_options.expected shows to the digits printed.
X <- read.table("multivariate_mtcars.txt", sep = "\t", header = TRUE, check.names = FALSE)
R <- cor(X); Ri <- solve(R)
print(round(Ri, 4)); P <- -cov2cor(Ri); diag(P) <- NA; print(round(P, 4))
for (i in 2:4) for (j in 1:(i-1)) { t <- cor.test(X[,i], X[,j]); cat(i, j, round(t$estimate,4), nrow(X), format(t$p.value, digits=6), "\n") }
hoeffD <- function(x, y) {
  R <- rank(x); S <- rank(y); n <- length(x)
  Q <- sapply(1:n, function(i) 1 + sum(R < R[i] & S < S[i]) + 0.25 * (sum(R == R[i] & S == S[i]) - 1) +
    0.5 * sum(R == R[i] & S < S[i]) + 0.5 * sum(R < R[i] & S == S[i]))
  D1 <- sum((Q - 1) * (Q - 2)); D2 <- sum((R - 2) * (S - 2) * (Q - 1))
  D3 <- sum((R - 1) * (R - 2) * (S - 1) * (S - 2))
  30 * ((n - 2) * (n - 3) * D1 + D3 - 2 * (n - 2) * D2) / (n * (n - 1) * (n - 2) * (n - 3) * (n - 4))
}
for (i in 2:4) for (j in 1:(i-1)) {
  s <- suppressWarnings(cor.test(X[,i], X[,j], method = "spearman", exact = FALSE))
  k <- suppressWarnings(cor.test(X[,i], X[,j], method = "kendall", exact = FALSE, continuity = FALSE))
  cat(i, j, "rho", round(s$estimate, 4), format(s$p.value, digits = 6), "tau", round(k$estimate, 4), format(k$p.value, digits = 6), "D", round(hoeffD(X[,i], X[,j]), 4), "\n")
}

# Output:
#          Column 1 Column 2 Column 3 Column 4
# Column 1   5.7749   0.1113   2.0468   3.5635
# Column 2   0.1113   7.3267  -2.6261  -4.6795
# Column 3   2.0468  -2.6261   3.4621   1.8272
# Column 4   3.5635  -4.6795   1.8272   7.0435
#          Column 1 Column 2 Column 3 Column 4
# Column 1       NA  -0.0171  -0.4578  -0.5587
# Column 2  -0.0171       NA   0.5214   0.6514
# Column 3  -0.4578   0.5214       NA  -0.3700
# Column 4  -0.5587   0.6514  -0.3700       NA
# 2 1 -0.8476 32 9.38033e-10 
# 3 1 -0.7762 32 1.78784e-07 
# 3 2 0.7909 32 7.14268e-08 
# 4 1 -0.8677 32 1.29396e-10 
# 4 2 0.888 32 1.22232e-11 
# 4 3 0.6587 32 4.14583e-05 
# 2 1 rho -0.9089 6.37034e-13 tau -0.7681 1.00695e-09 D 0.4733 
# 3 1 rho -0.8947 5.08597e-12 tau -0.7428 4.3316e-09 D 0.4815 
# 3 2 rho 0.851 6.79134e-10 tau 0.666 1.37129e-07 D 0.3656 
# 4 1 rho -0.8864 1.48759e-11 tau -0.7278 6.70577e-09 D 0.4064 
# 4 2 rho 0.8977 3.34636e-12 tau 0.7434 3.07006e-09 D 0.4463 
# 4 3 rho 0.7747 1.9538e-07 tau 0.6113 1.26624e-06 D 0.3016 
