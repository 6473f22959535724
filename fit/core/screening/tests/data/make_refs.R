# References for the screening tests: Rscript make_refs.R (R 4.2 with MASS).
# Writes key<TAB>values lines; each block names the R expression it comes from.
library(MASS)
out <- file("screening_refs.tsv", "w")
put <- function(key, v) writeLines(paste(c(key, formatC(v, digits = 17, format = "g")), collapse = "\t"), out)
writeLines("key\tvalues", out)

# Saturated 2^3 in +-1, A fastest, every interaction.
A <- rep(c(-1, 1), 4); B <- rep(c(-1, -1, 1, 1), 2); C <- rep(c(-1, 1), each = 4)
y <- c(45, 71, 48, 65, 68, 60, 80, 65)
X <- cbind(1, A, B, A * B, C, A * C, B * C, A * B * C)
beta <- solve(crossprod(X), crossprod(X, y))
t <- drop(chol(crossprod(X)) %*% beta)        # rmse is 0: the factor is not scaled
put("sat.t", t)
put("sat.coded", t / sqrt(8))                  # s = 1 when there is no rmse
a <- abs(t[-1]); m0 <- median(a)
pse <- 1.5 * median(a[a < 3.75 * m0])
put("sat.pse", pse)
tp <- t / pse
put("sat.tpse", tp)
put("sat.p", 2 * pt(-abs(tp), 7))             # df p - 1, not Lenth's m/3
ord <- order(-t[-1])                           # largest first
q <- numeric(7); q[ord] <- qnorm((7 - 0:6) / 8)
put("sat.q", q)
# Box-Meyer posteriors of the 7 contrasts (in PSE units), priors 0.2, K 10, no error df.
bayes <- function(e, pri, K, s, d) {
  n <- length(e); T <- d * s^2; e2 <- e^2; S <- sum(e2); W <- S / K^2 + T
  m <- (n + d - 2) / 2; a <- -(1 - 1 / K^2) * e2 / W
  ck <- function(x, k) (1 - pri[k]) * exp(a[k] * x) + pri[k] / K
  g <- function(x) exp(m * log(x) - x - lgamma(m + 1))
  full <- function(x) { v <- g(x); for (k in 1:n) v <- v * ck(x, k); v }
  I <- integrate(full, 0, Inf, rel.tol = 1e-12)$value
  post <- sapply(1:n, function(j) {
    f <- function(x) { v <- g(x); for (k in setdiff(1:n, j)) v <- v * ck(x, k); v }
    pri[j] / K * integrate(f, 0, Inf, rel.tol = 1e-12)$value / I })
  R <- (T + S) / W
  none <- exp(sum(log(1 - pri)) - (m + 1) * log(R)) / I
  c(post, none)
}
put("sat.bayes", bayes(tp[-1], rep(0.2, 7), 10, 0, 0))

# A non-orthogonal fit with error df: t = chol(X'X) b / sigma.
x1 <- c(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)
x2 <- c(2, 1, 4, 3, 6, 5, 9, 7, 8, 12)
x3 <- c(5, 3, 6, 2, 7, 1, 8, 4, 9, 3)
yn <- c(3.1, 4.2, 6.8, 6.1, 9.9, 8.2, 13.4, 11.0, 13.9, 15.8)
fit <- lm(yn ~ x1 + x2 + x3); Xn <- model.matrix(fit); sg <- summary(fit)$sigma
tn <- drop(chol(crossprod(Xn)) %*% coef(fit) / sg)
put("no.t", tn)
put("no.coded", tn * sg / sqrt(10))
put("no.p", 2 * pt(-abs(tn), fit$df.residual))
put("no.rmse", sg)
Ci <- solve(crossprod(Xn)); Dc <- diag(1 / sqrt(diag(Ci)))
put("no.corr", (Dc %*% Ci %*% Dc)[lower.tri(Ci, diag = TRUE)])  # lower triangle by columns
a <- abs(tn[-1]); put("no.pse", 1.5 * median(a[a < 3.75 * median(a)]))
put("no.bayes", bayes(tn[-1], rep(0.2, 3), 10, 1, fit$df.residual))
# Two responses in one fit: each is its own lm.
y2 <- c(10.2, 9.1, 8.4, 7.9, 6.1, 6.4, 4.9, 4.2, 3.8, 1.9)
f2 <- lm(y2 ~ x1 + x2 + x3)
put("two.coef1", coef(fit)); put("two.coef2", coef(f2))
put("two.rmse", c(sg, summary(f2)$sigma))
put("two.rsq", c(summary(fit)$r.squared, summary(f2)$r.squared))
put("two.F", c(summary(fit)$fstatistic[1], summary(f2)$fstatistic[1]))
put("two.ss1", anova(fit)[1:3, 2]); put("two.ss2", anova(f2)[1:3, 2])  # x3 last: its SS is the partial one
put("two.x3F", c(anova(fit)[3, 4], anova(f2)[3, 4]))

# Box-Cox on trees, Volume ~ Girth + Height.
lam <- seq(-2, 2, 0.2)
bc <- boxcox(Volume ~ Girth + Height, data = trees, lambda = lam, plotit = FALSE)
sse <- exp(-2 * bc$y / 31)
gm <- exp(mean(log(trees$Volume)))
# boxcox's likelihood is -n/2 log(SSE(z)/n) for the normalised z: rescale to SSE.
z <- function(l) if (abs(l) < 1e-12) gm * log(trees$Volume) else (trees$Volume^l - 1) / (l * gm^(l - 1))
ssez <- sapply(lam, function(l) sum(resid(lm(z(l) ~ Girth + Height, data = trees))^2))
put("bc.sse", ssez)
put("bc.sseRatio", sse / ssez)   # constant: boxcox's SSE is the normalised one over n
best <- lam[max(which(ssez == min(ssez)))]
put("bc.best", best)
put("bc.threshold", min(ssez) * exp(qchisq(0.95, 1) / 28))   # error df, not n
put("bc.meanlog", mean(log(trees$Volume)))
put("bc.x", (trees$Volume^best - 1) / (best * gm^(best - 1)))

# A 3^2 grid response surface.
g <- expand.grid(x1 = c(-1, 0, 1), x2 = c(-1, 0, 1))
g$y <- 10 + 2 * g$x1 - 3 * g$x2 - g$x1^2 - 2 * g$x2^2 + 0.5 * g$x1 * g$x2
b <- c(2, -3); Am <- matrix(c(-1, 0.25, 0.25, -2), 2)
xs <- solve(Am, -b / 2)
put("rsm.xs", xs)
put("rsm.pred", 10 + sum(b * xs) + drop(t(xs) %*% Am %*% xs))
ev <- eigen(Am); put("rsm.values", ev$values)
V <- ev$vectors; V <- sweep(V, 2, sign(colSums(V)), "*")
put("rsm.vectors", V)    # by columns, each with a non-negative sum
# Cube corners of the 2^3 fit (every corner is a design point of the saturated model).
fs <- lm(y ~ A * B * C)
cg <- expand.grid(A = c(-1, 1), B = c(-1, 1), C = c(-1, 1))
put("cube.pred", predict(fs, cg))
# Interaction cells of the 2^3 fit, C at its mean 0: A and B over five settings.
ig <- expand.grid(B = seq(-1, 1, 0.5), A = seq(-1, 1, 0.5)); ig$C <- 0
put("inter.AB", predict(fs, ig))   # A's setting a, B's b at a*5 + b
# A three-part mixture (x1 + x2 + x3 = 1) by hand: x3 = 1 - x1 - x2 into
# y = 10x1 + 20x2 + 15x3 + 8x1x2 + 4x1x3 - 6x2x3 gives 15 - x1 - x2 - 4x1^2 + 10x1x2 + 6x2^2.
bm <- c(-1, -1); Amx <- matrix(c(-4, 5, 5, 6), 2)
xm <- solve(Amx, -bm / 2)
put("mix.xs", c(xm, 1 - sum(xm)))
put("mix.pred", 15 + sum(bm * xm) + drop(t(xm) %*% Amx %*% xm))
put("mix.values", eigen(Amx)$values)
close(out)
write.table(trees, "trees.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
