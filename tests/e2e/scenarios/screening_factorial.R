# R 4.2 references of screening_factorial.scn: the saturated 2^3 in +-1
# (A fastest) with every interaction.   Rscript screening_factorial.R
d <- read.delim("screening_factorial.txt")
X <- model.matrix(~ A * B + C + A:C + B:C + A:B:C, d)[, c(1, 2, 3, 4, 5, 6, 7, 8)]
beta <- solve(crossprod(X), crossprod(X, d$y))
t <- drop(chol(crossprod(X)) %*% beta)      # no rmse: the factor is not scaled
a <- abs(t[-1]); pse <- 1.5 * median(a[a < 3.75 * median(a)])
print(c(pse = pse), digits = 8)
print(cbind(estimate = drop(beta), coded = t / sqrt(8), t = t / pse, p = 2 * pt(-abs(t / pse), 7)), digits = 4)
e <- (t / pse)[-1]; n <- 7; K <- 10; pri <- rep(0.2, n); e2 <- e^2; S <- sum(e2); W <- S / K^2
m <- (n - 2) / 2; ak <- -(1 - 1 / K^2) * e2 / W
full <- function(x) { v <- exp(m * log(x) - x - lgamma(m + 1)); for (k in 1:n) v <- v * ((1 - pri[k]) * exp(ak[k] * x) + pri[k] / K); v }
I <- integrate(full, 0, Inf, rel.tol = 1e-12)$value
print(c(noneActive = exp(sum(log(1 - pri)) - (m + 1) * log(S / W)) / I), digits = 4)
