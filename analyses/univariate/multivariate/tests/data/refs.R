# References for the Multivariate tests: Rscript refs.R (writes the .tab
# data files and refs.txt, one key and its values per line, NA missing).
out <- file("refs.txt", "w")
put <- function(key, x) cat(key, format(as.vector(x), digits = 17), "\n", file = out)
tab <- function(d, f) write.table(d, f, sep = "\t", quote = FALSE, row.names = FALSE, na = "")

# Correlations, inverse, partial correlations; mpg twice for a singular matrix.
X <- mtcars[, c("mpg", "disp", "hp", "wt")]
tab(X, "mtcars4.tab")
R <- cor(X); Ri <- solve(R); P <- -cov2cor(Ri)
put("corr", R); put("inv", Ri); put("pcorr", P)
put("mean", colMeans(X)); put("std", apply(X, 2, sd))
put("nrows", nrow(X))

# Principal components of iris on three bases; vectors with a non-negative sum.
I <- as.matrix(iris[, 1:4]); n <- nrow(I); cm <- colMeans(I)
tab(as.data.frame(I), "iris4.tab")
signfix <- function(V) { for (j in seq_len(ncol(V))) if (sum(V[, j]) < 0) V[, j] <- -V[, j]; V }
bases <- list(cor(I), cov(I), cov(I) + n * outer(cm, cm))
centre <- list(scale(I), sweep(I, 2, cm), I)
for (b in 0:2) {
  e <- eigen(bases[[b + 1]], symmetric = TRUE); V <- signfix(e$vectors)
  put(paste0("eigval", b), e$values)
  put(paste0("eigprt", b), 100 * e$values / sum(e$values))
  put(paste0("eigvec", b), V)                    # column-major: vector i after vector i - 1
  put(paste0("prin", b), centre[[b + 1]] %*% V)   # column i = component i
  if (b == 0) for (m in 2:3) {
    L <- V[, 1:m] %*% diag(sqrt(e$values[1:m]))
    vm <- varimax(L, normalize = TRUE, eps = 1e-12)
    put(paste0("commun", m), rowSums(L^2))
    put(paste0("rfact", m), unclass(vm$loadings))   # column-major: factor f after factor f - 1
  }
}

# Rank measures: mpg against cyl (ties) and against wt.
mc <- mtcars[, c("mpg", "cyl", "wt")]
tab(mc, "mtcars_rank.tab")
hoeffD <- function(x, y) {
  R <- rank(x); S <- rank(y); n <- length(x)
  Q <- sapply(1:n, function(i) 1 + sum(R < R[i] & S < S[i]) + 0.25 * (sum(R == R[i] & S == S[i]) - 1) +
    0.5 * sum(R == R[i] & S < S[i]) + 0.5 * sum(R < R[i] & S == S[i]))
  D1 <- sum((Q - 1) * (Q - 2)); D2 <- sum((R - 2) * (S - 2) * (Q - 1))
  D3 <- sum((R - 1) * (R - 2) * (S - 1) * (S - 2))
  30 * ((n - 2) * (n - 3) * D1 + D3 - 2 * (n - 2) * D2) / (n * (n - 1) * (n - 2) * (n - 3) * (n - 4))
}
# Upper tail of sum Z_ij^2 / (2 i^2 j^2) by Imhof's inversion; the terms
# past i, j = 300 enter by their mean (their spread is below 1e-6).
lam <- as.vector(outer(1:300, 1:300, function(i, j) 1 / (2 * i^2 * j^2)))
tailMean <- pi^4 / 72 - sum(lam)
imhof <- function(q) {
  q <- q - tailMean
  f <- function(u) sapply(u, function(v) {
    th <- 0.5 * sum(atan(lam * v)) - 0.5 * q * v
    rho <- exp(0.25 * sum(log1p((lam * v)^2)))
    sin(th) / (v * rho) })
  0.5 + integrate(f, 0, Inf, subdivisions = 2000, rel.tol = 1e-10)$value / pi
}
for (v in c("cyl", "wt")) {
  x <- mc$mpg; y <- mc[[v]]
  s <- suppressWarnings(cor.test(x, y, method = "spearman", exact = FALSE))
  k <- suppressWarnings(cor.test(x, y, method = "kendall", exact = FALSE, continuity = FALSE))
  D <- hoeffD(x, y); n <- length(x)
  put(paste0("rank_", v), c(s$estimate, s$p.value, k$estimate, k$p.value, D, imhof((n - 1) * D * 1.62348485 + 1.3529)))
}
put("imhof_b", c(0.4, 0.8, 1.5, 4, 8))
put("imhof_p", sapply(c(0.4, 0.8, 1.5, 4, 8), function(b) imhof(b)))

# Outlier distances.
M <- as.matrix(mtcars[, c("mpg", "disp", "hp")]); k <- ncol(M); n <- nrow(M)
put("mahal", sqrt(mahalanobis(M, colMeans(M), cov(M))))
put("jack", sapply(1:n, function(i) sqrt(mahalanobis(M[i, ], colMeans(M[-i, ]), cov(M[-i, ])))))
put("limit", sqrt(k * qf(0.95, k, n - k - 1)))

# Pairwise correlations with missing values, in pair order (i, j), j < i.
A <- airquality[, 1:4]
tab(A, "airquality4.tab")
C <- cor(A, use = "pairwise.complete.obs"); N <- crossprod(!is.na(A))
pr <- c(); pn <- c(); pp <- c()
for (i in 2:4) for (j in 1:(i - 1)) {
  pr <- c(pr, C[i, j]); pn <- c(pn, N[i, j]); pp <- c(pp, cor.test(A[, i], A[, j])$p.value)
}
put("pair_r", pr); put("pair_n", pn); put("pair_p", pp)

# Outlier distances of five USJudgeRatings columns, made at launch: the
# report keeps them after row 14's CONT is typed as 1 (which would give
# that row 7.561522 against the launch means, 4.864206 on the table as
# it stands).
J <- USJudgeRatings[, c("CONT", "INTG", "DMNR", "DILG", "RTEN")]
tab(J, "usjudge5.tab")
put("judge_mahal", sqrt(mahalanobis(J, colMeans(J), cov(J))))
close(out)
