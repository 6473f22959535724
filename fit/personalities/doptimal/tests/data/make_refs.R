# References for the DOptimal tests (R 4.2): D, A and G efficiency of
# designs chosen from coded candidate grids, from det and trace of
# (X'X)^-1 of the chosen rows and the largest x'(X'X)^-1 x over the
# candidates. For the 3x3 quadratic every multiset of 9 runs is scored,
# and every design with the largest D is written with its counts.
eff <- function(X, counts) {
  Xd <- X[rep(seq_len(nrow(X)), counts), , drop = FALSE]
  n <- nrow(Xd); p <- ncol(X)
  M <- crossprod(Xd)
  if (rcond(M) < 1e-12) return(c(D = 0, A = 0, G = 0))
  Mi <- solve(M)
  h <- rowSums((X %*% Mi) * X)
  c(D = 100 * det(M)^(1 / p) / n, A = 100 * p / (n * sum(diag(Mi))),
    G = 100 * sqrt(p / n) / sqrt(max(h)))
}
out <- file("dopt.ref", "w")
g2 <- expand.grid(a = c(-1, 1), b = c(-1, 1))
X2 <- cbind(1, g2$a, g2$b, g2$a * g2$b)
e <- eff(X2, rep(1, 4))
writeLines(sprintf("square2 %.10f %.10f %.10f 1 1 1 1", e[1], e[2], e[3]), out)
g3 <- expand.grid(a = c(-1, 0, 1), b = c(-1, 0, 1))
X3 <- cbind(1, g3$a, g3$b, g3$a * g3$b, g3$a^2, g3$b^2)
comps <- function(n, k) {  # all count vectors of length k adding to n
  if (k == 1) return(matrix(n, 1, 1))
  do.call(rbind, lapply(0:n, function(i) cbind(i, comps(n - i, k - 1))))
}
C <- comps(9, 9)
E <- t(apply(C, 1, function(cn) eff(X3, cn)))
best <- max(E[, "D"])
for (i in which(E[, "D"] > best - 1e-9))
  writeLines(sprintf("quad3 %.10f %.10f %.10f %s", E[i, 1], E[i, 2], E[i, 3],
                     paste(C[i, ], collapse = " ")), out)
# The full 3x3 factorial, once each.
e <- eff(X3, rep(1, 9))
writeLines(sprintf("full3 %.10f %.10f %.10f %s", e[1], e[2], e[3], paste(rep(1, 9), collapse = " ")), out)
close(out)
